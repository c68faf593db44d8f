#include "app/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

namespace {

// Each test its own name, so that a Kalmira running on the machine is not in the way.
class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() {
    const std::string name = "test-" + std::to_string(getpid()) + "-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("KALMIRA_INSTANCE", name.c_str(), 1);
  }
  ~SingleInstanceTest() override { unsetenv("KALMIRA_INSTANCE"); }
};

// The lock does not live in the environment's folders: started from a desktop and from cron
// (another XDG_RUNTIME_DIR, or none), the second is refused all the same.
TEST_F(SingleInstanceTest, OneInstancePerUserWhateverTheEnvironment) {
  setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
  SingleInstance first;
  ASSERT_EQ(first.Result(), SingleInstance::Outcome::Acquired) << first.Failure();
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", "/nonexistent-temp", 1);
  {
    SingleInstance second;
    EXPECT_EQ(second.Result(), SingleInstance::Outcome::AlreadyRunning);
  }
  unsetenv("TMPDIR");
  // Let go with the process (or the object): the next one takes it at once.
  { SingleInstance gone; }
}

TEST_F(SingleInstanceTest, TheLockIsFreeAgainOnceItsHolderIsGone) {
  { SingleInstance first; }
  SingleInstance next;
  EXPECT_TRUE(next.Acquired());
}

// Our name taken by someone else (another user squatting it) is no other Kalmira of ours: the
// reason is said, not "already running". Needs root to play the other user.
TEST_F(SingleInstanceTest, ALockHeldByAnotherUserIsReportedAsSuch) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  const std::string ours_name = SingleInstance::LockName();
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t other = fork();
  if (other == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ours_name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + ours_name.size());
    const bool held =
        bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 1) == 0;
    const char state = held ? 'y' : 'n';
    [[maybe_unused]] ssize_t w = write(ready[1], &state, 1);
    char end;
    [[maybe_unused]] ssize_t r = read(done[0], &end, 1);
    _exit(0);
  }
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  ASSERT_EQ(state, 'y');
  {
    SingleInstance ours;
    EXPECT_EQ(ours.Result(), SingleInstance::Outcome::Failed);
    EXPECT_NE(ours.Failure().find("held by another user (uid 65534)"), std::string::npos)
        << ours.Failure();
  }
  ASSERT_EQ(write(done[1], "x", 1), 1);
  waitpid(other, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
