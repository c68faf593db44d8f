/*
 * Opens the COM ports that connected terminals use, detects each terminal on its port, and keeps
 * lamps and log in step as devices vanish and return. UsePortDevicesOf first installs the
 * resolvers that map a port index to a device or network line. StartTerminals then fills Ports and
 * Station::Terminals and records the first LoggedStates. RecheckTerminals and ReviveTerminalLine
 * later reopen lost ports and detect again under a LineGuard, logging a terminal's state when it
 * differs from LoggedStates. Port indexes here are zero-based, while log lines show the number
 * plus one.
 */
#include "station/terminal_table.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "config/run_flags.h"
#include "config/texts.h"
#include "config/working_settings.h"
#include "platform/clock.h"
#include "platform/cp1250.h"
#include "platform/desk.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "serial/network_line.h"
#include "serial/open_failure.h"
#include "station/line_guard.h"
#include "station/port_settings.h"
#include "status/status_files.h"

namespace {

constexpr int kPorts = 32;
constexpr int kConfigurationPage = 1;
constexpr uint32_t kBeforeDetectionMs = 100;

// The pattern must take an integer first, then at most the two strings in that order; `more`
// counts only when `text` is given. Output beyond 511 bytes is cut by snprintf.
std::string Format(const std::string& format, int number, const char* text = nullptr,
                   const char* more = nullptr) {
  char line[512];
  if (text != nullptr) {
    std::snprintf(line, sizeof line, format.c_str(), number, text, more);
  } else {
    std::snprintf(line, sizeof line, format.c_str(), number);
  }
  return line;
}

TextId StateLogLine(TermState state) {
  switch (state) {
    case tsMaster:
      return TextId::TermMaster;
    case tsSlave:
      return TextId::TermSlave;
    case tsNoAnswer:
      return TextId::TermNoAnswer;
    default:
      return TextId::TermPortClosed;
  }
}

// A connected terminal's port wrapper; null when its Port byte names no port of the table.
TSer_Port* PortOf(const Station& station, int k) {
  // The Port byte can hold 0..255, but only 0..31 index the table: 31 is COM32, 32 gives null. An
  // entry for which no wrapper was created is null as well.
  const int index = station.Cfg.Port[static_cast<size_t>(k)];
  return index < kPorts ? Ports[static_cast<size_t>(index)] : nullptr;
}

TermState DetectedState(const TOrvane& terminal, const TSer_Port* port) {
  // The port is judged before the terminal, so a mode left from an earlier detection is not shown
  // for a line that is now closed.
  if (port == nullptr || !port->Opened) return tsPortClosed;
  if (terminal.IsMaster()) return tsMaster;
  if (terminal.IsSlave()) return tsSlave;
  return tsNoAnswer;
}

// For the technician: a USB adapter's default 16 ms latency timer stretches every turn of the
// half-duplex line.
void LogSlowUsbAdapter(int com_number) {
  // The parameter counts from 1 and the resolver from 0: COM3 asks for index 2 and, with no device
  // set, falls back to /dev/ttyS2.
  std::string device = ResolvePortDevice(com_number - 1);
  if (device.empty()) device = "/dev/ttyS" + std::to_string(com_number - 1);
  const int latency = UsbLatencyTimerMs(device);
  if (latency > 1) {
    char line[256];
    std::snprintf(line, sizeof line, CzechText(TextId::UsbLatencyTimer).c_str(), com_number,
                  latency);
    WriteErrorLog(line);
  }
}

}  // namespace

std::array<TSer_Port*, 32> Ports{};

// The driver lists the adapter by its bare device name, so /dev/ttyUSB0 is looked up as ttyUSB0. A
// result of 0 means no reading: the path did not resolve, the file is missing, or it holds no
// number.
int UsbLatencyTimerMs(const std::string& device, const std::string& sysfs_root) {
  std::string name = platform::CanonicalPath(device);
  if (name.empty()) return 0;
  name = name.substr(platform::FileNameStart(name));
  std::ifstream timer(sysfs_root + "/bus/usb-serial/devices/" + name + "/latency_timer",
                      std::ios::binary);
  int ms = 0;
  return timer >> ms ? ms : 0;
}

