// The Telnet COM Port Control exchange (RFC 2217) of a line reached over the network: the bytes
// Kalmira sends to open the option and set the line, and a decoder of what the server sends
// back, which separates the line's bytes from the Telnet commands. No socket here: the network
// driver moves the bytes.
//
// Telnet's 0xFF (IAC) starts a command, so a 0xFF of a frame travels doubled both ways, also
// inside the sub-negotiations (a baud rate may hold one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rfc2217 {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kOptionBinary = 0;
constexpr uint8_t kOptionComPort = 44;

// Commands of the COM port option, client to server; the server answers each with the same
// number + 100 and the value it has set.
enum Command : uint8_t {
  kSetBaudRate = 1,
  kSetDataSize = 2,
  kSetParity = 3,
  kSetStopSize = 4,
  kSetControl = 5,
  kNotifyLineState = 6,
  kNotifyModemState = 7,
};
constexpr uint8_t kServerAnswer = 100;

// Values of SET-PARITY, SET-STOPSIZE and SET-CONTROL.
constexpr uint8_t kParityNone = 1;
constexpr uint8_t kParityOdd = 2;
constexpr uint8_t kParityEven = 3;
constexpr uint8_t kParityMark = 4;
constexpr uint8_t kParitySpace = 5;
constexpr uint8_t kStopOne = 1;
constexpr uint8_t kControlNoFlow = 1;
constexpr uint8_t kControlDtrOn = 8;
constexpr uint8_t kControlDtrOff = 9;
constexpr uint8_t kControlRtsOn = 11;
constexpr uint8_t kControlRtsOff = 12;

// What the client asks to open: WILL COM-PORT-OPTION, DO BINARY, WILL BINARY.
Bytes Greeting();

// The line's bytes as they travel: every 0xFF doubled.
void AppendEscaped(Bytes& out, const uint8_t* data, std::size_t len);

// One sub-negotiation of the COM port option with its value (0xFF doubled).
Bytes Subnegotiation(uint8_t command, const Bytes& value);

// The settings Kalmira asks of the server, and the sub-negotiations that ask for them.
struct LineRequest {
  uint32_t Baud;
  uint8_t DataSize;  // 8
  uint8_t Parity;    // kParityNone or kParityMark
  uint8_t StopSize;  // kStopOne
  uint8_t Control;   // kControlNoFlow
};
Bytes SettingsRequest(const LineRequest& request);

// The value the server answered for each setting asked.
struct LineAnswers {
  std::optional<uint32_t> Baud;
  std::optional<uint8_t> DataSize;
  std::optional<uint8_t> Parity;
  std::optional<uint8_t> StopSize;
  std::optional<uint8_t> Control;
  bool Complete() const { return Baud && DataSize && Parity && StopSize && Control; }
};

// A setting the server answered with another value than asked: which (in the operator's Czech,
// "parita"), the value asked and the one answered, as the option numbers them.
struct RefusedSetting {
  std::string Setting;
  uint32_t Asked;
  uint32_t Answered;
};
std::optional<RefusedSetting> FirstRefusal(const LineRequest& request, const LineAnswers& answers);

// Decodes what the server sends: the line's bytes go to `data`; what the Telnet exchange owes
// the server (refusals of options it offers that Kalmira does not use) goes to `reply`.
class Decoder {
 public:
  void Feed(const uint8_t* bytes, std::size_t len, Bytes& data, Bytes& reply);

  // The server has agreed to the COM port option (DO), or refused it (DONT).
  bool ComPortAgreed() const { return com_port_agreed_; }
  bool ComPortRefused() const { return com_port_refused_; }
  // BINARY agreed both ways: the server sends binary (WILL) and takes binary (DO).
  bool BinaryAgreed() const { return binary_in_ && binary_out_; }
  bool BinaryRefused() const { return binary_refused_; }
  const LineAnswers& Answers() const { return answers_; }
  // Before the settings are asked again: only the answers to that request count.
  void ForgetAnswers() { answers_ = LineAnswers{}; }
  // The modem lines the server last notified (CTS 0x10, DSR 0x20, RI 0x40, CD 0x80).
  uint8_t ModemState() const { return modem_state_; }

 private:
  enum class State { Data, Iac, Option, Sb, SbIac };
  void Negotiate(uint8_t verb, uint8_t option, Bytes& reply);
  void EndSubnegotiation();

  State state_ = State::Data;
  uint8_t verb_ = 0;
  Bytes sb_;
  bool com_port_agreed_ = false;
  bool com_port_refused_ = false;
  bool binary_in_ = false;
  bool binary_out_ = false;
  bool binary_refused_ = false;
  LineAnswers answers_;
  uint8_t modem_state_ = 0;
  // Options of the server already refused once: a refusal is not repeated (no loops).
  std::vector<uint16_t> refused_;
};

}  // namespace rfc2217
