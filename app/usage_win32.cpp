/*
 * Supplies the help wording for Windows: console events in place of signals, COM devices by their
 * Windows names, and the options that run, register and remove the service. As the common text
 * runs on into these fragments, each one but the program's name and stop_running closes its last
 * line itself.
 */
#include "app/usage.h"

const UsageNotes& SystemUsageNotes() {
  // Filled once, on the first call, in the order of the members in UsageNotes. Backslashes are
  // doubled for the compiler: the device prefix is printed as two backslashes, a dot and one more.
  // The data folder's line says only "below" because the settings_file paragraph, which
  // UsageText() puts near the end, names the folder.
  static const UsageNotes notes{
      .program = "kalmira.exe",
      .headless =
          "                  warnings go to stderr, one line each; Ctrl+C, Ctrl+Break, closing\n"
          "                  the console, log-off or shutdown stop the program in order (\"Stop\n"
          "                  programu\" in the log, exit code 0)\n",
      .ini =
          "                  the settings file; COM port n is \\\\.\\COMn, unless key COMn in\n"
          "                  section [Porty] names a serial device server: socket://HOST:PORT\n"
          "                  or rfc2217://HOST:PORT\n",
      .ports =
          "                  COM1..COM32 (section [Porty]: socket://HOST:PORT (raw TCP) or\n"
          "                  rfc2217://HOST:PORT (RFC 2217); anything else: \\\\.\\COMn)\n",
      .data_folder = "                  folder (below).\n",
      .service =
          "  --service       run headless as the Windows service (started by the Service\n"
          "                  Control Manager only)\n"
          "  --install-service, --remove-service\n"
          "                  register this program as the service \"Kalmira\" (automatic start)\n"
          "                  or remove it; needs administrator rights\n",
      .settings_file =
          "Without --ini the program's files are in one folder: beside the program when that\n"
          "folder is outside Program Files and can be written (a portable copy), else\n"
          "%ProgramData%\\Kalmira (installed; the service uses the same folder). There are the\n"
          "settings file kalmira.ini, errorlog.txt and the default data folder. With --ini, the\n"
          "settings file's folder holds the log and the default data folder. --show-settings\n"
          "names all three.\n",
      .error_log = "No administrator rights are needed, except to install or remove the service.\n",
      .stop_running =
          "close it from its tray icon (Konec), or stop the service \"Kalmira\" (sc stop Kalmira)",
  };
  return notes;
}
