/*
 * Plays the service manager on a local datagram socket and checks that a notification arrives
 * there byte for byte. The socket's name travels through the NOTIFY_SOCKET environment variable,
 * which lives as long as the ManagerSocket, so only one may exist at a time.
 */
#include "platform/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testing/temp_folder.h"

namespace {

// The service manager's end: a datagram socket at `name` (a path, or "@..." abstract).
class ManagerSocket {
 public:
  explicit ManagerSocket(const std::string& name) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') address.sun_path[0] = '\0';
    // The length ends with the name's last byte. In an abstract name every counted byte is
    // significant, so the zeros left in sun_path would make it another name.
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
    setenv("NOTIFY_SOCKET", name.c_str(), 1);
  }
  ~ManagerSocket() {
    unsetenv("NOTIFY_SOCKET");
    close(fd_);
  }
  bool Bound() const { return bound_; }
  std::string Received() const {
    char buffer[512];
    // Without blocking, a notification that was never sent fails the comparison with "(nothing)"
    // instead of hanging the test.
    const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "(nothing)";
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

TEST(ServiceNotifyTest, ReachesThePathOrAbstractSocketOfNotifySocket) {
  platform_testing::TempFolder folder;
  {
    ManagerSocket manager(folder.File("notify"));
    ASSERT_TRUE(manager.Bound());
    EXPECT_TRUE(platform::NotifyServiceManager("READY=1\nSTATUS=T1 SLAVE"));
    EXPECT_EQ(manager.Received(), "READY=1\nSTATUS=T1 SLAVE");
  }
  {
    // An abstract name belongs to no folder, so the process id keeps runs side by side apart.
    ManagerSocket manager("@kalmira-test-notify-" + std::to_string(getpid()));
    ASSERT_TRUE(manager.Bound());
    EXPECT_TRUE(platform::NotifyServiceManager("WATCHDOG=1"));
    EXPECT_EQ(manager.Received(), "WATCHDOG=1");
  }
  // Not a service: nothing to tell, and nothing fails.
  EXPECT_FALSE(platform::NotifyServiceManager("READY=1"));
}

}  // namespace
