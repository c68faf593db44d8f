/*
 * Backs the test line with one manual-reset event, both set and watched, so other_ keeps its -1.
 */
#include <windows.h>

#include "platform/testing/test_line.h"

namespace platform_testing {

TestLine::TestLine()
    : watched_(
          reinterpret_cast<platform::Descriptor>(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

TestLine::~TestLine() {
  CloseHandle(reinterpret_cast<HANDLE>(watched_));
}

void TestLine::MakeReady() {
  SetEvent(reinterpret_cast<HANDLE>(watched_));
}

// One reset undoes any number of MakeReady calls, since an event keeps no count.
void TestLine::Clear() {
  ResetEvent(reinterpret_cast<HANDLE>(watched_));
}

// The program's events are manual-reset: looking does not take them.
bool IsReady(platform::Descriptor descriptor) {
  return WaitForSingleObject(reinterpret_cast<HANDLE>(descriptor), 0) == WAIT_OBJECT_0;
}

}  // namespace platform_testing
