#include "automation/request_notices.h"

#include <cstdio>

#include "config/texts.h"
#include "platform/clock.h"
#include "platform/event_wait.h"
#include "platform/file_names.h"
#include "platform/folder_notices.h"
#include "status/status_files.h"

namespace {

class SystemNotices final : public RequestNotices {
 public:
  explicit SystemNotices(const std::string& request_path) {
    const size_t slash = request_path.find_last_of("/\\");
    folder_ = slash == std::string::npos ? std::string() : request_path.substr(0, slash);
    name_ = slash == std::string::npos ? request_path : request_path.substr(slash + 1);
    Renew();
  }

  bool Wait(uint32_t ms) override {
    const uint32_t start = platform::TickMs();
    for (;;) {
      const int32_t left = static_cast<int32_t>(ms) - platform::TickDiff(platform::TickMs(), start);
      if (left <= 0) return false;
      if (!notices_.Watching()) {
        platform::SleepMs(static_cast<uint32_t>(left));
        return false;
      }
      switch (platform::WaitForDescriptor(notices_.WaitDescriptor(), platform::Readiness::Input,
                                          left)) {
        case platform::WaitEnd::Ready:
          if (notices_.Take()) return true;
          break;  // notices of other files (the program's own output among them): wait on
        case platform::WaitEnd::HungUp:
          // A descriptor that reports an error would end every wait at once: given up, the
          // looks go on alone until the next of them watches again.
          notices_.Close();
          break;
        case platform::WaitEnd::TimedOut:
          return false;
        case platform::WaitEnd::Events:
          break;  // interrupted
      }
    }
  }

  platform::Arrival LastArrival() const override { return notices_.LastArrival(); }

  void Renew() override {
    if (notices_.Watching()) return;
    if (notices_.Watch(folder_, name_) || said_) return;
    // Said once for the whole run: a folder that keeps vanishing must not fill the log.
    said_ = true;
    char line[512];
    std::snprintf(line, sizeof line, CzechText(TextId::RequestWatchUnavailable).c_str(),
                  platform::TextFromPath(folder_.empty() ? "." : folder_).c_str(),
                  notices_.Failure().c_str());
    WriteErrorLog(line);
  }

 private:
  platform::FolderNotices notices_;
  std::string folder_;
  std::string name_;
  bool said_ = false;
};

}  // namespace

std::unique_ptr<RequestNotices> SystemRequestNotices(const std::string& request_path) {
  return std::make_unique<SystemNotices>(request_path);
}
