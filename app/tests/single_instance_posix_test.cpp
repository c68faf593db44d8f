/*
 * Forks a child that gives up root, takes the instance's abstract socket name as uid 65534 and
 * holds it while the parent tries for the same name. Two pipes order the steps: ready brings the
 * child's 'y' or 'n' once it has tried, and done keeps the child and its socket alive until the
 * parent has checked the outcome.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "app/single_instance.h"
#include "platform/testing/environment.h"

namespace {

// Our name taken by someone else (another user squatting it) is no other Kalmira of ours: the
// reason is said, not "already running". Needs root to play the other user.
TEST(SingleInstancePosixTest, ALockHeldByAnotherUserIsReportedAsSuch) {
  platform_testing::ScopedEnvironment instance("KALMIRA_INSTANCE",
                                               "test-other-user-" + std::to_string(getpid()));
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  // Taken before the fork, so that both processes use the same string whatever uid the child has
  // by then.
  const std::string ours_name = SingleInstance::LockName();
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t other = fork();
  if (other == 0) {
    // The group goes first: once the uid is no longer root's, setgid would be refused.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ours_name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // An abstract name is bounded by this length, not by a closing zero: a 20-character name gives
    // the offset of sun_path plus 21, the leading zero byte included.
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