void UsePortDevicesOf(const std::string& ini_path, const std::map<int, std::string>& overrides) {
  std::array<std::string, kPorts> devices;
  for (int n = 1; n <= kPorts; ++n) {
    devices[static_cast<size_t>(n - 1)] = PortDeviceFromSettings(ini_path, n);
  }
  // Override keys are zero-based indexes, unlike the COMn numbers of the settings file: key 2
  // replaces the value of COM3. Keys outside 0..31 are ignored.
  for (const auto& [index, device] : overrides) {
    if (index >= 0 && index < kPorts) devices[static_cast<size_t>(index)] = device;
  }
  // A value that names a line reached over the network opens that, not a device of this PC.
  std::array<std::optional<NetworkLine>, kPorts> network_lines;
  for (size_t at = 0; at < devices.size(); ++at) {
    network_lines[at] = NetworkLineOfValue(devices[at]);
    // Emptied so that the device resolver does not hand out a network address as a path. This
    // covers a refused address too, since it also comes back as a NetworkLine.
    if (network_lines[at]) devices[at].clear();
  }
  // Both resolvers capture their tables by copy, because the local arrays are gone once this
  // function returns.
  SetPortDeviceResolver([devices](int index) {
    return index >= 0 && index < kPorts ? devices[static_cast<size_t>(index)] : std::string();
  });
  SetNetworkLineResolver([network_lines](int index) {
    return index >= 0 && index < kPorts ? network_lines[static_cast<size_t>(index)]
                                        : std::optional<NetworkLine>();
  });
}

void StartTerminals(Station& station) {
  platform::Desk& desk = platform::CurrentDesk();
  LineGuard line;  // detections below: no handed-over work may run in between

  bool in_use[kPorts] = {};
  for (int k = 0; k < 4; ++k) {
    const int index = station.Cfg.Port[static_cast<size_t>(k)];
    // Terminals may share a port: with T1 and T2 both on Port 0, one flag is set and one wrapper
    // is opened for the two.
    if (station.Connected(k) && index < kPorts) in_use[index] = true;
  }

  bool any_open = false;
  for (int i = 0; i < kPorts; ++i) {
    if (!in_use[i]) continue;
    auto* port = new TSer_Port(i, BaudRate);
    Ports[static_cast<size_t>(i)] = port;
    const std::string opened = CzechText(port->Opened ? TextId::PortOpened : TextId::PortNotOpened);
    WriteErrorLog(Format(CzechText(TextId::PortLine), i + 1, opened.c_str()));
    if (port->Opened) {
      any_open = true;
      LogSlowUsbAdapter(i + 1);
    } else {
      // A converter away at the start is tried at every re-check; the lines here said why.
      port->LossReported = port->DeviceLost();
      const std::string driver_words = LineFailureWords(i);
      WarnOperator(platform::TextFromPath(PortDeviceName(i)) + ": " +
                   platform::Utf8ToCp1250(driver_words.empty()
                                              ? OpenFailureAdvice(port->OpenError())
                                              : driver_words));
    }
  }

  for (int k = 0; k < 4; ++k) {
    if (!station.Connected(k)) continue;
    TSer_Port* port = PortOf(station, k);
    if (station.Cfg.Port[static_cast<size_t>(k)] >= kPorts) {
      WriteErrorLog(Format(CzechText(TextId::PortByteOutOfRange), k + 1));
    }
    station.Terminals[static_cast<size_t>(k)] =
        std::make_unique<TOrvane>(port, station.Cfg.Adr[static_cast<size_t>(k)]);
    TOrvane& terminal = *station.Terminals[static_cast<size_t>(k)];
    platform::SleepMs(kBeforeDetectionMs);

    TermState state = tsPortClosed;
    if (port != nullptr && port->Opened) {
      state = terminal.DetectMode(true) ? DetectedState(terminal, port) : tsNoAnswer;
    }
    desk.ShowLamp(k, state);
    WriteErrorLog(Format(CzechText(StateLogLine(state)), k + 1));
    // This is the baseline DetectAgain compares with, so the first re-check logs only what changed
    // since the start.
    station.LoggedStates[static_cast<size_t>(k)] = state;
  }

  desk.ClearResults();
  // One open port is enough to leave the configuration page closed, even when no terminal
  // answered.
  if (any_open) {
    desk.SetActivePage(0);
  } else {
    desk.SetActivePage(kConfigurationPage);
    desk.MessageBox(CzechText(TextId::CaptionPozor), CzechText(TextId::NoPortOpen));
    desk.ShowMainWindow();
  }
}

