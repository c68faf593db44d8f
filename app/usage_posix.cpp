/*
 * Supplies the help wording for systems with /dev serial devices, signals and XDG folders. One
 * table is filled and handed out by reference, and UsageText() sets its fragments into the common
 * text. They continue lines begun there, so their indent and final newlines matter as much as
 * their words; stop_running is the exception, a phrase without a line end.
 */
#include "app/usage.h"

const UsageNotes& SystemUsageNotes() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The initializers have to follow the order of the members in UsageNotes. A member left
  // out would be a null pointer, which must not be appended to a std::string; service is therefore
  // an empty string here. The default device counts from zero: COM1 is /dev/ttyS0 and COM32 is
  // /dev/ttyS31.
  static const UsageNotes notes{
      .program = "kalmira",
      .headless =
          "                  warnings go to stderr, one line each (no display needed); SIGTERM,\n"
          "                  SIGINT or SIGHUP stop the program in order (\"Stop programu\" in\n"
          "                  the log, exit code 0)\n",
      .ini =
          "                  the settings file; COM port n opens the device of key COMn in\n"
          "                  section [Porty], else /dev/ttyS<n-1>; socket://HOST:PORT or\n"
          "                  rfc2217://HOST:PORT there reach a serial device server instead.\n"
          "                  With --headless it must exist (exit code 2 otherwise); the\n"
          "                  window starts on defaults\n",
      .ports =
          "                  COM1..COM32 (section [Porty]: the device, e.g. /dev/ttyUSB0,\n"
          "                  or socket://HOST:PORT (raw TCP), rfc2217://HOST:PORT (RFC 2217);\n"
          "                  empty for /dev/ttyS<n-1>)\n",
      .data_folder =
          "                  folder, the folder the program is started in (for the service\n"
          "                  kalmira@NAME, /var/lib/kalmira/NAME).\n",
      .service = "",
      .settings_file =
          "Without --ini the settings file is the one beside the program (its path with the\n"
          "extension \".ini\") when the program runs from a folder of its own (a build folder)\n"
          "and that file exists or the folder can be written. An installed program (in\n"
          "/usr/bin, /usr/local/bin or the bin folder of its install prefix) keeps no settings\n"
          "beside itself: run by root it uses /etc/kalmira/kalmira.ini, the system's file;\n"
          "anyone else, and a program whose folder cannot be written, uses\n"
          "$XDG_CONFIG_HOME/kalmira/kalmira.ini (~/.config/kalmira/...), created on the first\n"
          "save. The log's start names the file in use.\n",
      .error_log =
          "The error log is written to the directory the program is started in; --set and\n"
          "--show-settings write none and say on stderr what they must. One Kalmira runs at a\n"
          "time per user; the environment variable KALMIRA_INSTANCE=NAME names another one that\n"
          "runs beside it (with its own settings file and start folder). Serial devices need\n"
          "the user to be in the dialout group; no administrator rights are needed.\n",
      .stop_running =
          "close its window (Konec), or end the headless one or the service (systemctl stop "
          "kalmira, or kill -TERM its process)",
  };
  return notes;
}
