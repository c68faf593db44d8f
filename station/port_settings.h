// Section [Porty] of the settings file: the device COM port n opens on Linux, key COMn (for
// example COM1=/dev/ttyUSB0); a port without one opens /dev/ttyS<n-1>. The Windows program opens
// \\.\COMn and does not read the section. The window does not edit it; the command line does.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "station/named_settings.h"

// The device a COM port (1..32) opens: key COMn of section [Porty], or empty for the default.
std::string PortDeviceFromSettings(const std::string& ini_path, int com_number);

// The port number 1..32 of a setting's name "COM1".."COM32", else 0.
int PortSettingNumber(const std::string& name);

// Why a value for COMn is refused (UTF-8, naming the setting), or empty: a device is an absolute
// path; an empty value puts the default back.
std::string PortDeviceRefusal(const std::string& name, const std::string& device);

// The COMn keys the file holds, in port order, as --set takes them back.
std::vector<NamedSetting> ListPortDevices(const std::string& ini_path);

// Writes each (port number, device) into [Porty], everything else in the file kept; atomic.
// False when the file cannot be read or written (errno says why).
bool SavePortDevices(const std::string& ini_path,
                     const std::vector<std::pair<int, std::string>>& devices);
