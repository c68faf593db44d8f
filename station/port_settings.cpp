#include "station/port_settings.h"

#include <cerrno>
#include <optional>

#include "station/ini_file.h"

namespace {

constexpr const char* kPortSection = "Porty";
constexpr int kPortCount = 32;

std::string KeyOf(int com_number) {
  return "COM" + std::to_string(com_number);
}

}  // namespace

std::string PortDeviceFromSettings(const std::string& ini_path, int com_number) {
  const std::optional<IniFile> ini = IniFile::ReadFrom(ini_path);
  if (!ini) return "";
  return ini->Value(kPortSection, KeyOf(com_number)).value_or("");
}

int PortSettingNumber(const std::string& name) {
  for (int n = 1; n <= kPortCount; ++n) {
    if (name == KeyOf(n)) return n;
  }
  return 0;
}

std::string PortDeviceRefusal(const std::string& name, const std::string& device) {
  if (device.empty() || device.front() == '/') return "";
  return name + "=" + device + ": expected a device path such as /dev/ttyUSB0 (empty: /dev/ttyS" +
         std::to_string(PortSettingNumber(name) - 1) + ")";
}

std::vector<NamedSetting> ListPortDevices(const std::string& ini_path) {
  std::vector<NamedSetting> listed;
  const std::optional<IniFile> ini = IniFile::ReadFrom(ini_path);
  if (!ini) return listed;
  for (int n = 1; n <= kPortCount; ++n) {
    if (std::optional<std::string> device = ini->Value(kPortSection, KeyOf(n))) {
      listed.push_back({KeyOf(n), *device});
    }
  }
  return listed;
}

bool SavePortDevices(const std::string& ini_path,
                     const std::vector<std::pair<int, std::string>>& devices) {
  std::optional<IniFile> ini = IniFile::ReadFrom(ini_path);
  if (!ini) {
    errno = EIO;
    return false;
  }
  for (const auto& [number, device] : devices) ini->SetValue(kPortSection, KeyOf(number), device);
  return ini->SaveTo(ini_path);
}
