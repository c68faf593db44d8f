// The program as Windows' service "Kalmira": run under the Service Control Manager, and
// registered with it or removed without the installer. Elsewhere the system's own service
// manager runs `kalmira --headless` (the systemd units), and these options are refused.
#pragma once

#include <functional>

#include "app/settings_file.h"

// Runs `headless` (the headless program, which ends with its exit code) as the service: the
// manager is told it is starting, then running once the program is ready; STOP, SHUTDOWN and
// PRESHUTDOWN end it in order; it is told stopped with the exit code (0, else the code as the
// service's own). Started other than by the manager, says so and returns 2.
int RunAsService(const std::function<int()>& headless);

// Registers the program file with --service (and --ini FILE when named) as the service
// "Kalmira", started automatically with the system, and starts it. 0 when done; 1 with a
// message on stderr (administrator rights missing, already registered, ...).
int InstallService(const SettingsFile& settings);

// Stops the service "Kalmira" and removes it. 0 when done; 1 with a message on stderr.
int RemoveService();
