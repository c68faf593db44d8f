#include "app/settings_file.h"

#include "platform/file_system.h"
#include "platform/process.h"

using platform::FileExists;

SettingsFile ChooseSettingsFile(const std::string& named_on_command_line,
                                const std::string& beside_program) {
  if (!named_on_command_line.empty()) {
    return {named_on_command_line, SettingsFile::Origin::CommandLine};
  }
  if (FileExists(beside_program) ||
      platform::FolderWriteProblem(platform::FolderOf(beside_program)) == 0) {
    return {beside_program, SettingsFile::Origin::BesideProgram};
  }
  return {platform::PerUserSettingsFolder() + "/kalmira.ini", SettingsFile::Origin::PerUser};
}
