#include "app/settings_file.h"

#include <cstring>

#include "config/texts.h"
#include "config/working_settings.h"
#include "platform/cp1250.h"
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
void CheckWorkFolders(const SettingsFile& file, bool saves_settings) {
  // The system's reason as it words it (English on Linux).
  auto reason = [](int error) { return platform::Utf8ToCp1250(std::strerror(error)); };
  std::string problems;
  if (const int error = platform::FolderWriteProblem(StartDirectory); error != 0) {
    problems += CzechLine(TextId::LogNotWritable, platform::TextFromPath(ErrorLogPath()),
                          reason(error));
  }
  const int settings_error =
      saves_settings ? platform::FolderWriteProblem(platform::FolderOf(file.path)) : 0;
  if (settings_error != 0) {
    if (!problems.empty()) problems += "; ";
    problems += CzechLine(TextId::SettingsNotSavable, platform::TextFromPath(file.path),
                          reason(settings_error));
  }
  if (problems.empty()) return;
  problems += CzechText(TextId::GiveWriteAccess);
  WriteErrorLog(problems);
  platform::CurrentDesk().MessageBox(CzechText(TextId::ApplicationTitle), problems);
}
