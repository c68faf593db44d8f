// Linux: one inotify instance per watch, on the folder itself. IN_MOVED_TO is a file renamed
// in (the handing-over the other application is told to use), IN_CLOSE_WRITE a file written
// in place and closed. The folder's own removal or move ends the watch: a new folder under the
// same path is a new watch.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folder_notices.h"

namespace platform {

FolderNotices::~FolderNotices() {
  Close();
}

void FolderNotices::Close() {
  if (descriptor_ >= 0) close(static_cast<int>(descriptor_));
  descriptor_ = -1;
}

bool FolderNotices::Watch(const std::string& folder, const std::string& name) {
  Close();
  name_ = name;
  failure_.clear();
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    failure_ = std::strerror(errno);
    return false;
  }
  const uint32_t mask = IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (inotify_add_watch(fd, folder.empty() ? "." : folder.c_str(), mask) < 0) {
    failure_ = std::strerror(errno);
    close(fd);
    return false;
  }
  descriptor_ = fd;
  return true;
}

bool FolderNotices::Take() {
  if (descriptor_ < 0) return false;
  bool concerns = false;
  bool dropped = false;
  bool named = false;
  Arrival arrival = Arrival::Unnamed;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(static_cast<int>(descriptor_), buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* event_name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0) concerns = true;
      if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) dropped = true;
      if ((event.mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) != 0 && event.len > 0 &&
          name_ == event_name) {
        concerns = true;
        named = true;
        arrival = (event.mask & IN_MOVED_TO) != 0 ? Arrival::MovedIn : Arrival::ClosedAfterWriting;
      }
    }
  }
  if (dropped) {
    // What the folder's path names now is looked at by the caller's next look.
    Close();
    concerns = true;
  }
  if (concerns) arrival_ = named ? arrival : Arrival::Unnamed;
  return concerns;
}

}  // namespace platform
