#include "platform/service_notify.h"

#include <windows.h>

#include <mutex>

namespace platform {
namespace {

std::mutex mutex;
SERVICE_STATUS_HANDLE status_handle = nullptr;
std::string service_name;
std::string described;  // the description set last, so an unchanged one is not written again
DWORD checkpoint = 0;
DWORD reported_state = 0;  // the state told last

constexpr DWORD kPendingHintMs = 30'000;  // the start-up opens every port; the stop ends a batch
constexpr const char* kDescription = "Links this PC with the canteen terminals";

void Report(DWORD state, DWORD exit_code = NO_ERROR, DWORD own_code = 0) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  if (state == SERVICE_RUNNING) {
    status.dwControlsAccepted =
        SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PRESHUTDOWN;
  }
  status.dwWin32ExitCode = exit_code;
  status.dwServiceSpecificExitCode = own_code;
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  status.dwCheckPoint = pending ? ++checkpoint : 0;
  status.dwWaitHint = pending ? kPendingHintMs : 0;
  reported_state = state;
  SetServiceStatus(status_handle, &status);
}

void Describe(const std::string& text) {
  if (text == described) return;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return;
  SC_HANDLE service = OpenServiceA(manager, service_name.c_str(), SERVICE_CHANGE_CONFIG);
  if (service != nullptr) {
    std::string copy = text;
    SERVICE_DESCRIPTIONA description{copy.data()};
    if (ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description)) described = text;
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

}  // namespace

bool NotifyServiceManager(const std::string& state) {
  const std::lock_guard<std::mutex> lock(mutex);
  if (status_handle == nullptr) return false;
  size_t start = 0;
  while (start < state.size()) {
    size_t end = state.find('\n', start);
    if (end == std::string::npos) end = state.size();
    const std::string line = state.substr(start, end - start);
    if (line == "READY=1") {
      Report(SERVICE_RUNNING);
    } else if (line == "STOPPING=1") {
      Report(SERVICE_STOP_PENDING);
      Describe(kDescription);
    } else if (line == "WATCHDOG=1") {
      // The heartbeat of a program that makes progress: while it starts or stops (a long
      // upload that ends its batch) the manager sees the checkpoint advance and waits on.
      if (reported_state == SERVICE_START_PENDING || reported_state == SERVICE_STOP_PENDING) {
        Report(reported_state);
      }
    } else if (line.compare(0, 7, "STATUS=") == 0) {
      // The line is UTF-8; the description takes the ANSI code page, where the dash of a
      // terminal without a line has no place: it is said as "-".
      std::string text = kDescription;
      text += ". ";
      const std::string dash = "\u2014";
      for (size_t i = 7; i < line.size(); ++i) {
        if (line.compare(i, dash.size(), dash) == 0) {
          text += '-';
          i += dash.size() - 1;
        } else {
          text += line[i];
        }
      }
      Describe(text);
    }
    start = end + 1;
  }
  return true;
}

void ReportToServiceControlManager(void* handle, const std::string& name) {
  const std::lock_guard<std::mutex> lock(mutex);
  status_handle = static_cast<SERVICE_STATUS_HANDLE>(handle);
  service_name = name;
  if (status_handle != nullptr) Report(SERVICE_START_PENDING);
}

void ReportServiceStopPending() {
  const std::lock_guard<std::mutex> lock(mutex);
  if (status_handle != nullptr) Report(SERVICE_STOP_PENDING);
}

void ReportServiceStopped(int exit_code) {
  const std::lock_guard<std::mutex> lock(mutex);
  if (status_handle == nullptr) return;
  if (exit_code == 0) {
    Report(SERVICE_STOPPED);
  } else {
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, static_cast<DWORD>(exit_code));
  }
  status_handle = nullptr;  // the handle is the manager's, and no longer valid
}

}  // namespace platform
