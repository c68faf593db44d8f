#include "app/settings_file.h"

#include "config/texts.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "status/status_files.h"

using platform::FileExists;

SettingsFile ChooseSettingsFile(const std::string& named_on_command_line,
                                const std::string& beside_program) {
  if (!named_on_command_line.empty()) {
    return {named_on_command_line, SettingsFile::Origin::CommandLine};
  }
  return DefaultSettingsFile(beside_program);
}

SettingsFile BesideProgramOrPerUser(const std::string& beside_program) {
  if (FileExists(beside_program) ||
      platform::FolderWriteProblem(platform::FolderOf(beside_program)) == 0) {
    return {beside_program, SettingsFile::Origin::BesideProgram};
  }
  return PerUserSettingsFile();
}

SettingsFile PerUserSettingsFile() {
  return {platform::PerUserSettingsFolder() + "/kalmira.ini", SettingsFile::Origin::PerUser};
}

std::string SettingsFileBesideProgram(const char* argv0) {
  std::string path = platform::ProgramFilePath();
  if (path.empty()) path = argv0;
  // Only a dot in the file's own name starts its extension, not one in a folder's name.
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot >= platform::FileNameStart(path)) path.resize(dot);
  return path + ".ini";
}

std::string SettingsFileNotFound(const std::string& path) {
  return "settings file " + path + " not found; defaults in use";
}

void ReportSettingsFile(const SettingsFile& file) {
  const std::string path = platform::TextFromPath(file.path);
  WriteErrorLog(CzechLine(TextId::SettingsFileInUse, path));
  if (file.origin == SettingsFile::Origin::CommandLine && !FileExists(file.path)) {
    WriteErrorLog(CzechLine(TextId::SettingsFileMissing, path));
  }
}
