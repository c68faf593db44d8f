#include "app/win32/modal_loops.h"

#include <algorithm>
#include <atomic>

#include "platform/main_loop.h"

namespace modal_loops {
namespace {

constexpr UINT kWakeMessage = WM_APP + 0x20;
constexpr UINT_PTR kTimerId = 0x4B4D;  // "KM"

std::atomic<HWND> window{nullptr};
platform::MainLoop* loop = nullptr;
int depth = 0;

// Any thread.
void PostWake() {
  if (const HWND target = window.load()) PostMessageW(target, kWakeMessage, 0, 0);
}

void ArmTimer() {
  const HWND target = window.load();
  if (target == nullptr || loop == nullptr) return;
  const int next = loop->MillisecondsToNextTimer();
  if (next < 0) {
    KillTimer(target, kTimerId);
  } else {
    SetTimer(target, kTimerId, static_cast<UINT>(std::max<int>(next, USER_TIMER_MINIMUM)), nullptr);
  }
}

}  // namespace

void Attach(HWND target, platform::MainLoop* main_loop) {
  if (loop != nullptr) loop->SetWakeHook(nullptr);
  window = target;
  loop = main_loop;
  depth = 0;
}

void Enter() {
  if (depth++ > 0 || loop == nullptr) return;
  loop->SetWakeHook(PostWake);
  // What is pending already is served as soon as the modal loop looks at its queue.
  PostWake();
  ArmTimer();
}

void Leave() {
  if (depth == 0 || --depth > 0 || loop == nullptr) return;
  loop->SetWakeHook(nullptr);
  if (const HWND target = window.load()) KillTimer(target, kTimerId);
}

bool Handle(UINT message, WPARAM wparam) {
  if (message != kWakeMessage && !(message == WM_TIMER && wparam == kTimerId)) return false;
  // Outside a modal loop the loop's own wait serves everything; a wake message still queued
  // from the last one is left alone.
  if (depth > 0 && loop != nullptr) {
    loop->DispatchPending();
    ArmTimer();
  } else if (message == WM_TIMER) {
    if (const HWND target = window.load()) KillTimer(target, kTimerId);
  }
  return true;
}

}  // namespace modal_loops
