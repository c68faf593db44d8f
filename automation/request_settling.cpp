/*
 * Each regular look lets a known writers' answer decide at once and forgets the look before; only
 * an unknown answer compares this look's facts with the remembered ones. A notice is judged
 * without touching that memory.
 */
#include "automation/request_settling.h"

#include <utility>

RequestSettling::RequestSettling(WritersOf writers) : writers_(std::move(writers)) {}

bool RequestSettling::Ready(const std::string& path) {
  const std::optional<platform::FileFacts> now = platform::LookAtFile(path);
  if (!now || now->kind == platform::FileKind::Folder) {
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
  // Any change restarts the comparison: with the other facts equal, sizes of 10, 20 and 20 at
  // three looks make the file ready at the third.
  if (seen_ && *now == facts_) {
    seen_ = false;
    return true;
  }
  facts_ = *now;
  seen_ = true;
  return false;
}

bool RequestSettling::ReadyOnNotice(const std::string& path, platform::Arrival how) const {
  const std::optional<platform::FileFacts> now = platform::LookAtFile(path);
  if (!now || now->kind == platform::FileKind::Folder) return false;
  switch (writers_(path)) {
    case platform::Writers::None:
      return true;
    case platform::Writers::Some:
      return false;
    case platform::Writers::Unknown:
      break;
  }
  return how != platform::Arrival::Unnamed;
}
