// The driver of a line reached over the network (serial/network_line.h): the operation table
// of a port over a TCP connection to a serial device server, raw or with the Telnet COM Port
// Control option (RFC 2217), under the rules every driver follows (serial/driver.h).
//
// The converter switches the RS-485 direction itself and holds the line's timing: a write hands
// the bytes to the network, so the port wrapper's tail wait (the block's time on the wire at the
// line's rate) still decides when the answer is waited for. RTS and DTR go to an RFC 2217 server
// as control requests only when the line asks for it; otherwise they are kept in the record.
//
// What a connection needs lives per COM index, not in the port object: a port that failed to
// open is let go without its close, and the back-off between attempts to reach a converter that
// is away must outlive the port objects of the failed attempts.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/event_wait.h"
#include "serial/driver.h"
#include "serial/line_settings.h"
#include "serial/net_socket.h"
#include "serial/network_line.h"
#include "serial/open_failure.h"
#include "serial/port_dump.h"
#include "serial/rfc2217.h"

int NetworkConnectTimeoutMs = 3000;

namespace {

constexpr int kLines = 32;
// After a failed attempt the next one waits 1 s, then twice as long each time, up to 8 s: a
// converter that is away costs at most one connection time-out in that while, and one that is
// back is reached within a re-check or two.
constexpr uint32_t kFirstBackOffMs = 1000;
constexpr uint32_t kLongestBackOffMs = 8000;
// The server's answers to the line settings: they come within a round trip on a working
// converter.
constexpr int kSettingsAnswerMs = 2000;
// Received and not yet read: more stays in the system's buffers until it is read.
constexpr std::size_t kMostHeld = 65536;
// What a server said before it ended the connection (a converter that takes one client only
// says so, then closes).
constexpr std::size_t kHeardKept = 120;

NetworkLineResolver line_resolver;

struct LineState {
  CommPort* Owner = nullptr;  // the open port of this line
  NetworkLine Address;
  bool Telnet = false;
  net::Socket Socket;
  bool Connected = false;
  rfc2217::Decoder Decoder;
  rfc2217::Bytes In;  // the line's bytes received, from InNext on not yet read
  std::size_t InNext = 0;
  rfc2217::Bytes Out;  // bytes on their way out, as they travel
  uint64_t BytesIn = 0;
  uint64_t BytesOut = 0;
  std::string Heard;
  bool SettingsAsked = false;
  // The last failure, and the back-off it set.
  std::string Failure;
  int LastError = 0;
  int Failures = 0;
  uint32_t NextAttempt = 0;
};
std::array<LineState, kLines> lines;

// The driver's part of an open port (allocated zero-filled by OpenCommPort).
struct NetworkPort {
  PortBlock Shared;
  int32_t Line;
};

NetworkPort& Block(CommPort* port) {
  return *static_cast<NetworkPort*>(port->Platform);
}

LineState& StateOf(CommPort* port) {
  return lines[static_cast<std::size_t>(Block(port).Line)];
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

const char* ParityName(uint32_t value) {
  switch (value) {
    case rfc2217::kParityNone:
      return "NONE";
    case rfc2217::kParityOdd:
      return "ODD";
    case rfc2217::kParityEven:
      return "EVEN";
    case rfc2217::kParityMark:
      return "MARK";
    case rfc2217::kParitySpace:
      return "SPACE";
    default:
      return "?";
  }
}

bool InRegistry(const CommPort* port) {
  for (const CommPort* p = OpenPorts; p != nullptr; p = p->Next) {
    if (p == port) return true;
  }
  return false;
}

void Drop(LineState& s) {
  net::Close(&s.Socket);
  s.Connected = false;
  s.Decoder = rfc2217::Decoder{};
  s.In.clear();
  s.InNext = 0;
  s.Out.clear();
  s.Heard.clear();
  s.SettingsAsked = false;
}

// A connection that could not be made or kept: the line is dropped, the reason kept for the
// operator and the next attempt put off.
int Failed(CommPort* port, LineState& s, int code, int error, std::string words) {
  Drop(s);
  if (s.Owner == port) s.Owner = nullptr;
  s.Failure = std::move(words);
  s.LastError = error;
  const uint32_t back_off =
      std::min(kLongestBackOffMs, kFirstBackOffMs << std::min(s.Failures, 4));
  ++s.Failures;
  s.NextAttempt = platform::TickMs() + back_off;
  port->Status = code;
  port->SystemError = error;
  return code;
}

// A server's last words, when they were text.
std::string HeardText(const LineState& s) {
  std::string text;
  for (char c : s.Heard) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '\r' || u == '\n') {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else if (u < 0x20 || u > 0x7E) {
      return "";
    } else {
      text += c;
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The connection has ended under the port: the port is lost, as a device that was unplugged.
int Lost(CommPort* port, int error, bool closed_by_server) {
  LineState& s = StateOf(port);
  std::string words = closed_by_server ? "převodník ukončil spojení"
                                       : "spojení přerušeno: " + SystemErrorWords(error);
  const std::string said = closed_by_server ? HeardText(s) : std::string();
  if (!said.empty()) {
    words += " se slovy „" + said +
             "“ (převodník bere jen jednoho klienta: nastavte mu kickolduser nebo ukončete "
             "staré spojení)";
  }
  Drop(s);
  s.Failure = words;
  s.LastError = error;
  return DeviceLost(port, error);
}

// Sends what waits to go as far as the system takes it. False when the connection has ended.
bool Flush(CommPort* port) {
  LineState& s = StateOf(port);
  std::size_t sent_total = 0;
  while (sent_total < s.Out.size()) {
    const int sent =
        net::Send(s.Socket, s.Out.data() + sent_total, s.Out.size() - sent_total);
    if (sent < 0) {
      Lost(port, -sent, false);
      return false;
    }
    if (sent == 0) break;
    sent_total += static_cast<std::size_t>(sent);
  }
  s.Out.erase(s.Out.begin(), s.Out.begin() + static_cast<std::ptrdiff_t>(sent_total));
  return true;
}

// Moves what the connection has: sends what waits, takes what has come (the Telnet exchange
// answered on the way). False when the connection has ended (the port is then lost).
bool Pump(CommPort* port) {
  LineState& s = StateOf(port);
  if (!s.Connected) return false;
  if (!Flush(port)) return false;
  if (s.InNext == s.In.size()) {
    s.In.clear();
    s.InNext = 0;
  }
  uint8_t buffer[4096];
  while (s.In.size() - s.InNext < kMostHeld) {
    const int got = net::Receive(s.Socket, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      const bool closed = got == net::kClosed;
      Lost(port, closed ? net::ErrorConnectionReset() : -got, closed);
      return false;
    }
    const auto n = static_cast<std::size_t>(got);
    if (s.Heard.size() < kHeardKept) {
      s.Heard.append(reinterpret_cast<const char*>(buffer), std::min(n, kHeardKept - s.Heard.size()));
    }
    const std::size_t before = s.In.size();
    if (s.Telnet) {
      rfc2217::Bytes reply;
      s.Decoder.Feed(buffer, n, s.In, reply);
      s.Out.insert(s.Out.end(), reply.begin(), reply.end());
    } else {
      s.In.insert(s.In.end(), buffer, buffer + n);
    }
    s.BytesIn += s.In.size() - before;
    // Read on until nothing waits: an end of the connection behind the bytes (a converter
    // ended while a MASTER's beacons stream in) is seen now, not after the next bytes.
  }
  return Flush(port);
}

int Pending(const LineState& s) {
  return static_cast<int>(s.In.size() - s.InNext);
}

// Runs the program's wait until `done` holds, the deadline passes or the idle hook ends the
// wait; answers `done` at the end. Wakes when the connection has something to read.
template <typename Done>
bool WaitOnConnection(CommPort* port, uint32_t deadline, Done done) {
  LineState& s = StateOf(port);
  for (;;) {
    if (done()) return true;
    if (!s.Connected || IdleHook(port) < 0) return false;
    const int32_t left = platform::TickDiff(deadline, platform::TickMs());
    if (left <= 0) return done();
    if (platform::WaitForDescriptor(net::WaitDescriptor(s.Socket), platform::Readiness::Input,
                                    left) == platform::WaitEnd::HungUp) {
      Pump(port);
    }
  }
}

struct Resolution {
  std::mutex Lock;
  bool Done = false;
  int Error = 0;
  std::vector<net::Address> Addresses;
};

// Resolves the host away from the main thread (a dead name server would hold it for seconds);
// the main thread serves its events meanwhile. False at the deadline.
bool ResolveHost(CommPort* port, const NetworkLine& line, uint32_t deadline, int* error,
                 std::vector<net::Address>* addresses) {
  if (net::IsNumericHost(line.Host)) {
    *error = net::Resolve(line.Host, line.Port, addresses);
    return true;
  }
  auto resolution = std::make_shared<Resolution>();
  std::thread([resolution, host = line.Host, tcp_port = line.Port] {
    std::vector<net::Address> found;
    const int rc = net::Resolve(host, tcp_port, &found);
    const std::lock_guard<std::mutex> hold(resolution->Lock);
    resolution->Error = rc;
    resolution->Addresses = std::move(found);
    resolution->Done = true;
  }).detach();
  for (;;) {
    {
      const std::lock_guard<std::mutex> hold(resolution->Lock);
      if (resolution->Done) {
        *error = resolution->Error;
        *addresses = std::move(resolution->Addresses);
        return true;
      }
    }
    const int32_t left = platform::TickDiff(deadline, platform::TickMs());
    if (left <= 0 || IdleHook(port) < 0) return false;
    platform::WaitForEvents(std::min(left, 5));
  }
}

// Connects to one address: 0, or the system's error (the time-out's when the deadline passed).
int ConnectTo(CommPort* port, const net::Address& address, uint32_t deadline,
              net::Socket* socket) {
  int rc = net::StartConnect(address, socket);
  if (rc != 0) return rc;
  for (;;) {
    const int32_t left = platform::TickDiff(deadline, platform::TickMs());
    if (left <= 0) break;
    const platform::WaitEnd end = platform::WaitForDescriptor(
        net::WaitDescriptor(*socket), platform::Readiness::Output, left);
    if (end == platform::WaitEnd::Ready || end == platform::WaitEnd::HungUp) {
      rc = net::ConnectOutcome(*socket);
      if (rc == 0) return 0;
      if (rc != net::kStillConnecting) {
        net::Close(socket);
        return rc;
      }
    }
    if (IdleHook(port) < 0) break;
  }
  net::Close(socket);
  return net::ErrorTimedOut();
}

// Opens the COM port option with BINARY both ways; the reason in words when the server will not.
std::string NegotiateOption(CommPort* port, uint32_t deadline) {
  LineState& s = StateOf(port);
  const rfc2217::Bytes greeting = rfc2217::Greeting();
  s.Out.insert(s.Out.end(), greeting.begin(), greeting.end());
  Pump(port);
  const rfc2217::Decoder& d = s.Decoder;
  WaitOnConnection(port, deadline, [&] {
    Pump(port);
    return !s.Connected || d.ComPortRefused() || d.BinaryRefused() ||
           (d.ComPortAgreed() && d.BinaryAgreed());
  });
  if (!s.Connected) return s.Failure;
  if (d.ComPortRefused()) return "server nepřijal volbu RFC 2217 (COM Port Control)";
  if (d.BinaryRefused()) return "server nepřijal binární přenos (Telnet BINARY)";
  if (!d.ComPortAgreed() || !d.BinaryAgreed()) {
    return Printf("server nepotvrdil volbu RFC 2217 do %d ms", NetworkConnectTimeoutMs);
  }
  return "";
}

int OpenDevice(CommPort* port) {
  NetworkPort& b = Block(port);
  b.Shared.RxQueueSize = RxQueueSize;
  b.Shared.TxQueueSize = TxQueueSize;
  b.Shared.LineErrors = 0;
  PrepareOpenedLine(b.Shared.Line, b.Shared.RxQueueSize);
  port->Status = PORT_OK;
  const std::optional<NetworkLine> line = ResolveNetworkLine(port->PortIndex);
  if (!line || port->PortIndex < 0 || port->PortIndex >= kLines) {
    port->Status = PORT_ERR_BAD_PORT;
    return port->Status;
  }
  b.Line = port->PortIndex;
  LineState& s = lines[static_cast<std::size_t>(b.Line)];
  if (s.Owner != nullptr && s.Owner != port && InRegistry(s.Owner)) {
    port->Status = PORT_ERR_IN_USE;
    return port->Status;
  }
  Drop(s);
  s.Owner = nullptr;
  // Another converter (the settings changed) is tried at once.
  if (s.Address.Text != line->Text || s.Address.Host != line->Host ||
      s.Address.Port != line->Port) {
    s.Failures = 0;
  }
  s.Address = *line;
  s.BytesIn = 0;  // counted for each connection
  s.BytesOut = 0;
  s.Telnet = line->Scheme == NetworkLine::Protocol::Rfc2217;
  if (!line->Refusal.empty()) return Failed(port, s, PORT_ERR_BAD_PORT, 0, line->Refusal);
  if (s.Failures > 0 && !platform::TickReached(platform::TickMs(), s.NextAttempt)) {
    port->Status = PORT_ERR_NOT_FOUND;  // still away: the last reason stands
    port->SystemError = s.LastError;
    return port->Status;
  }

  const uint32_t deadline = platform::TickMs() + static_cast<uint32_t>(NetworkConnectTimeoutMs);
  int error = 0;
  std::vector<net::Address> addresses;
  if (!ResolveHost(port, *line, deadline, &error, &addresses)) {
    return Failed(port, s, PORT_ERR_NOT_FOUND, net::ErrorTimedOut(),
                  Printf("jméno %s se nepodařilo přeložit na adresu do %d ms", line->Host.c_str(),
                         NetworkConnectTimeoutMs));
  }
  if (error != 0) {
    return Failed(port, s, PORT_ERR_NOT_FOUND, 0,
                  "jméno " + line->Host + " nelze přeložit na adresu: " +
                      net::ResolveErrorWords(error));
  }
  for (const net::Address& address : addresses) {
    error = ConnectTo(port, address, deadline, &s.Socket);
    if (error == 0 || error == net::ErrorTimedOut()) break;
  }
  if (error != 0) {
    std::string words =
        error == net::ErrorTimedOut()
            ? Printf("převodník %s:%u neodpověděl do %d ms", line->Host.c_str(),
                     unsigned{line->Port}, NetworkConnectTimeoutMs)
            : Printf("spojení s převodníkem %s:%u se nepodařilo: ", line->Host.c_str(),
                     unsigned{line->Port}) +
                  SystemErrorWords(error);
    return Failed(port, s, PORT_ERR_NOT_FOUND, error, std::move(words));
  }
  s.Connected = true;
  s.Owner = port;
  if (s.Telnet) {
    const std::string refusal = NegotiateOption(port, deadline);
    if (!refusal.empty()) {
      return Failed(port, s, PORT_ERR_NOT_FOUND, s.LastError != 0 ? s.LastError : 0, refusal);
    }
  }
  s.Failures = 0;
  s.Failure.clear();
  s.LastError = 0;
  return PORT_OK;
}

uint8_t ParityCode(uint8_t parity) {
  switch (parity) {
    case ODDPARITY:
      return rfc2217::kParityOdd;
    case EVENPARITY:
      return rfc2217::kParityEven;
    case MARKPARITY:
      return rfc2217::kParityMark;
    case SPACEPARITY:
      return rfc2217::kParitySpace;
    default:
      return rfc2217::kParityNone;
  }
}

int RefusalCode(const std::string& setting) {
  if (setting == "rychlost") return PORT_ERR_BAUD;
  if (setting == "parita") return PORT_ERR_PARITY;
  if (setting == "počet datových bitů") return PORT_ERR_DATA_BITS;
  if (setting == "počet stop bitů") return PORT_ERR_STOP_BITS;
  return PORT_ERR_GENERAL;
}

void QueueControl(CommPort* port, uint8_t value) {
  const rfc2217::Bytes request = rfc2217::Subnegotiation(rfc2217::kSetControl, {value});
  LineState& s = StateOf(port);
  s.Out.insert(s.Out.end(), request.begin(), request.end());
}

// A raw line cannot be set: the converter holds its settings. An RFC 2217 server is asked for
// the whole line format, and a value it answers otherwise is refused as a local port refuses it.
int SetParameters(CommPort* port, int baud, char parity, uint8_t data_bits, int stop_bits) {
  LineSettings& line = Block(port).Shared.Line;
  const int rc = StoreLineParameters(line, baud, parity, data_bits, stop_bits);
  if (rc < 0) {
    port->Status = rc;
    return rc;
  }
  LineState& s = StateOf(port);
  if (!s.Telnet || !s.Connected) return port->Status;
  const rfc2217::LineRequest request = {
      line.BaudRate, line.ByteSize, ParityCode(line.Parity),
      static_cast<uint8_t>(line.StopBits == TWOSTOPBITS ? 2 : rfc2217::kStopOne),
      rfc2217::kControlNoFlow};
  // Answers to an earlier request of this connection do not count; answers that came with the
  // option's agreement do (a server may send its settings unasked).
  if (s.SettingsAsked) s.Decoder.ForgetAnswers();
  s.SettingsAsked = true;
  const rfc2217::Bytes asked = rfc2217::SettingsRequest(request);
  s.Out.insert(s.Out.end(), asked.begin(), asked.end());
  if (s.Address.ControlLines) {
    QueueControl(port, line.fDtrControl != 0 ? rfc2217::kControlDtrOn : rfc2217::kControlDtrOff);
    QueueControl(port, line.fRtsControl != 0 ? rfc2217::kControlRtsOn : rfc2217::kControlRtsOff);
  }
  const uint32_t deadline = platform::TickMs() + kSettingsAnswerMs;
  WaitOnConnection(port, deadline, [&] {
    Pump(port);
    return !s.Connected || s.Decoder.Answers().Complete();
  });
  if (!s.Connected) return port->Status;
  if (!s.Decoder.Answers().Complete()) {
    return Failed(port, s, PORT_ERR_GENERAL, net::ErrorTimedOut(),
                  Printf("server neodpověděl na nastavení linky do %d ms", kSettingsAnswerMs));
  }
  if (const auto refused = rfc2217::FirstRefusal(request, s.Decoder.Answers())) {
    std::string words = "server odmítl nastavení: " + refused->Setting;
    if (refused->Setting == "parita") {
      words += Printf(" – požadováno %s, server odpověděl %s", ParityName(refused->Asked),
                      ParityName(refused->Answered));
    } else {
      words += Printf(" – požadováno %u, server odpověděl %u", refused->Asked, refused->Answered);
    }
    return Failed(port, s, RefusalCode(refused->Setting), 0, std::move(words));
  }
  return port->Status;
}

int ClosePort(CommPort* port) {
  LineState& s = StateOf(port);
  if (s.Owner == port) {
    if (s.Connected && s.Telnet && s.Address.ControlLines) {
      QueueControl(port, rfc2217::kControlDtrOff);
      QueueControl(port, rfc2217::kControlRtsOff);
      Flush(port);
    }
    Drop(s);
    s.Owner = nullptr;
  }
  ReleaseCommPort(port);
  return PORT_OK;
}

// Only the flow control the line uses (none) can be had.
int NoFlowControlOnly(CommPort* port, int on) {
  if (on == 0) return PORT_OK;
  port->Status = PORT_ERR_NOT_SUPPORTED;
  return PORT_ERR_NOT_SUPPORTED;
}

int SetControlLine(CommPort* port, uint8_t LineSettings::*member, uint8_t on_code,
                   uint8_t off_code, int on) {
  Block(port).Shared.Line.*member = on != 0 ? LINE_CONTROL_ENABLE : LINE_CONTROL_DISABLE;
  LineState& s = StateOf(port);
  if (s.Connected && s.Telnet && s.Address.ControlLines) {
    QueueControl(port, on != 0 ? on_code : off_code);
    Flush(port);  // the answer is not waited for: the frame's timing goes on
  }
  return PORT_OK;
}

int SetDtr(CommPort* port, int on) {
  return SetControlLine(port, &LineSettings::fDtrControl, rfc2217::kControlDtrOn,
                        rfc2217::kControlDtrOff, on);
}
int SetRts(CommPort* port, int on) {
  return SetControlLine(port, &LineSettings::fRtsControl, rfc2217::kControlRtsOn,
                        rfc2217::kControlRtsOff, on);
}

int RxCount(CommPort* port) {
  if (!Pump(port)) return PORT_ERR_NOT_FOUND;
  return Pending(StateOf(port));
}

int TxCount(CommPort* port) {
  LineState& s = StateOf(port);
  if (!s.Connected || !Flush(port)) return PORT_ERR_NOT_FOUND;
  return static_cast<int>(s.Out.size());
}

int RxFree(CommPort* port) {
  const int waiting = RxCount(port);
  return waiting < 0 ? waiting : Block(port).Shared.RxQueueSize - waiting;
}
int TxFree(CommPort* port) {
  const int waiting = TxCount(port);
  return waiting < 0 ? waiting : Block(port).Shared.TxQueueSize - waiting;
}

// Bytes handed to the network cannot be called back.
int ClearTx(CommPort*) {
  return PORT_OK;
}

int Read(CommPort* port, void* buffer, unsigned len) {
  port->Count = 0;
  if (!Pump(port)) return PORT_ERR_NOT_FOUND;
  LineState& s = StateOf(port);
  const auto n = std::min<std::size_t>(len, s.In.size() - s.InNext);
  if (n == 0) return PORT_ERR_RX_EMPTY;
  std::copy_n(s.In.begin() + static_cast<std::ptrdiff_t>(s.InNext), n,
              static_cast<uint8_t*>(buffer));
  s.InNext += n;
  port->Count = static_cast<uint32_t>(n);
  return PORT_OK;
}

int Write(CommPort* port, const void* data, unsigned len) {
  port->Count = 0;
  if (!Pump(port)) return PORT_ERR_NOT_FOUND;  // gone: no retries
  LineState& s = StateOf(port);
  const unsigned n = TransmitRoom(port, static_cast<int>(s.Out.size()), len);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (s.Telnet) {
    rfc2217::AppendEscaped(s.Out, bytes, n);
  } else {
    s.Out.insert(s.Out.end(), bytes, bytes + n);
  }
  s.BytesOut += n;
  port->Count = n;
  if (!Flush(port)) return PORT_ERR_NOT_FOUND;
  return WriteAnswer(port, len);
}

int ModemStatus(CommPort* port) {
  const LineState& s = StateOf(port);
  return s.Telnet ? s.Decoder.ModemState() & (MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON) : 0;
}

int LineStatus(CommPort* port) {
  return static_cast<int>(Block(port).Shared.LineErrors &
                          (CE_BREAK | CE_FRAME | CE_OVERRUN | CE_RXPARITY));
}

int ClearLineStatus(CommPort* port) {
  Block(port).Shared.LineErrors = 0;
  return PORT_OK;
}

int DumpState(CommPort* port, const LinePrinter& print) {
  const PortBlock& b = Block(port).Shared;
  LineState& s = StateOf(port);
  if (s.Connected) Pump(port);
  PortDumpFacts facts{};
  facts.PortTypeName = s.Telnet ? "RFC 2217" : "TCP";
  facts.Line = &b.Line;
  facts.RxWaiting = Pending(s);
  facts.RxFree = b.RxQueueSize - facts.RxWaiting;
  facts.TxWaiting = static_cast<int>(s.Out.size());
  facts.TxFree = b.TxQueueSize - facts.TxWaiting;
  facts.LineStatus = LineStatus(port);
  facts.LineErrors = b.LineErrors;
  facts.ModemStatus = ModemStatus(port);
  facts.UartWord = b.UartWord;
  PrintPortDump(facts, print);
  print(Printf("Network: %s  host: %s  port: %u  connected: %d  bytes in/out: %llu/%llu",
               s.Telnet ? "rfc2217" : "socket", s.Address.Host.c_str(), unsigned{s.Address.Port},
               s.Connected ? 1 : 0, static_cast<unsigned long long>(s.BytesIn),
               static_cast<unsigned long long>(s.BytesOut)));
  return PORT_OK;
}

void WaitForInput(CommPort* port, int timeout_ms) {
  LineState& s = StateOf(port);
  if (!s.Connected) {
    platform::WaitForEvents(timeout_ms);
    return;
  }
  if (Pending(s) > 0) return;
  if (platform::WaitForDescriptor(net::WaitDescriptor(s.Socket), platform::Readiness::Input,
                                  timeout_ms) == platform::WaitEnd::HungUp) {
    Pump(port);
  }
}

// The bytes still here have not reached the network; the converter's own queue is not known.
int TransmitterEmpty(CommPort* port) {
  LineState& s = StateOf(port);
  if (s.Connected) Flush(port);
  return s.Connected && !s.Out.empty() ? 0 : PORT_ERR_NOT_SUPPORTED;
}

constexpr CommPortOps kOperations = {
    .ReadChar = ReadCharThroughBuffer,
    .Reserved1 = nullptr,
    .WriteChar = WriteCharThroughBuffer,
    .ClosePort = ClosePort,
    .SetParameters = SetParameters,
    .UseXonXoff = NoFlowControlOnly,
    .UseRtsCts = NoFlowControlOnly,
    .UseDtrDsr = NoFlowControlOnly,
    .SetDtr = SetDtr,
    .SetRts = SetRts,
    .TxFree = TxFree,
    .TxCount = TxCount,
    .RxFree = RxFree,
    .RxCount = RxCount,
    .ClearTx = ClearTx,
    .WriteBuffer = Write,
    .ReadBuffer = Read,
    .DumpState = DumpState,
    .SendBreak = nullptr,  // a break cannot be sent over a raw line; not used by the program
    .ModemStatus = ModemStatus,
    .LineStatus = LineStatus,
    .ClearLineStatus = ClearLineStatus,
    .Reserved2 = nullptr,
    .ClearError = nullptr,
};

void InstallOperations(CommPort* port) {
  InstallDriverOperations(port, kOperations, {WaitForInput, WaitAMillisecond, TransmitterEmpty});
}

std::string LineName(int port_index) {
  const std::optional<NetworkLine> line = ResolveNetworkLine(port_index);
  return line ? line->Text : std::string();
}

}  // namespace

void SetNetworkLineResolver(NetworkLineResolver resolver) {
  line_resolver = std::move(resolver);
}

std::optional<NetworkLine> ResolveNetworkLine(int port_index) {
  if (!line_resolver) return std::nullopt;
  return line_resolver(port_index);
}

std::string NetworkLineFailure(int port_index) {
  if (port_index < 0 || port_index >= kLines || !ResolveNetworkLine(port_index)) return "";
  return lines[static_cast<std::size_t>(port_index)].Failure;
}

void AttemptNetworkLineNow(int port_index) {
  if (port_index < 0 || port_index >= kLines) return;
  LineState& s = lines[static_cast<std::size_t>(port_index)];
  if (s.Failures > 0) s.NextAttempt = platform::TickMs();  // the back-off still grows
}

std::string LineFailureWords(int port_index) {
  return NetworkLineFailure(port_index);
}

const PortDriver& NetworkPortDriver() {
  static const PortDriver driver = {
      .PortType = PORT_TYPE_NETWORK,
      .PlatformSize = sizeof(NetworkPort),
      .OpenDevice = OpenDevice,
      .SetParameters = SetParameters,
      .InstallOperations = InstallOperations,
      .DeviceName = LineName,
  };
  return driver;
}

const PortDriver& LineDriver(int port_index) {
  return ResolveNetworkLine(port_index) ? NetworkPortDriver() : PlatformPortDriver();
}
