#include "app/usage.h"

const UsageNotes& SystemUsageNotes() {
  static const UsageNotes notes{
      .program = "kalmira",
      .headless =
          "                  warnings go to stderr, one line each (no display needed); SIGTERM,\n"
          "                  SIGINT or SIGHUP stop the program in order (\"Stop programu\" in\n"
          "                  the log, exit code 0)\n",
      .ini =
          "                  the settings file; COM port n opens the device of key COMn in\n"
          "                  section [Porty], else /dev/ttyS<n-1>\n",
      .service = "",
      .settings_file =
          "Without --ini the settings file is the one beside the program (its path with the\n"
          "extension \".ini\"); where there is none and the program's folder cannot be written "
          "(an\n"
          "installed program), it is $XDG_CONFIG_HOME/kalmira/kalmira.ini "
          "(~/.config/kalmira/...),\n"
          "created on the first save. The log's start names the file in use.\n",
      .error_log =
          "The error log is written to the directory the program is started in. Serial devices "
          "need\n"
          "the user to be in the dialout group; no administrator rights are needed.\n",
  };
  return notes;
}
