#pragma once

#include <cstdio>
#include <string>

#include "core/line_event.h"

namespace orvane_sim {

// Where the received frames are written: the capture file and/or standard error. Each line is
// flushed at once so that a test or a person watching sees the frame as it happens.
class CaptureWriter {
 public:
  CaptureWriter(SimTime origin, bool to_stderr) : origin_(origin), to_stderr_(to_stderr) {}
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;
  ~CaptureWriter();

  // Opens (truncates) the capture file and writes its header; false with errno on failure.
  bool open(const std::string& path, const std::string& header);
  void write(const LineEvent& event);

 private:
  SimTime origin_;
  bool to_stderr_;
  std::FILE* file_ = nullptr;
};

}  // namespace orvane_sim
