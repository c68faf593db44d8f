// The flags that order the main thread and the watcher thread. No lock guards them: each is
// read and written whole, and their meaning orders the two threads.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<bool> StopRequested;   // shutdown has begun; batches and the watcher end
extern std::atomic<bool> BatchRunning;    // a batch started by the window: the watcher holds back
extern std::atomic<bool> WatcherBusy;     // the watcher is taking an action
extern std::atomic<bool> WatcherRunning;  // the watcher's loop is running
extern std::atomic<int32_t> WatchdogCounter;  // watcher ticks since the watchdog found it alive
// Raised by a batch as it gets on: each attempt at a command, each byte of an upload. The
// watchdog tells a long batch from a stuck one by it.
extern std::atomic<uint32_t> BatchProgress;

// Start-up state (tests).
void ResetRunFlags();
