/*
 * Chooses the settings file in order: the one named on the command line, else, by the folder the
 * program file is in, the installed program's or the build folder's. The results made here leave
 * work_folder empty, which stands for the start directory.
 */
#include "app/settings_file_posix.h"

#include <unistd.h>

#include "platform/file_system.h"
#include "platform/process.h"

bool IsSystemProgramFolder(const std::string& folder) {
  // Whole strings are compared, so a folder below one of these does not match.
  return folder == "/usr/bin" || folder == "/usr/local/bin" || folder == KALMIRA_INSTALL_BINDIR;
}

SettingsFile InstalledSettingsFile(bool run_by_root) {
  if (run_by_root) return {kSystemSettingsFile, SettingsFile::Origin::Machine};
  return PerUserSettingsFile();
}

SettingsFile DefaultSettingsFile(const std::string& beside_program) {
  // The program file's own folder, links resolved (/bin is /usr/bin on a merged /usr).
  const std::string folder = platform::CanonicalPath(platform::FolderOf(beside_program));
  // The effective user counts, as file access is checked against it. An unresolved folder falls
  // through to the rule below.
  if (!folder.empty() && IsSystemProgramFolder(folder)) return InstalledSettingsFile(geteuid() == 0);
  return BesideProgramOrPerUser(beside_program);
}

SettingsFile ChooseSettingsFile(const std::string& named_on_command_line,
                                const std::string& beside_program) {
  if (!named_on_command_line.empty()) {
    // Existence is not tested here; the origin lets ReportSettingsFile tell that the file is
    // missing.
    return {named_on_command_line, SettingsFile::Origin::CommandLine};
  }
  return DefaultSettingsFile(beside_program);
}

std::string SettingsFileRequired(const std::string& path) {
  return "settings file " + path +
         " does not exist; without a window Kalmira does not run on the built-in defaults. "
         "Make it with kalmira --ini " + path +
         " --set COM1=DEVICE --set Pripojen1=1 ... (kalmira --help names the settings), or as "
         "a copy of the example " + kExampleSettingsFile;
}
