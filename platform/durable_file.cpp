#include "platform/durable_file.h"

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

void NoteDiskStep(DiskStep step, const std::string& path) {
  std::lock_guard<std::mutex> lock(recorder_mutex);
  if (recorder != nullptr) (*recorder)(step, path);
}

}  // namespace platform
