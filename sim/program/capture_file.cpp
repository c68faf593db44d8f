/*
 * Formats each event once and sends the same line to the capture file, if open, and to standard
 * error, if asked.
 */
#include "program/capture_file.h"

namespace orvane_sim {

CaptureWriter::~CaptureWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool CaptureWriter::open(const std::string& path, const std::string& header) {
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) return false;
  std::fprintf(file_, "# %s\n", header.c_str());
  std::fflush(file_);
  return true;
}

void CaptureWriter::write(const LineEvent& event) {
  const std::string line = format_capture_line(event, origin_);
  // file_ stays null when open was not called or failed; write is still allowed then.
  if (file_ != nullptr) {
    std::fprintf(file_, "%s\n", line.c_str());
    std::fflush(file_);
  }
  if (to_stderr_) std::fprintf(stderr, "orvane-sim: %s\n", line.c_str());
}

}  // namespace orvane_sim
