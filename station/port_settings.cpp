/*
 * Keeps the device behind each COM number in the INI file's "Porty" section and tells network
 * values from device paths. A value containing "://" is split by ParseValue into a NetworkLine and
 * at most one fault, which NetworkLineOfValue words in Czech and PortDeviceRefusal in English.
 * Nothing is cached: the functions that take an INI path read the file anew on every call.
 * SavePortDevices stores what it is given without checking it, so PortDeviceRefusal has to be
 * asked beforehand.
 */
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

enum class ValueFault { None, UnknownScheme, NoHost, NoPort, BadPort, UnknownOption };

// With a fault set, Line is filled only as far as the parsing got.
struct ParsedLine {
  NetworkLine Line;
  ValueFault Fault = ValueFault::None;
};

// scheme://HOST:PORT[?control=on|off], HOST a name, an IPv4 address or an IPv6 one in brackets.
ParsedLine ParseNetworkValue(const std::string& value, std::size_t scheme_end) {
  ParsedLine parsed;
  NetworkLine& line = parsed.Line;
  // Kept before any check, so a refused line still carries the value as it was written.
  line.Text = value;
  const std::string scheme = value.substr(0, scheme_end);
  // Schemes are matched with their case: "Socket" counts as unknown.
  if (scheme == "socket") {
    line.Scheme = NetworkLine::Protocol::Raw;
  } else if (scheme == "rfc2217") {
    line.Scheme = NetworkLine::Protocol::Rfc2217;
  } else {
    parsed.Fault = ValueFault::UnknownScheme;
    return parsed;
  }
  std::string rest = value.substr(scheme_end + 3);
  std::string options;
  // The options come off first, so that a colon among them cannot be taken for the one before the
  // port.
  if (const std::size_t query = rest.find('?'); query != std::string::npos) {
    options = rest.substr(query + 1);
    rest.resize(query);
  }
  std::string port_text;
  // An IPv6 address has colons of its own; the brackets show where it ends, and Host is stored
  // without them.
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) {
      parsed.Fault = ValueFault::NoHost;
      return parsed;
    }
    line.Host = rest.substr(1, close - 1);
    // "[HOST]" with nothing after it leaves port_text empty and ends as NoPort; a character other
    // than a colon is a BadPort.
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') {
        parsed.Fault = ValueFault::BadPort;
        return parsed;
      }
      port_text = rest.substr(close + 2);
    }
  } else if (const std::size_t colon = rest.rfind(':'); colon != std::string::npos) {
    // The last colon divides host from port, so "a:b:80" gives host "a:b" and port 80.
    line.Host = rest.substr(0, colon);
    port_text = rest.substr(colon + 1);
  } else {
    line.Host = rest;
  }
  // The host is judged before the port, so ":80" and an empty rest both report NoHost.
  if (line.Host.empty()) {
    parsed.Fault = ValueFault::NoHost;
  } else if (port_text.empty()) {
    parsed.Fault = ValueFault::NoPort;
  } else if (port_text.size() > 5 ||
             port_text.find_first_not_of("0123456789") != std::string::npos) {
    // Ruling out long texts and non-digits here keeps std::stoi below from throwing: it sees at
    // most 99999, which its own range test then refuses.
    parsed.Fault = ValueFault::BadPort;
  } else if (const int port = std::stoi(port_text); port < 1 || port > 65535) {
    parsed.Fault = ValueFault::BadPort;
  } else {
    line.Port = static_cast<uint16_t>(port);
  }
  // An earlier fault wins over a bad option. A bare "?" leaves the options empty and passes as
  // none given.
  if (parsed.Fault != ValueFault::None || options.empty()) return parsed;
  // The whole option text is compared, so two options joined together are unknown. With socket, a
  // non-empty option text is refused, even "control=off".
  if (line.Scheme == NetworkLine::Protocol::Rfc2217 && options == "control=on") {
    line.ControlLines = true;
  } else if (line.Scheme != NetworkLine::Protocol::Rfc2217 || options != "control=off") {
    parsed.Fault = ValueFault::UnknownOption;
  }
  return parsed;
}

std::optional<ParsedLine> ParseValue(const std::string& value) {
  // No "://" means a plain device path, which is no fault; hence nullopt. "://host" does go to the
  // parser, where its empty scheme is unknown.
  const std::size_t scheme_end = value.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  return ParseNetworkValue(value, scheme_end);
}

