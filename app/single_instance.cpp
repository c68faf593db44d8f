#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

std::string SingleInstance::LockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') return std::string(runtime) + "/Kalmiraprogram";
  const char* temp = std::getenv("TMPDIR");
  const std::string folder = temp != nullptr && temp[0] != '\0' ? temp : "/tmp";
  return folder + "/Kalmiraprogram-" + std::to_string(getuid());
}

SingleInstance::SingleInstance() {
  fd_ = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) close(fd_);
}
