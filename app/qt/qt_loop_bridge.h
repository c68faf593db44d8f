// The main loop and the serial waits inside Qt's event loop, so that the window is served at
// once and nothing wakes without a reason.
//  - The loop's wake-up and signal descriptors get socket notifiers, and its next timer a
//    single-shot Qt timer, re-armed after every dispatch: no periodic pulse.
//  - A serial wait (platform::EventWait) turns the port's descriptor into a socket notifier and
//    its deadline into a timer, and sleeps in processEvents(WaitForMoreEvents) until one of
//    them, a window event or one of the loop's notifiers wakes it.
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "platform/event_wait.h"
#include "platform/main_loop.h"

class QtLoopBridge final : public platform::EventWait {
 public:
  explicit QtLoopBridge(platform::MainLoop& loop);
  ~QtLoopBridge() override;
  QtLoopBridge(const QtLoopBridge&) = delete;
  QtLoopBridge& operator=(const QtLoopBridge&) = delete;

  // Runs what the loop has pending and arms the timer for its next timer.
  void Dispatch();

  // From here on Qt's event loop no longer runs the main loop (the shutdown, after exec()):
  // the notifiers and the timer stop, and the serial waits go back to the loop's own wait.
  void Detach();

  platform::WaitEnd Wait(platform::Descriptor fd, platform::Readiness what, int timeout_ms) override;

 private:
  void ArmTimer();

  platform::MainLoop& loop_;
  QSocketNotifier wake_;
  std::unique_ptr<QSocketNotifier> signals_;  // where the loop catches signals
  QTimer next_timer_;
  platform::EventWait* previous_wait_;
  bool attached_ = true;
};
