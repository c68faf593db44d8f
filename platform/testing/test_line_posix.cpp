/*
 * Backs the test line with a pipe, where an unread byte in it means ready.
 */
#include <poll.h>
#include <unistd.h>

#include "platform/testing/test_line.h"

namespace platform_testing {

TestLine::TestLine() {
  int ends[2];
  if (pipe(ends) == 0) {
    watched_ = ends[0];
    other_ = ends[1];
  }
}

TestLine::~TestLine() {
  close(static_cast<int>(watched_));
  close(static_cast<int>(other_));
}

void TestLine::MakeReady() {
  [[maybe_unused]] ssize_t n = write(static_cast<int>(other_), "x", 1);
}

void TestLine::Clear() {
  char byte;
  // Takes one byte, so two MakeReady calls need two Clears; on an empty pipe this read would
  // block.
  [[maybe_unused]] ssize_t n = read(static_cast<int>(watched_), &byte, 1);
}

bool IsReady(platform::Descriptor descriptor) {
  pollfd p{static_cast<int>(descriptor), POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

}  // namespace platform_testing
