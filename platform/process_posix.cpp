/*
 * Answers questions about the process through Linux and POSIX calls: /proc for the program file,
 * the environment for the settings folder, niceness for priorities. A path lookup that the system
 * refuses gives an empty string. RaisedProcessPriority saves the old niceness when built and puts
 * it back when destroyed, but only if the raise succeeded.
 */
#include "platform/process.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/file_system.h"

namespace platform {
namespace {

constexpr int kHighPriorityNice = -10;  // where the system allows it
constexpr int kLowerPriorityNice = 1;   // one step below normal

}  // namespace

std::string ProgramFilePath() {
  char self[4096];
  // readlink writes no terminator, so the count it returns sets the string's length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

std::string CurrentFolder() {
  char* folder = getcwd(nullptr, 0);
  if (folder == nullptr) return {};
  std::string path = folder;
  std::free(folder);
  return path;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // With argc 0 the range is empty; with 3 it holds argv[1] and argv[2].
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::string PerUserSettingsFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  // An unset, empty or relative value falls through to HOME.
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : "") + "/.config";
  }
  MakeFolder(folder);
  folder += "/kalmira";
  MakeFolder(folder);
  return folder;
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

std::string CanonicalPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string canonical = resolved;
  std::free(resolved);
  return canonical;
}

RaisedProcessPriority::RaisedProcessPriority(bool wanted) {
  if (!wanted) return;
  // -1 is also a valid niceness, so only errno, cleared beforehand, tells a failed getpriority
  // from a real answer.
  errno = 0;
  previous_ = getpriority(PRIO_PROCESS, 0);
  raised_ = errno == 0 && setpriority(PRIO_PROCESS, 0, kHighPriorityNice) == 0;
  // A negative niceness needs CAP_SYS_NICE (or an RLIMIT_NICE that allows it).
  if (!raised_) refusal_ = errno != 0 ? errno : EPERM;
}

RaisedProcessPriority::~RaisedProcessPriority() {
  if (raised_) setpriority(PRIO_PROCESS, 0, static_cast<int>(previous_));
}

// Linux gives each thread its own niceness, named by its thread id.
void LowerThisThreadPriority() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kLowerPriorityNice);
}

}  // namespace platform