// Terminals keep their own pointer to the wrapper, so none may be used on its line after this
// call.
void CloseTerminalPorts() {
  for (TSer_Port*& port : Ports) {
    delete port;
    port = nullptr;
  }
}

// Shows what the terminal object already knows, without calling DetectMode. LoggedStates stays
// untouched, so a change seen here is still logged by the next DetectAgain.
void ShowTerminalState(Station& station, int index) {
  if (StopRequested || index < 0 || index > 3) return;
  TOrvane* terminal = station.Terminal(index);
  TSer_Port* port = station.Connected(index) ? PortOf(station, index) : nullptr;
  TermState state = tsPortClosed;
  if (terminal != nullptr && port != nullptr && port->Opened) {
    state = terminal->IsOnline() ? (terminal->IsMaster() ? tsMaster : tsSlave) : tsNoAnswer;
  }
  platform::CurrentDesk().ShowLamp(index, state);
}

namespace {

// A device that went away (a USB adapter pulled out, a converter ended the connection) is said
// once, and opened again at every re-check until it is back; while it is gone its waits pass
// quietly.
void ReopenLostPort(int i) {
  TSer_Port* port = Ports[static_cast<size_t>(i)];
  // Ports no terminal uses have no wrapper, which lets ReopenLostPorts walk all 32 entries.
  if (port == nullptr || !port->DeviceLost()) return;
  const std::string device = platform::TextFromPath(PortDeviceName(i));
  if (!port->LossReported) {
    const int reason = port->LossReason();
    // The reason in the driver's words where it has them, else in the system's own (a
    // Windows error number is no errno).
    const std::string driver_words = LineFailureWords(i);
    const std::string words =
        !driver_words.empty() ? platform::Utf8ToCp1250(driver_words)
        : reason != 0         ? platform::Utf8ToCp1250(SystemErrorWords(reason))
                              : std::string("?");
    WriteErrorLog(Format(CzechText(TextId::DeviceLost), i + 1, device.c_str(), words.c_str()));
    port->LossReported = true;
  }
  if (port->Reopen()) WriteErrorLog(Format(CzechText(TextId::DeviceBack), i + 1, device.c_str()));
}

// Detects terminal k again, shows its lamp and logs its state when it changed.
void DetectAgain(Station& station, int k) {
  TOrvane* terminal = station.Terminal(k);
  if (terminal == nullptr) return;
  terminal->DetectMode(true);
  const TermState state = DetectedState(*terminal, terminal->SerPort);
  platform::CurrentDesk().ShowLamp(k, state);
  TermState& logged = station.LoggedStates[static_cast<size_t>(k)];
  if (state != logged) {
    WriteErrorLog(Format(CzechText(StateLogLine(state)), k + 1));
    logged = state;
  }
}

void ReopenLostPorts() {
  for (int i = 0; i < kPorts; ++i) ReopenLostPort(i);
}

}  // namespace

void ReviveTerminalLine(Station& station, int k) {
  TOrvane* terminal = station.Terminal(k);
  TSer_Port* port = terminal != nullptr ? terminal->SerPort : nullptr;
  // A line that is still there costs only this check; the guard is taken after it, when there is
  // work to do.
  if (port == nullptr || port->StillThere()) return;
  LineGuard line;
  AttemptNetworkLineNow(port->PortIndex);
  ReopenLostPort(port->PortIndex);
  // If the reopening failed, lamp and logged state stay as they were until a later re-check.
  if (!port->DeviceLost()) DetectAgain(station, k);
}

void RecheckTerminals(Station& station) {
  LineGuard line;
  // Ports come first, so that a device just back is open when its terminals are detected, and a
  // shared port is reopened once rather than per terminal.
  ReopenLostPorts();
  for (int k = 0; k < 4; ++k) DetectAgain(station, k);
}
