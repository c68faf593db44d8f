// Section [Porty] of the settings file: what COM port n opens, key COMn. On Linux a device (for
// example COM1=/dev/ttyUSB0); a port without one opens /dev/ttyS<n-1>. On both systems a line
// reached over the network, through a serial device server: COMn=socket://HOST:PORT (raw TCP)
// or COMn=rfc2217://HOST:PORT (Telnet COM Port Control; ?control=on adds RTS and DTR as control
// requests). The Windows program opens \\.\COMn for every other value. The window does not edit
// the section; the command line does.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "serial/network_line.h"
#include "station/named_settings.h"

// The device a COM port (1..32) opens: key COMn of section [Porty], or empty for the default.
std::string PortDeviceFromSettings(const std::string& ini_path, int com_number);

// The network line a [Porty] value names, when it names one (a value with "://"): a value that
// cannot be used comes back with its Refusal set, so that its line does not open and the log
// says why. Nothing for a device path.
std::optional<NetworkLine> NetworkLineOfValue(const std::string& value);

// The port number 1..32 of a setting's name "COM1".."COM32", else 0.
int PortSettingNumber(const std::string& name);

// Why a value for COMn is refused (UTF-8, English, naming the setting), or empty: a device is an
// absolute path, a network line one NetworkLineOfValue takes; an empty value puts the default
// back.
std::string PortDeviceRefusal(const std::string& name, const std::string& device);

// The COMn keys the file holds, in port order, as --set takes them back.
std::vector<NamedSetting> ListPortDevices(const std::string& ini_path);

// Writes each (port number, device) into [Porty], everything else in the file kept; atomic.
// False when the file cannot be read or written (errno says why).
bool SavePortDevices(const std::string& ini_path,
                     const std::vector<std::pair<int, std::string>>& devices);
