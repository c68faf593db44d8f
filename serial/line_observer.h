// The one place where the line can be watched: every byte the program hands to a line or takes
// from it, the line direction, opens, closes and lost devices, as TSer_Port sees them whatever
// driver is behind the port. A trace or a probe installs an observer; with none installed each
// point costs one look at a null pointer.
#pragma once

#include <cstdint>

enum class LineEventKind {
  Opened,      // the port opened; Baud set
  OpenFailed,  // SystemError set
  Closed,
  Lost,       // the device went away; SystemError set when known
  Reopened,   // a lost device is back
  Sent,       // Bytes handed to the transmitter
  Received,   // Bytes taken from the line
  Dropped,    // Bytes discarded unread by a flush (they came from the line all the same)
  RtsOn,      // the line turned to transmit
  RtsOff,     // the line turned back to receive
};

struct LineEvent {
  LineEventKind Kind;
  int32_t PortIndex;  // 0 for COM1
  uint64_t Counter;   // the high-resolution counter at the event (platform/clock.h)
  const uint8_t* Bytes = nullptr;
  uint32_t Length = 0;
  int32_t Baud = 0;
  int32_t SystemError = 0;
};

class LineObserver {
 public:
  virtual ~LineObserver() = default;
  // Called on the thread that moves the line's bytes, in the order things happened there.
  virtual void OnLineEvent(const LineEvent& event) = 0;
};

namespace line_observer_detail {
extern LineObserver* installed;
}

// The observer now installed, or null.
inline LineObserver* CurrentLineObserver() {
  return line_observer_detail::installed;
}

// Installs one (nullptr: none); returns the one it replaces. Install before the line thread
// starts, or from it.
LineObserver* ObserveLines(LineObserver* observer);
