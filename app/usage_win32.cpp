#include "app/usage.h"

const UsageNotes& SystemUsageNotes() {
  static const UsageNotes notes{
      .program = "kalmira.exe",
      .headless =
          "                  warnings go to stderr, one line each; Ctrl+C, Ctrl+Break, closing\n"
          "                  the console, log-off or shutdown stop the program in order (\"Stop\n"
          "                  programu\" in the log, exit code 0)\n",
      .ini = "                  the settings file; COM port n is \\\\.\\COMn\n",
      .ports =
          "                  COM1..COM32 (section [Porty]; not used on Windows, where COM\n"
          "                  port n is always \\\\.\\COMn)\n",
      .settings_file =
          "Without --ini the settings file is the one beside the program (its path with the\n"
          "extension \".ini\"); where there is none and the program's folder cannot be written "
          "(an\n"
          "installed program), it is %APPDATA%\\kalmira\\kalmira.ini, created on the first save.\n"
          "The log's start names the file in use.\n",
      .error_log =
          "The error log is written to the directory the program is started in. No\n"
          "administrator rights are needed.\n",
  };
  return notes;
}
