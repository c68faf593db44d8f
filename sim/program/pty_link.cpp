#include "program/pty_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvane_sim {

namespace {

std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Replaces a symbolic link atomically (new link, then rename over). Any other kind of file at
// the path stays untouched: it may be a real device or someone's data.
bool place_link(const std::string& path, const std::string& target, std::string& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    error = path + " exists and is not a symbolic link";
    return false;
  }
  const std::string temporary = path + ".orvane-sim." + std::to_string(getpid());
  unlink(temporary.c_str());
  if (symlink(target.c_str(), temporary.c_str()) != 0) {
    error = errno_text(("symlink " + temporary).c_str());
    return false;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno_text(("rename to " + path).c_str());
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

struct Rate {
  speed_t code;
  std::uint32_t baud;
};
constexpr Rate kRates[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
                           {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};

bool make_raw(int fd, std::uint32_t baud, std::string& error) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    error = errno_text("tcgetattr");
    return false;
  }
  cfmakeraw(&tio);
  // The line's own rate, so that a client that sets none matches it.
  for (const Rate& rate : kRates) {
    if (rate.baud == baud) cfsetspeed(&tio, rate.code);
  }
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    error = errno_text("tcsetattr");
    return false;
  }
  return true;
}

}  // namespace

std::optional<PtyLink> PtyLink::create(const std::string& link_path, std::uint32_t baud,
                                       std::string& error) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0) {
    error = errno_text("posix_openpt");
    return std::nullopt;
  }
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    error = errno_text("pty set-up");
    close(master);
    return std::nullopt;
  }
  // Ours is the first open of the slave: a client's TIOCEXCL later cannot lock us out.
  const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) {
    error = errno_text(name);
    close(master);
    return std::nullopt;
  }
  // Raw before anyone else opens it: no echo or newline mapping may touch a byte.
  if (!make_raw(slave, baud, error) || !place_link(link_path, name, error)) {
    close(slave);
    close(master);
    return std::nullopt;
  }
  return PtyLink(master, slave, name, link_path);
}

PtyLink::PtyLink(PtyLink&& other) noexcept
    : master_fd_(other.master_fd_),
      slave_fd_(other.slave_fd_),
      device_(std::move(other.device_)),
      link_path_(std::move(other.link_path_)) {
  other.master_fd_ = -1;
  other.slave_fd_ = -1;
  other.link_path_.clear();
}

PtyLink::~PtyLink() {
  if (!link_path_.empty()) {
    // Only our own link goes: another run may have taken the path over meanwhile.
    std::vector<char> target(4096);
    const ssize_t n = readlink(link_path_.c_str(), target.data(), target.size() - 1);
    if (n > 0 && std::string(target.data(), static_cast<std::size_t>(n)) == device_) {
      unlink(link_path_.c_str());
    }
  }
  if (slave_fd_ >= 0) close(slave_fd_);
  if (master_fd_ >= 0) close(master_fd_);
}

std::uint32_t PtyLink::client_baud() const {
  termios tio{};
  if (slave_fd_ < 0 || tcgetattr(slave_fd_, &tio) != 0) return 0;
  const speed_t code = cfgetospeed(&tio);
  for (const Rate& rate : kRates) {
    if (rate.code == code) return rate.baud;
  }
  return 0;
}

void PtyLink::discard_unread_output() const {
  if (slave_fd_ >= 0) tcflush(slave_fd_, TCIFLUSH);
}

}  // namespace orvane_sim
