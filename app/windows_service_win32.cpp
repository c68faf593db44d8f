#include "app/windows_service.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "app/exit_codes.h"
#include "platform/loop_events.h"
#include "platform/process.h"
#include "platform/service_notify.h"
#include "platform/wide_path.h"

namespace {

constexpr const char* kServiceName = "Kalmira";
constexpr const char* kDisplayName = "Kalmira";
constexpr int kFailedExit = 1;
constexpr DWORD kStopWaitMs = 60'000;

const std::function<int()>* service_body = nullptr;

// On the dispatcher's thread (the process's main thread): every way the manager asks the
// service to end is the orderly stop, as Ctrl+C is for the console program. The dispatcher
// serves every service control through here, so nothing runs here but the state report and
// the signal to the program's loop; the rest of the stop is the program's own.
DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
    case SERVICE_CONTROL_PRESHUTDOWN:
      platform::ReportServiceStopPending();
      platform::RequestClose();
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

// On a thread the dispatcher starts: the whole headless program runs here.
void WINAPI ServiceMain(DWORD, char**) {
  SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerExA(kServiceName, OnControl, nullptr);
  if (handle == nullptr) return;
  platform::ReportToServiceControlManager(handle, kServiceName);
  const int exit_code = (*service_body)();
  platform::ReportServiceStopped(exit_code);
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string WindowsError(DWORD error) {
  char text[512];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, text, sizeof text, nullptr);
  std::string message = n > 0 ? std::string(text, n) : "Windows error " + std::to_string(error);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

int Failed(const std::string& what, DWORD error) {
  std::string line = "kalmira: " + what + ": " + WindowsError(error);
  if (error == ERROR_ACCESS_DENIED) line += " (run it from a command prompt run as administrator)";
  std::fprintf(stderr, "%s\n", line.c_str());
  return kFailedExit;
}

DWORD StateOf(SC_HANDLE service) {
  SERVICE_STATUS status{};
  return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// Waits until the service is in `state`, or the time is up.
bool WaitForState(SC_HANDLE service, DWORD state) {
  for (DWORD waited = 0; waited < kStopWaitMs; waited += 200) {
    const DWORD now = StateOf(service);
    if (now == state) return true;
    if (now == 0) return false;
    Sleep(200);
  }
  return false;
}

// Stops the service and waits until it has stopped: NO_ERROR when it is stopped, else why not.
// A service that is still starting takes no stop request, so it is let finish its start first
// (an uninstall that follows the install at once meets it so).
DWORD StopAndWait(SC_HANDLE service) {
  if (StateOf(service) == SERVICE_STOPPED) return NO_ERROR;
  if (StateOf(service) == SERVICE_START_PENDING) WaitForState(service, SERVICE_RUNNING);
  SERVICE_STATUS status{};
  if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
    const DWORD error = GetLastError();
    if (error == ERROR_SERVICE_NOT_ACTIVE) return NO_ERROR;
    // Already stopping: wait for it as for our own request.
    if (error != ERROR_SERVICE_CANNOT_ACCEPT_CTRL) return error;
  }
  return WaitForState(service, SERVICE_STOPPED) ? NO_ERROR : ERROR_SERVICE_REQUEST_TIMEOUT;
}

// A program that fails (a crash, or an end with an error code) is started again after 5 s, as
// systemd's Restart=on-failure does; the count of failures starts anew after a day without one.
// Otherwise a crash in the middle of a request would leave it unreported until someone starts
// the service by hand.
bool SetRecovery(SC_HANDLE service) {
  SC_ACTION restart[3] = {{SC_ACTION_RESTART, 5'000},
                          {SC_ACTION_RESTART, 5'000},
                          {SC_ACTION_RESTART, 5'000}};
  SERVICE_FAILURE_ACTIONSA actions{};
  actions.dwResetPeriod = 24 * 60 * 60;
  actions.cActions = 3;
  actions.lpsaActions = restart;
  if (!ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS, &actions)) return false;
  // An end with an exit code other than 0 counts as a failure too, not only a crash.
  SERVICE_FAILURE_ACTIONS_FLAG flag{TRUE};
  return ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag) != 0;
}

}  // namespace

int RunAsService(const std::function<int()>& headless) {
  service_body = &headless;
  char name[] = "Kalmira";
  const SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherA(table)) return 0;
  const DWORD error = GetLastError();
  if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
    std::fputs(
        "kalmira: --service is for the Service Control Manager; to run the program without a "
        "window, use --headless\n",
        stderr);
    return kUsageExit;
  }
  return Failed("the service cannot start", error);
}

int InstallService(const SettingsFile& settings) {
  std::string command = Quoted(platform::ProgramFilePath()) + " --service";
  if (settings.origin == SettingsFile::Origin::CommandLine) {
    // The service starts in the system's folder: the file is named in full.
    const std::string whole = platform::CanonicalPath(settings.path);
    command += " --ini " + Quoted(whole.empty() ? settings.path : whole);
  }
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  if (manager == nullptr) return Failed("the service cannot be installed", GetLastError());
  // The program's path in any letters: the wide call, as every call that names a file.
  const std::wstring wide_name = platform::WidePath(kServiceName);
  const std::wstring wide_command = platform::WidePath(command);
  SC_HANDLE service = CreateServiceW(
      manager, wide_name.c_str(), platform::WidePath(kDisplayName).c_str(), SERVICE_ALL_ACCESS,
      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, wide_command.c_str(),
      nullptr, nullptr, nullptr, nullptr, nullptr);
  bool registered_before = false;
  if (service == nullptr && GetLastError() == ERROR_SERVICE_EXISTS) {
    // Registered before (by hand, or by an older package): it runs this program from now on.
    registered_before = true;
    service = OpenServiceW(manager, wide_name.c_str(), SERVICE_ALL_ACCESS);
    if (service != nullptr &&
        !ChangeServiceConfigW(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                              SERVICE_ERROR_NORMAL, wide_command.c_str(), nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr)) {
      const DWORD error = GetLastError();
      CloseServiceHandle(service);
      service = nullptr;
      SetLastError(error);
    }
  }
  if (service == nullptr) {
    const DWORD error = GetLastError();
    CloseServiceHandle(manager);
    return Failed("the service \"Kalmira\" cannot be installed", error);
  }
  char text[] = "Links this PC with the canteen terminals";
  SERVICE_DESCRIPTIONA description{text};
  ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description);
  if (!SetRecovery(service)) {
    const DWORD error = GetLastError();
    std::fprintf(stderr,
                 "kalmira: warning: the service \"Kalmira\" will not be started again after a "
                 "failure: %s\n",
                 WindowsError(error).c_str());
  }
  int code = 0;
  // A service registered before may be running the older program: it is started anew.
  const DWORD stop_error = registered_before ? StopAndWait(service) : NO_ERROR;
  if (stop_error != NO_ERROR) {
    code = Failed("the service \"Kalmira\" is registered but its running program does not stop",
                  stop_error);
  } else if (!StartServiceA(service, 0, nullptr)) {
    // A service that cannot start is not left registered: the installer reports the failure
    // and rolls back, and a registration by hand is not left half done.
    code = Failed("the service \"Kalmira\" does not start, so it is not registered",
                  GetLastError());
    if (!registered_before) DeleteService(service);
  } else {
    std::printf("kalmira: the service \"Kalmira\" is installed and started: %s\n",
                command.c_str());
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return code;
}

int RemoveService() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return Failed("the service cannot be removed", GetLastError());
  SC_HANDLE service =
      OpenServiceA(manager, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
  if (service == nullptr) {
    const DWORD error = GetLastError();
    CloseServiceHandle(manager);
    // Nothing to remove is what was asked for: an uninstall of a package installed without
    // the service goes on.
    if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
      std::puts("kalmira: there is no service \"Kalmira\" to remove");
      return 0;
    }
    return Failed("the service \"Kalmira\" cannot be removed", error);
  }
  int code = 0;
  // A service that does not stop stays registered: removed while it runs, it would go on
  // running a program file that the uninstall deletes.
  const DWORD stop_error = StopAndWait(service);
  if (stop_error != NO_ERROR) {
    code = Failed("the service \"Kalmira\" does not stop, so it is not removed", stop_error);
  } else if (DeleteService(service)) {
    std::puts("kalmira: the service \"Kalmira\" is stopped and removed");
  } else if (GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE) {
    // Removed before while it ran (by hand, or by another uninstall): stopped now, it goes as
    // soon as nothing holds it open, which is what was asked for.
    std::puts("kalmira: the service \"Kalmira\" is stopped; it was removed already");
  } else {
    code = Failed("the service \"Kalmira\" is stopped but cannot be removed", GetLastError());
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return code;
}
