// Telling the service manager how the program is doing, by the documented sd_notify protocol
// (one datagram of "KEY=VALUE" lines to the socket named by NOTIFY_SOCKET). Without that
// variable, when not started as a Type=notify service, nothing is sent. Implemented here rather
// than by linking libsystemd: a few lines of socket code, and no dependency for a program that
// also runs without systemd.
#pragma once

#include <string>

namespace platform {

// Sends `state` ("READY=1", "WATCHDOG=1", "STATUS=...", several separated by newlines); true
// when it was sent.
bool NotifyServiceManager(const std::string& state);

}  // namespace platform
