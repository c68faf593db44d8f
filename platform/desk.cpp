/*
 * Keeps an unowned pointer to the desk in use; installing null brings back the built-in recorder.
 */
#include "platform/desk.h"

namespace platform {
namespace {
RecordingDesk fallback_desk;
Desk* current_desk = &fallback_desk;
}  // namespace

Desk& CurrentDesk() {
  return *current_desk;
}

Desk* UseDesk(Desk* desk) {
  Desk* previous = current_desk;
  current_desk = desk != nullptr ? desk : &fallback_desk;
  return previous;
}

}  // namespace platform
