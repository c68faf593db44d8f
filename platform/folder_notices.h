// The system's notices that a file of one name has arrived in a folder: renamed into it, or
// closed after writing (Linux: inotify; Windows: a change notification on the folder, which
// names no file, so every change there counts). They only cut a wait short; whoever waits still
// looks at the file itself, and where the system gives no notices (a network share, a folder
// replaced under the watch, a queue that overflowed) the caller's regular looks find the file.
#pragma once

#include <string>

#include "platform/event_wait.h"

namespace platform {

// How the file arrived, as far as the notices tell.
enum class Arrival {
  Unnamed,             // a change the system does not name (Windows), or notices lost
  MovedIn,             // renamed into the folder: written whole under another name
  ClosedAfterWriting,  // written in place, and its writer has closed it
};

class FolderNotices {
 public:
  FolderNotices() = default;
  ~FolderNotices();
  FolderNotices(const FolderNotices&) = delete;
  FolderNotices& operator=(const FolderNotices&) = delete;

  // Watches `folder` for the file `name` (replacing a watch already set). False, with the
  // system's reason in Failure(), when the system gives no watch.
  bool Watch(const std::string& folder, const std::string& name);
  bool Watching() const { return descriptor_ >= 0; }
  const std::string& Failure() const { return failure_; }

  // Becomes ready (readable; a signalled handle on Windows) when notices are queued: for the
  // event wait. Negative while nothing is watched.
  Descriptor WaitDescriptor() const { return descriptor_; }

  // Takes the queued notices without waiting: true when one may concern the file (its name, a
  // queue that overflowed, a change the system does not name). A watch the system has dropped
  // (the folder deleted or moved away) ends here: Watching() is false afterwards.
  bool Take();
  // How the file arrived, by the notices that made Take() answer true last.
  Arrival LastArrival() const { return arrival_; }

  // Ends the watch.
  void Close();

 private:
  Descriptor descriptor_ = -1;
  std::string name_;
  std::string failure_;
  Arrival arrival_ = Arrival::Unnamed;
};

}  // namespace platform
