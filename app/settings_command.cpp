#include "app/settings_command.h"

#include "app/headless_desk.h"
#include "app/kalmira_core.h"
#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/desk.h"
#include "station/named_settings.h"
#include "station/settings_store.h"
#include "status/status_files.h"

namespace {

constexpr int kRefusedExit = 2;
constexpr int kNotSavedExit = 1;

// All the values first, then one save: a refused one leaves the file as it was.
int ApplySets(const SettingsFile& file, SettingsForm& form, const std::vector<std::string>& sets,
              std::FILE* err) {
  for (const std::string& assignment : sets) {
    const size_t equals = assignment.find('=');
    const std::string error =
        SetByName(form, assignment.substr(0, equals), assignment.substr(equals + 1));
    if (!error.empty()) {
      std::fprintf(err, "kalmira: %s; %s not changed\n", error.c_str(), file.path.c_str());
      return kRefusedExit;
    }
  }
  // The line times are checked as the window checks its edits, then saved from the working
  // values as the window saves them.
  std::string error = Edit2Change(form);
  if (error.empty()) {
    const SaveOutcome saved = SaveSettings(file.path, form);
    if (!saved.saved) {
      if (saved.error.empty()) return kNotSavedExit;
      std::fprintf(err, "kalmira: %s%s\n", platform::Cp1250ToUtf8(saved.error).c_str(),
                   saved.refused ? "; nothing changed" : "");
      return saved.refused ? kRefusedExit : kNotSavedExit;
    }
    return 0;
  }
  std::fprintf(err, "kalmira: %s; %s not changed\n", platform::Cp1250ToUtf8(error).c_str(),
               file.path.c_str());
  return kRefusedExit;
}

}  // namespace

int RunSettingsCommand(const SettingsFile& file, const std::vector<std::string>& sets, bool show,
                       std::FILE* out, std::FILE* err) {
  HeadlessDesk desk;
  platform::Desk* previous = platform::UseDesk(&desk);
  // As at start-up: the log and the default data folder.
  const std::string folder = WorkFolderOf(file);
  StartDirectory = folder.empty() ? std::string(".") : folder;
  SettingsForm form;
  const CfgRecord record = LoadSettings(file.path, form);
  ShowSettings(record, form);

  int code = sets.empty() ? 0 : ApplySets(file, form, sets, err);
  if (code == 0 && show) {
    // Where the program's files are, for the operator who looks for them.
    std::fprintf(out, "# %s\n# log: %s\n# data folder: %s\n", file.path.c_str(),
                 ErrorLogPath().c_str(), DataFolder().c_str());
    for (const NamedSetting& setting : ListSettings(form)) {
      std::fprintf(out, "%s=%s\n", setting.name.c_str(), setting.value.c_str());
    }
  }
  platform::UseDesk(previous);
  return code;
}
