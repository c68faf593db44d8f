/*
 * Defines the flags shared between threads; the reset stores them one after another, so another
 * thread could see a half-reset set.
 */
#include "config/run_flags.h"

std::atomic<bool> StopRequested{false};
std::atomic<bool> BatchRunning{false};
std::atomic<bool> WatcherBusy{false};
std::atomic<bool> WatcherRunning{false};
std::atomic<int32_t> WatchdogCounter{0};
std::atomic<uint32_t> BatchProgress{0};

void ResetRunFlags() {
  StopRequested = false;
  BatchRunning = false;
  WatcherBusy = false;
  WatcherRunning = false;
  WatchdogCounter = 0;
  BatchProgress = 0;
}
