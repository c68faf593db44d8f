#include "app/settings_file.h"

#include <cstring>

#include "config/texts.h"
#include "config/working_settings.h"
#include "platform/desk.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "status/status_files.h"

using platform::FileExists;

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

// A message box in the window (stderr without one): the log's view would not show a log that
// cannot be written, and the program must not run on in silence.
void CheckWorkFolders(const SettingsFile& file) {
  std::string problems;
  if (const int error = platform::FolderWriteProblem(StartDirectory); error != 0) {
    problems += "error log " + platform::TextFromPath(ErrorLogPath()) + " cannot be written (" +
                std::strerror(error) + ")";
  }
  if (const int error = platform::FolderWriteProblem(platform::FolderOf(file.path)); error != 0) {
    if (!problems.empty()) problems += "; ";
    problems += "settings file " + platform::TextFromPath(file.path) + " cannot be saved (" +
                std::strerror(error) + ")";
  }
  if (problems.empty()) return;
  problems += " - give the user write access to the folder";
  WriteErrorLog(problems);
  platform::CurrentDesk().MessageBox(CzechText(TextId::ApplicationTitle), problems);
}
