#include "automation/request_settling.h"

#include <sys/stat.h>

#include <utility>

RequestSettling::RequestSettling(WritersOf writers) : writers_(std::move(writers)) {}

bool RequestSettling::Ready(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    seen_ = false;
    return false;
  }
  switch (writers_(path)) {
    case platform::Writers::None:
      seen_ = false;
      return true;
    case platform::Writers::Some:
      seen_ = false;
      return false;
    case platform::Writers::Unknown:
      break;
  }
  const Facts now{st.st_dev, st.st_ino, st.st_size,
                  static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  if (seen_ && now == facts_) {
    seen_ = false;
    return true;
  }
  facts_ = now;
  seen_ = true;
  return false;
}
