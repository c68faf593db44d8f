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
// service to end is the orderly stop, as Ctrl+C is for the console program.
DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
    case SERVICE_CONTROL_PRESHUTDOWN:
      platform::NotifyServiceManager("STOPPING=1");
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

// Waits until the service has stopped, or the time is up.
bool WaitUntilStopped(SC_HANDLE service) {
  for (DWORD waited = 0; waited < kStopWaitMs; waited += 200) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return false;
    if (status.dwCurrentState == SERVICE_STOPPED) return true;
    Sleep(200);
  }
  return false;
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
  const std::wstring wide_command = platform::WidePath(command);
  SC_HANDLE service = CreateServiceW(
      manager, platform::WidePath(kServiceName).c_str(), platform::WidePath(kDisplayName).c_str(),
      SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
      wide_command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  if (service == nullptr) {
    const DWORD error = GetLastError();
    CloseServiceHandle(manager);
    return Failed("the service \"Kalmira\" cannot be installed", error);
  }
  char text[] = "Links this PC with the canteen terminals";
  SERVICE_DESCRIPTIONA description{text};
  ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description);
  int code = 0;
  if (!StartServiceA(service, 0, nullptr)) {
    code = Failed("the service \"Kalmira\" is installed but does not start", GetLastError());
  } else {
    std::printf("kalmira: the service \"Kalmira\" is installed and started: %s\n", command.c_str());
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
    return Failed("the service \"Kalmira\" cannot be removed", error);
  }
  SERVICE_STATUS status{};
  if (ControlService(service, SERVICE_CONTROL_STOP, &status)) WaitUntilStopped(service);
  int code = 0;
  if (!DeleteService(service)) {
    code = Failed("the service \"Kalmira\" cannot be removed", GetLastError());
  } else {
    std::puts("kalmira: the service \"Kalmira\" is stopped and removed");
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return code;
}