// The log's words for a value that cannot be used (Czech, UTF-8).
std::string CzechFault(ValueFault fault) {
  switch (fault) {
    case ValueFault::UnknownScheme:
      return "neznámé schéma (známá jsou socket:// a rfc2217://)";
    case ValueFault::NoHost:
      return "chybí adresa převodníku (socket://ADRESA:PORT)";
    case ValueFault::NoPort:
      return "chybí číslo portu TCP (socket://ADRESA:PORT)";
    case ValueFault::BadPort:
      return "číslo portu TCP musí být 1 až 65535";
    case ValueFault::UnknownOption:
      return "neznámá volba za „?“ (rfc2217:// zná jen control=on a control=off)";
    default:
      return "";
  }
}

// Has the same cases as CzechFault. A new ValueFault needs a case in both, or it falls to the
// default and the refusal gives no reason.
std::string EnglishFault(ValueFault fault) {
  switch (fault) {
    case ValueFault::UnknownScheme:
      return "unknown scheme (socket:// and rfc2217:// are known)";
    case ValueFault::NoHost:
      return "the converter's address is missing";
    case ValueFault::NoPort:
      return "the TCP port is missing";
    case ValueFault::BadPort:
      return "the TCP port must be 1 to 65535";
    case ValueFault::UnknownOption:
      return "unknown option after '?' (rfc2217:// knows control=on and control=off)";
    default:
      return "";
  }
}

}  // namespace

std::string PortDeviceFromSettings(const std::string& ini_path, int com_number) {
  const std::optional<IniFile> ini = IniFile::ReadFrom(ini_path);
  // An unreadable file and an absent key both give an empty text, so the caller cannot tell them
  // apart.
  if (!ini) return "";
  return ini->Value(kPortSection, KeyOf(com_number)).value_or("");
}

std::optional<NetworkLine> NetworkLineOfValue(const std::string& value) {
  std::optional<ParsedLine> parsed = ParseValue(value);
  if (!parsed) return std::nullopt;
  // A faulty value still returns a line, not nullopt. Callers must look at Refusal before they use
  // Host and Port.
  if (parsed->Fault != ValueFault::None) {
    parsed->Line.Refusal = "hodnota " + value + " v [Porty]: " + CzechFault(parsed->Fault);
  }
  return parsed->Line;
}

int PortSettingNumber(const std::string& name) {
  // Comparing with KeyOf keeps the two exact inverses: "COM3" gives 3, while "COM03", "com3" and
  // "COM33" give 0.
  for (int n = 1; n <= kPortCount; ++n) {
    if (name == KeyOf(n)) return n;
  }
  return 0;
}

std::string PortDeviceRefusal(const std::string& name, const std::string& device) {
  // Empty stands for the default device, and a leading slash settles that it is a path, even if
  // "://" occurs later in it.
  if (device.empty() || device.front() == '/') return "";
  if (const std::optional<ParsedLine> parsed = ParseValue(device)) {
    if (parsed->Fault == ValueFault::None) return "";
    return name + "=" + device + ": " + EnglishFault(parsed->Fault);
  }
  // `name` is expected to be one that PortSettingNumber knows; COM1 then shows /dev/ttyS0 as its
  // default.
  return name + "=" + device +
         ": expected a device path such as /dev/ttyUSB0 (empty: /dev/ttyS" +
         std::to_string(PortSettingNumber(name) - 1) +
         "), or socket://HOST:PORT or rfc2217://HOST:PORT";
}

std::vector<NamedSetting> ListPortDevices(const std::string& ini_path) {
  std::vector<NamedSetting> listed;
  const std::optional<IniFile> ini = IniFile::ReadFrom(ini_path);
  if (!ini) return listed;
  for (int n = 1; n <= kPortCount; ++n) {
    // Keys absent from the file are skipped, so the list holds just the ports that were set, in
    // number order whatever the file's order.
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
    // ReadFrom reports failure only as nullopt, so errno is set here to give the caller a reason.
    errno = EIO;
    return false;
  }
  // All changes are made in memory and saved once, so the file gets them together or not at all.
  // If a number occurs twice, the later device wins; an empty device is written as an empty value
  // and does not remove the key.
  for (const auto& [number, device] : devices) ini->SetValue(kPortSection, KeyOf(number), device);
  return ini->SaveTo(ini_path);
}
