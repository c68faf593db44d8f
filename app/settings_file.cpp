#include "app/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/file_names.h"
#include "status/status_files.h"

namespace {

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string PerUserFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : "") + "/.config";
  }
  mkdir(folder.c_str(), 0700);
  folder += "/kalmira";
  mkdir(folder.c_str(), 0700);
  return folder + "/kalmira.ini";
}

}  // namespace

SettingsFile ChooseSettingsFile(const std::string& named_on_command_line,
                                const std::string& beside_program) {
  if (!named_on_command_line.empty()) {
    return {named_on_command_line, SettingsFile::Origin::CommandLine};
  }
  if (Exists(beside_program) || access(FolderOf(beside_program).c_str(), W_OK) == 0) {
    return {beside_program, SettingsFile::Origin::BesideProgram};
  }
  return {PerUserFile(), SettingsFile::Origin::PerUser};
}

std::string SettingsFileBesideProgram(const char* argv0) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0);
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + ".ini";
}

std::string SettingsFileNotFound(const std::string& path) {
  return "settings file " + path + " not found; defaults in use";
}

void ReportSettingsFile(const SettingsFile& file) {
  const std::string path = platform::TextFromPath(file.path);
  WriteErrorLog("settings file: " + path);
  if (file.origin == SettingsFile::Origin::CommandLine && !Exists(file.path)) {
    WriteErrorLog(SettingsFileNotFound(path));
  }
}
