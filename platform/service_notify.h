// Telling the service manager how the program is doing.
// Linux: by the documented sd_notify protocol (one datagram of "KEY=VALUE" lines to the socket
// named by NOTIFY_SOCKET). Without that variable, when not started as a Type=notify service,
// nothing is sent. Implemented here rather than by linking libsystemd: a few lines of socket
// code, and no dependency for a program that also runs without systemd.
// Windows: the same states go to the Service Control Manager while the program runs as its
// service (ReportToServiceControlManager): READY=1 reports it running, STOPPING=1 stop-pending,
// STATUS=... becomes the service's description (what `sc qdescription` and the Services
// console show); WATCHDOG=1 advances the checkpoint of a start or stop under way (the
// manager's own sign of progress) and is otherwise not sent. Otherwise nothing is sent.
#pragma once

#include <string>

namespace platform {

// Sends `state` ("READY=1", "WATCHDOG=1", "STATUS=...", several separated by newlines); true
// when it was sent.
bool NotifyServiceManager(const std::string& state);

#if defined(_WIN32)
// Windows: from now on the states go to the Service Control Manager for the service `name`,
// through `status_handle` (the SERVICE_STATUS_HANDLE of its control handler), and it is told
// at once that the service is starting; STOP, SHUTDOWN and PRESHUTDOWN are taken from the
// moment it is running.
void ReportToServiceControlManager(void* status_handle, const std::string& name);
// Stop-pending and nothing more: what the control handler may do on the dispatcher's thread
// when the manager asks the service to stop.
void ReportServiceStopPending();
// The last report: stopped, with the program's exit code (0, else as the service's own).
void ReportServiceStopped(int exit_code);
#endif

}  // namespace platform
