/*
 * Builds the Telnet requests that open the COM port option and set the line, and decodes the
 * server's stream with a state machine. Feed passes line bytes on, hands option verbs to Negotiate
 * and completed sub-negotiations to EndSubnegotiation, which stores the server's answers.
 * FirstRefusal then compares those answers with the request. The decoder keeps its state between
 * calls, so one instance must see the bytes of a connection in order.
 */
#include "serial/rfc2217.h"

#include <algorithm>

namespace rfc2217 {

// Negotiate sends no reply for these two options: what the server says about them is taken as the
// answer to this greeting.
Bytes Greeting() {
  return {kIac, kWill, kOptionComPort, kIac, kDo, kOptionBinary, kIac, kWill, kOptionBinary};
}

void AppendEscaped(Bytes& out, const uint8_t* data, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) {
    out.push_back(data[i]);
    // For example, 41 FF 42 travels as 41 FF FF 42.
    if (data[i] == kIac) out.push_back(kIac);
  }
}

Bytes Subnegotiation(uint8_t command, const Bytes& value) {
  Bytes out = {kIac, kSb, kOptionComPort, command};
  // Only the value is escaped; the framing bytes around it must stay single to be read as
  // commands.
  AppendEscaped(out, value.data(), value.size());
  out.push_back(kIac);
  out.push_back(kSe);
  return out;
}

Bytes SettingsRequest(const LineRequest& request) {
  const uint32_t b = request.Baud;
  Bytes out;
  auto add = [&out](const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); };
  // The rate goes out as four bytes, highest first: 19200 is 0x4B00 and travels as 00 00 4B 00.
  add(Subnegotiation(kSetBaudRate, {static_cast<uint8_t>(b >> 24), static_cast<uint8_t>(b >> 16),
                                    static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b)}));
  add(Subnegotiation(kSetDataSize, {request.DataSize}));
  add(Subnegotiation(kSetParity, {request.Parity}));
  add(Subnegotiation(kSetStopSize, {request.StopSize}));
  add(Subnegotiation(kSetControl, {request.Control}));
  return out;
}

// A setting without an answer is not a refusal, so an empty result means full acceptance only when
// LineAnswers::Complete() holds as well.
std::optional<RefusedSetting> FirstRefusal(const LineRequest& request, const LineAnswers& answers) {
  if (answers.Baud && *answers.Baud != request.Baud) {
    return RefusedSetting{"rychlost", request.Baud, *answers.Baud};
  }
  if (answers.DataSize && *answers.DataSize != request.DataSize) {
    return RefusedSetting{"počet datových bitů", request.DataSize, *answers.DataSize};
  }
  if (answers.Parity && *answers.Parity != request.Parity) {
    return RefusedSetting{"parita", request.Parity, *answers.Parity};
  }
  if (answers.StopSize && *answers.StopSize != request.StopSize) {
    return RefusedSetting{"počet stop bitů", request.StopSize, *answers.StopSize};
  }
  if (answers.Control && *answers.Control != request.Control) {
    return RefusedSetting{"řízení toku", request.Control, *answers.Control};
  }
  return std::nullopt;
}

// Appends to data and reply without clearing them. A command may be split between calls: an FF
// that ends one chunk and an FF that starts the next give one FF of data.
void Decoder::Feed(const uint8_t* bytes, std::size_t len, Bytes& data, Bytes& reply) {
  for (std::size_t i = 0; i < len; ++i) {
    const uint8_t c = bytes[i];
    switch (state_) {
      case State::Data:
        if (c == kIac) {
          state_ = State::Iac;
        } else {
          data.push_back(c);
        }
        break;
      case State::Iac:
        if (c == kIac) {
          data.push_back(kIac);
          state_ = State::Data;
        } else if (c == kWill || c == kWont || c == kDo || c == kDont) {
          verb_ = c;
          state_ = State::Option;
        } else if (c == kSb) {
          sb_.clear();
          state_ = State::Sb;
        } else {
          state_ = State::Data;  // NOP, data mark, go ahead...: nothing for the line
        }
        break;
      case State::Option:
        Negotiate(verb_, c, reply);
        state_ = State::Data;
        break;
      case State::Sb:
        if (c == kIac) {
          state_ = State::SbIac;
        } else {
          sb_.push_back(c);
        }
        break;
      case State::SbIac:
        if (c == kIac) {
          sb_.push_back(kIac);
          state_ = State::Sb;
        } else if (c == kSe) {
          EndSubnegotiation();
          state_ = State::Data;
        } else {
          // A command inside a sub-negotiation that was never closed: the sub-negotiation is
          // dropped and the command read as such.
          state_ = State::Iac;
          // The byte is read again in the Iac state. With i at 0 the unsigned index wraps round,
          // and the loop's increment brings it back to 0.
          --i;
        }
        break;
    }
  }
}

void Decoder::Negotiate(uint8_t verb, uint8_t option, Bytes& reply) {
  if (option == kOptionComPort) {
    // The flags are only ever set, so a later DONT leaves an earlier agreement standing beside the
    // refusal.
    if (verb == kDo) com_port_agreed_ = true;
    if (verb == kDont) com_port_refused_ = true;
    return;
  }
  if (option == kOptionBinary) {
    if (verb == kWill) binary_in_ = true;
    if (verb == kDo) binary_out_ = true;
    if (verb == kWont || verb == kDont) binary_refused_ = true;
    return;
  }
  // Anything else the server offers or asks for is declined, once.
  if (verb != kWill && verb != kDo) return;
  // The verb is the high byte, so WILL and DO of one option are declined separately: for option 1
  // the keys are 0xFB01 and 0xFD01.
  const uint16_t key = static_cast<uint16_t>(verb << 8 | option);
  if (std::find(refused_.begin(), refused_.end(), key) != refused_.end()) return;
  refused_.push_back(key);
  // An offer (WILL) is declined with DONT, a request (DO) with WONT.
  reply.insert(reply.end(), {kIac, verb == kWill ? kDont : kWont, option});
}

void Decoder::EndSubnegotiation() {
  // The buffer holds the option, the command and then the value, already without doubled FFs;
  // other options and empty values are ignored.
  if (sb_.size() < 2 || sb_[0] != kOptionComPort) return;
  const uint8_t command = sb_[1];
  const std::size_t size = sb_.size() - 2;
  if (size == 0) return;
  const uint8_t* value = sb_.data() + 2;
  switch (command) {
    case kServerAnswer + kSetBaudRate:
      // An answer of another length is passed over, which leaves the rate unanswered and
      // Complete() false.
      if (size == 4) {
        answers_.Baud = uint32_t{value[0]} << 24 | uint32_t{value[1]} << 16 |
                        uint32_t{value[2]} << 8 | value[3];
      }
      break;
    case kServerAnswer + kSetDataSize:
      answers_.DataSize = value[0];
      break;
    case kServerAnswer + kSetParity:
      answers_.Parity = value[0];
      break;
    case kServerAnswer + kSetStopSize:
      answers_.StopSize = value[0];
      break;
    case kServerAnswer + kSetControl:
      // Only the answer to the flow control asked counts; DTR and RTS answers come later.
      if (!answers_.Control) answers_.Control = value[0];
      break;
    case kServerAnswer + kNotifyModemState:
      // Each notification replaces the one before, so only the latest modem state is kept.
      modem_state_ = value[0];
      break;
    default:
      break;
  }
}

}  // namespace rfc2217
