/*
 * Turns the fate of received data into its capture word and builds the text line for one event.
 */
#include "core/line_event.h"

#include <cstdio>

namespace orvane_sim {

std::string_view fate_name(FrameFate fate) {
  switch (fate) {
    case FrameFate::acknowledged:
      return "ack";
    case FrameFate::refused:
      return "refused";
    case FrameFate::nak_injected:
      return "nak-injected";
    case FrameFate::ignored_injected:
      return "ignored-injected";
    case FrameFate::silenced:
      return "silenced";
    case FrameFate::other_address:
      return "other-address";
    case FrameFate::bad_checksum:
      return "bad-checksum";
    case FrameFate::bad_length:
      return "bad-length";
    case FrameFate::incomplete:
      return "incomplete";
    case FrameFate::wrong_baud:
      return "wrong-baud";
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return "?";
}

std::string format_capture_line(const LineEvent& event, SimTime origin) {
  const long long micros =
      std::chrono::duration_cast<std::chrono::microseconds>(event.at - origin).count();
  char head[64];
  // The fraction is padded to six digits: 1004321 microseconds after the origin gives "1.004321",
  // which without padding would read "1.4321".
  std::snprintf(head, sizeof head, "%lld.%06lld ", micros / 1000000, micros % 1000000);
  std::string line = head;
  line += fate_name(event.fate);
  if (event.frame_number != 0) line += " #" + std::to_string(event.frame_number);
  for (std::uint8_t b : event.bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", b);
    line += hex;
  }
  if (!event.note.empty() || event.upload_bytes) {
    line += " --";
    if (!event.note.empty()) line += " " + event.note;
    // Tests whether a count is set, not its value, so an empty upload still shows as "upload 0
    // bytes".
    if (event.upload_bytes) {
      line += (event.note.empty() ? " " : "; ") + std::string("upload ") +
              std::to_string(*event.upload_bytes) + " bytes";
    }
  }
  return line;
}

}  // namespace orvane_sim
