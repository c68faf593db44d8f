// Kalmira's program entry: the command line read, then the settings commands, the service's
// own, or the program itself with or without its window (the order of both is RunProgram's).
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "app/probe_command.h"
#include "app/run_headless.h"
#include "app/run_windowed.h"
#include "app/settings_command.h"
#include "app/settings_file.h"
#include "app/usage.h"
#include "app/windows_service.h"
#include "config/version.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace {

constexpr const char* kVersion = "Kalmira " KALMIRA_VERSION;

#if defined(KALMIRA_WINDOW_PROGRAM) || defined(_WIN32)
constexpr bool kWindowInThisProgram = true;
#else
// Linux's kalmira becomes kalmira-window for its window, which says what it must itself.
constexpr bool kWindowInThisProgram = false;
#endif

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(platform::CommandLineArguments(argc, argv));
  if (!line.error.empty()) {
    std::fprintf(stderr, "kalmira: %s\n%s", line.error.c_str(), UsageText().c_str());
    return kUsageExit;
  }
#ifdef KALMIRA_WINDOW_PROGRAM
  // kalmira-window, which kalmira becomes for its window: the settings kalmira itself chooses,
  // kalmira.ini beside it (the same folder) rather than a file of this program's own name.
  const std::string beside =
      platform::FolderOf(SettingsFileBesideProgram(argv[0])) + "/kalmira.ini";
#else
  const std::string beside = SettingsFileBesideProgram(argv[0]);
#endif
  SettingsFile settings = ChooseSettingsFile(line.ini, beside);
  settings.trace = line.trace;
  if (line.help) {
    std::printf("%s\nSettings file in use: %s\n", UsageText().c_str(), settings.path.c_str());
    return 0;
  }
  if (line.version) {
    std::printf("%s\n", kVersion);
    return 0;
  }
  const bool settings_only = line.show_settings || !line.sets.empty();
  const bool named_file_missing = settings.origin == SettingsFile::Origin::CommandLine &&
                                  !platform::FileExists(settings.path);
  // Without a window nobody would see that the defaults run (a mistyped service instance would
  // talk to /dev/ttyS0): a settings file named on the command line must exist.
  if (line.headless && !settings_only && !line.probe &&
      line.service == CommandLine::Service::None && named_file_missing) {
    std::fprintf(stderr, "kalmira: %s\n", SettingsFileRequired(settings.path).c_str());
    return kUsageExit;
  }
  // The window starts on the defaults and says so (the log has its own line too); a --set
  // creates the file and says so.
  if (line.sets.empty() && !line.probe &&
      (settings_only || (!line.headless && kWindowInThisProgram)) && named_file_missing) {
    std::fprintf(stderr, "kalmira: %s\n", SettingsFileNotFound(settings.path).c_str());
  }
  if (line.probe) {
    if (named_file_missing) {
      std::fprintf(stderr, "kalmira: %s\n", SettingsFileNotFound(settings.path).c_str());
    }
    return RunProbeCommand(settings, {line.probe_lines, line.baud, line.addresses, line.json},
                           stdout, stderr);
  }
  if (settings_only) {
    return RunSettingsCommand(settings, line.sets, line.show_settings, stdout, stderr);
  }
  if (line.service == CommandLine::Service::Install) return InstallService(settings);
  if (line.service == CommandLine::Service::Remove) return RemoveService();
  if (line.service == CommandLine::Service::Run) {
    // The Windows service is as unattended as --headless: a missing settings file ends it
    // with exit code 2 as its own, which the Services console shows.
    return RunAsService([&settings, named_file_missing] {
      if (named_file_missing) {
        std::fprintf(stderr, "kalmira: %s\n", SettingsFileRequired(settings.path).c_str());
        return kUsageExit;
      }
      return RunHeadless(settings);
    });
  }
  if (!line.headless) return RunWindowed(argc, argv, settings);
  return RunHeadless(settings);
}
