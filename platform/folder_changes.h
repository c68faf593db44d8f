// The system's notice of names arriving in and leaving one folder, and of files in it written
// in place (inotify on Linux, ReadDirectoryChangesW on Windows), for a program that waits on
// another program's files without looking again and again. Not the folders below it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class FolderChanges {
 public:
  enum class Kind {
    Arrived,  // renamed into the folder, or created
    Left,     // renamed away
    Deleted,
    Written,  // written in place and closed: whole now, one notice a write (Linux)
    // Written in place, not known to be whole yet (Windows, which tells of no close): one write
    // may give several (the truncation, the data, the time stamp), several writes may be told
    // as one, and the system may tell it only once the data is on the disk. A reason to look
    // at the file again, never a count of writes.
    Modified,
    Lost,     // the system's queue ran over, or the watch cannot go on: changes were missed
  };
  struct Change {
    Kind kind;
    std::string name;  // the file's own name (empty for Lost)
  };

  // Watching starts here: a change made after the constructor returns is never missed.
  explicit FolderChanges(const std::string& folder);
  ~FolderChanges();
  FolderChanges(const FolderChanges&) = delete;
  FolderChanges& operator=(const FolderChanges&) = delete;

  // False when the folder cannot be watched; errno (Linux) or the system's error code
  // (Windows) is then in Error().
  bool Watching() const;
  int Error() const;

  // The changes seen so far, in their order; waits up to `timeout_ms` for the first when there
  // is none yet (empty on time-out).
  std::vector<Change> Wait(uint32_t timeout_ms);

 private:
  struct System;
  std::unique_ptr<System> system_;
};

}  // namespace platform
