#include "app/settings_command.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "app/headless_desk.h"
#include "app/kalmira_core.h"
#include "app/service_folder.h"
#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/desk.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "station/named_settings.h"
#include "station/port_settings.h"
#include "station/settings_store.h"
#include "status/status_files.h"

namespace {

constexpr int kRefusedExit = 2;
constexpr int kNotSavedExit = 1;

using PortDevices = std::vector<std::pair<int, std::string>>;

std::string CurrentDirectory() {
  const std::string folder = platform::CurrentFolder();
  return folder.empty() ? "." : folder;
}

// Why the file cannot be written, said plainly, or empty. A save replaces the file with a new
// one made in the same folder, so it is the folder that must take files.
std::string WhyNotWritable(const std::string& path) {
  const std::string folder = platform::FolderOf(path);
  const int problem = platform::FolderWriteProblem(folder);
  if (problem == 0) return "";
  const std::string what = platform::FileExists(path) ? "cannot write " : "cannot create ";
  if (problem == ENOENT || problem == ENOTDIR) {
    return what + path + ": the folder " + folder + " does not exist";
  }
  std::string why = what + path + ": " + folder + ": " + std::strerror(problem);
  if (problem == EACCES || problem == EPERM) why += " (run it as a user who may write there)";
  return why;
}

// All the values first, then one save: a refused one leaves the file as it was. `service`: the
// system service that reads the file, or empty.
int ApplySets(const SettingsFile& file, SettingsForm& form, const std::vector<std::string>& sets,
              const std::string& service, std::FILE* err) {
  PortDevices ports;
  for (const std::string& assignment : sets) {
    const size_t equals = assignment.find('=');
    const std::string name = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    const int port = PortSettingNumber(name);
    const std::string error =
        port != 0 ? PortDeviceRefusal(name, value) : SetByName(form, name, value);
    if (!error.empty()) {
      std::fprintf(err, "kalmira: %s; %s not changed\n", error.c_str(), file.path.c_str());
      return kRefusedExit;
    }
    if (port != 0) ports.emplace_back(port, value);
  }
  // The line times are checked as the window checks its edits, then saved from the working
  // values as the window saves them.
  if (const std::string error = Edit2Change(form); !error.empty()) {
    std::fprintf(err, "kalmira: %s; %s not changed\n", platform::Cp1250ToUtf8(error).c_str(),
                 file.path.c_str());
    return kRefusedExit;
  }
  if (const std::string why = WhyNotWritable(file.path); !why.empty()) {
    std::fprintf(err, "kalmira: %s; nothing changed\n", why.c_str());
    return kNotSavedExit;
  }
  const bool created = !platform::FileExists(file.path);
  const platform::ReadAccess before = platform::ReadAccessOf(file.path);
  // The service's own folder, its log's and (with an empty PATH_data) its data folder, is made
  // by the service manager at the service's first start: not there before is as it should be.
  const bool folder_to_come = !service.empty() && form.Path_data.empty() &&
                              !platform::FileExists(StartDirectory);
  const SaveOutcome saved = SaveSettings(
      file.path, form, folder_to_come ? DataFolderCheck::NotYet : DataFolderCheck::AfterSave);
  if (!saved.saved) {
    if (saved.error.empty()) return kNotSavedExit;
    std::fprintf(err, "kalmira: %s%s\n", platform::Cp1250ToUtf8(saved.error).c_str(),
                 saved.refused ? "; nothing changed" : "");
    return saved.refused ? kRefusedExit : kNotSavedExit;
  }
  if (!ports.empty() && !SavePortDevices(file.path, ports)) {
    std::fprintf(err, "kalmira: [Porty] of %s not saved: %s\n", file.path.c_str(),
                 std::strerror(errno));
    return kNotSavedExit;
  }
  // The service reads the file as its own user: a root's strict umask must not shut it out.
  if (!platform::KeepReadAccess(file.path, before)) {
    std::fprintf(err, "kalmira: the access rights of %s could not be set (%s); check that the "
                 "service's user can read it\n", file.path.c_str(), std::strerror(errno));
  }
  if (created) std::fprintf(err, "kalmira: %s created\n", file.path.c_str());
  if (folder_to_come) {
    std::fprintf(err, "kalmira: %s, the log's and the data folder, is made when %s first starts\n",
                 StartDirectory.c_str(), service.c_str());
  }
  return 0;
}

}  // namespace

int RunSettingsCommand(const SettingsFile& file, const std::vector<std::string>& sets, bool show,
                       std::FILE* out, std::FILE* err) {
  HeadlessDesk desk;
  platform::Desk* previous = platform::UseDesk(&desk);
  // A command that only reads or edits the settings keeps no log: what the load corrects, and
  // any other log line, is said on `err`.
  DivertErrorLogTo(err);
  // A file without PATH_data keeps it as the program would have it: the program's own folder
  // for the file where it has one (Windows), else empty (the folder the program is started in)
  // rather than this command's folder.
  StartDirectory = file.work_folder;
  SettingsForm form;
  const CfgRecord record = LoadSettings(file.path, form);
  ShowSettings(record, form);
  // As at start-up: the log and the default data folder; for a file of the system service,
  // as the service has them (it runs in a folder of its own, not in this command's).
  const std::string service = ServiceName(file.path);
  StartDirectory = service.empty() ? WorkFolderOf(file) : ServiceWorkFolder(file.path);
  if (StartDirectory.empty()) StartDirectory = CurrentDirectory();

  int code = sets.empty() ? 0 : ApplySets(file, form, sets, service, err);
  if (code == 0 && show) {
    // Where the program's files are, for the operator who looks for them.
    std::fprintf(out, "# %s%s\n# log: %s\n# data folder: %s\n", file.path.c_str(),
                 service.empty() ? "" : (" (the service " + service + "'s)").c_str(),
                 ErrorLogPath().c_str(), DataFolder().c_str());
    for (const NamedSetting& setting : ListSettings(form)) {
      std::fprintf(out, "%s=%s\n", setting.name.c_str(), setting.value.c_str());
    }
    for (const NamedSetting& setting : ListPortDevices(file.path)) {
      std::fprintf(out, "%s=%s\n", setting.name.c_str(), setting.value.c_str());
    }
  }
  DivertErrorLogTo(nullptr);
  platform::UseDesk(previous);
  return code;
}
