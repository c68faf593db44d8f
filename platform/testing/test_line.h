// For the tests of the waits: something a wait can watch that the test makes ready by hand (a
// pipe on POSIX systems, an event on Windows), and a look at a descriptor that takes nothing.
#pragma once

#include "platform/event_wait.h"

namespace platform_testing {

class TestLine {
 public:
  TestLine();
  ~TestLine();
  TestLine(const TestLine&) = delete;
  TestLine& operator=(const TestLine&) = delete;

  platform::Descriptor Watched() const { return watched_; }
  void MakeReady();  // as a byte arriving
  void Clear();      // as the byte being read

 private:
  platform::Descriptor watched_ = -1;
  platform::Descriptor other_ = -1;
};

// True when the descriptor is ready now; it stays as it was.
bool IsReady(platform::Descriptor descriptor);

}  // namespace platform_testing
