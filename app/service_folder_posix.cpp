/*
 * Maps a settings file to the service instance that reads it, and from that to the service's work
 * folder and unit name. InstanceOf makes the test for all of them; a path that fails it gives an
 * empty string, which callers read as "not a service's file".
 */
#include "app/service_folder.h"

#include "platform/file_system.h"
#include "platform/process.h"

namespace {

constexpr const char* kServiceSettingsFolder = "/etc/kalmira";
constexpr const char* kServiceStateFolder = "/var/lib/kalmira";
constexpr const char* kSettingsEnding = ".ini";

// NAME of SETTINGS_FOLDER/NAME.ini, or empty.
std::string InstanceOf(const std::string& settings_path, const std::string& settings_folder) {
  const std::string name = settings_path.substr(platform::FileNameStart(settings_path));
  const std::string ending = kSettingsEnding;
  // With <=, a file named just ".ini" has no instance; the size test also keeps the subtraction
  // below from wrapping round.
  if (name.size() <= ending.size() ||
      name.compare(name.size() - ending.size(), ending.size(), ending) != 0) {
    return "";
  }
  const std::string folder = platform::CanonicalPath(platform::FolderOf(settings_path));
  // An empty folder is refused first, as two empty results would compare equal.
  if (folder.empty() || folder != platform::CanonicalPath(settings_folder)) {
    return "";
  }
  return name.substr(0, name.size() - ending.size());
}

}  // namespace

std::string ServiceWorkFolderIn(const std::string& settings_path,
                                const std::string& settings_folder,
                                const std::string& state_folder) {
  const std::string instance = InstanceOf(settings_path, settings_folder);
  // /etc/kalmira/line1.ini gives /var/lib/kalmira/line1.
  return instance.empty() ? "" : state_folder + "/" + instance;
}

std::string ServiceWorkFolder(const std::string& settings_path) {
  return ServiceWorkFolderIn(settings_path, kServiceSettingsFolder, kServiceStateFolder);
}

std::string ServiceName(const std::string& settings_path) {
  const std::string instance = InstanceOf(settings_path, kServiceSettingsFolder);
  return instance.empty() ? "" : "kalmira@" + instance;
}
