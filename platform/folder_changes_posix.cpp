/*
 * Turns inotify events for one folder into a list of changes. The constructor sets the watch, so
 * the kernel queues events between calls of Wait, which polls for the first and then drains the
 * queue in order. A descriptor of -1 is the one sign that nothing is watched, and Wait then
 * returns at once.
 */
#include "platform/folder_changes.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

struct FolderChanges::System {
  int fd = -1;
  int error = 0;
};

FolderChanges::FolderChanges(const std::string& folder) : system_(std::make_unique<System>()) {
  system_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (system_->fd < 0) {
    system_->error = errno;
    return;
  }
  // IN_ONLYDIR: a file given in error is not watched as if it were the folder.
  if (inotify_add_watch(system_->fd, folder.c_str(),
                        IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CLOSE_WRITE |
                            IN_ONLYDIR) < 0) {
    // Taken before close, which may change errno.
    system_->error = errno;
    close(system_->fd);
    system_->fd = -1;
  }
}

FolderChanges::~FolderChanges() {
  if (system_->fd >= 0) close(system_->fd);
}

bool FolderChanges::Watching() const {
  return system_->fd >= 0;
}

int FolderChanges::Error() const {
  return system_->error;
}

std::vector<FolderChanges::Change> FolderChanges::Wait(uint32_t timeout_ms) {
  std::vector<Change> changes;
  if (system_->fd < 0) return changes;
  pollfd entry{system_->fd, POLLIN, 0};
  const int ready = poll(&entry, 1, static_cast<int>(timeout_ms));
  if (ready <= 0) return changes;  // the time-out, or a signal: the caller looks at its clock
  // Aligned because the events are read in place through a cast pointer.
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = read(system_->fd, buffer, sizeof buffer);
    // The descriptor does not block: an empty queue ends the loop with EAGAIN.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // len counts the name's padding too: a 16-byte header with len 16 moves on by 32.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const std::string name = event->len > 0 ? std::string(event->name) : std::string();
      if (event->mask & IN_Q_OVERFLOW) {
        changes.push_back({Kind::Lost, ""});
      } else if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
        // A new file gives Arrived while perhaps still empty; Written follows once its writer
        // closes it.
        changes.push_back({Kind::Arrived, name});
      } else if (event->mask & IN_MOVED_FROM) {
        changes.push_back({Kind::Left, name});
      } else if (event->mask & IN_DELETE) {
        changes.push_back({Kind::Deleted, name});
      } else if (event->mask & IN_CLOSE_WRITE) {
        changes.push_back({Kind::Written, name});
      }
    }
  }
  return changes;
}

}  // namespace platform
