/*
 * Appends through the platform's WriteSome until all bytes are taken, and passes disk steps to one
 * optional recorder under a mutex.
 */
#include "platform/durable_file.h"

#include <cerrno>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex recorder_mutex;
ScopedDiskStepRecorder::Recorder* recorder = nullptr;

}  // namespace

ScopedDiskStepRecorder::ScopedDiskStepRecorder(Recorder r) {
  std::lock_guard<std::mutex> lock(recorder_mutex);
  recorder = new Recorder(std::move(r));
}

ScopedDiskStepRecorder::~ScopedDiskStepRecorder() {
  std::lock_guard<std::mutex> lock(recorder_mutex);
  delete recorder;
  recorder = nullptr;
}

AppendingFile::~AppendingFile() {
  Close();
}

bool AppendingFile::Append(std::string_view bytes) {
  if (!IsOpen()) {
    errno = EBADF;
    return false;
  }
  while (!bytes.empty()) {
    const long n = WriteSome(bytes);
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    // After a short write, say 3 of 10 bytes, the loop goes on with the other 7.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void NoteDiskStep(DiskStep step, const std::string& path) {
  std::lock_guard<std::mutex> lock(recorder_mutex);
  // The recorder runs with the mutex held, so it must not note a step itself.
  if (recorder != nullptr) (*recorder)(step, path);
}

}  // namespace platform
