// The port and terminal tables and the state lamps: built once at start-up from the settings,
// then kept current by showing the last detection or detecting again.
#pragma once

#include <map>
#include <string>

#include "station/station.h"

enum TermState : int { tsMaster = 0, tsSlave = 1, tsNoAnswer = 2, tsPortClosed = 3 };

// Makes the serial driver open COM n on the device the settings name under [Porty] (else the
// driver's default), or on the device `overrides` gives for a COM index (0 for COM1).
void UsePortDevicesOf(const std::string& ini_path, const std::map<int, std::string>& overrides = {});

// Opens the ports of the connected terminals, creates and detects the terminals, shows their
// lamps and logs each port and terminal. With no port open: the configuration page, a warning
// and the window shown.
void StartTerminals(Station& station);

// Closes and frees every port StartTerminals opened (the terminals that use them must be gone
// first): the devices are released, with their lines, before the program says it has stopped.
void CloseTerminalPorts();

// Shows the state the last detection left (no detection).
void ShowTerminalState(Station& station, int index);

// Detects every connected terminal again and shows its state. A state other than the one last
// logged is logged in the words of the start-up lines, once per change.
void RecheckTerminals(Station& station);

// Before work on terminal k's line: a line lost since the last re-check (a converter that ended
// the connection while the line was quiet is seen only now) is opened again at once, even
// inside the network line's back-off, and the terminal detected again when it is back. So a
// converter that came back costs no request.
void ReviveTerminalLine(Station& station, int k);

// A USB serial adapter's latency timer in ms, read from sysfs below `sysfs_root` for the tty
// behind `device`; 0 when the device is no USB adapter or the value cannot be read.
int UsbLatencyTimerMs(const std::string& device, const std::string& sysfs_root = "/sys");
