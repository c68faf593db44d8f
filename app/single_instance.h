// One Kalmira at a time per user: a lock file named "Kalmiraprogram" in $XDG_RUNTIME_DIR (else
// the temp folder, with the user id in its name), held with flock for the life of the process,
// so a crashed instance never blocks the next.
#pragma once

#include <string>

class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another instance holds the lock.
  bool Acquired() const { return fd_ >= 0; }
  static std::string LockPath();

 private:
  int fd_ = -1;
};
