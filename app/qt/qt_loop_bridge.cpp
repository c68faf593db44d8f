/*
 * Feeds the main loop from Qt events: a wake-up or an expired timer leads to Dispatch, which runs
 * what is pending and sets the timer anew. While attached, the bridge is also the installed
 * EventWait, so a serial wait on the window's thread runs the same events, Dispatch included.
 * attached_ is read again after each dispatch, because the code run there may have detached the
 * bridge, and the timer must then stay stopped.
 */
#include "app/qt/qt_loop_bridge.h"

#include <poll.h>

#include <QCoreApplication>
#include <QThread>
#include <memory>

QtLoopBridge::QtLoopBridge(platform::MainLoop& loop)
    : loop_(loop),
      wake_(loop.WakeFd(), QSocketNotifier::Read),
      previous_wait_(platform::UseEventWait(this)) {
  QObject::connect(&wake_, &QSocketNotifier::activated, [this] { Dispatch(); });
  if (loop.SignalFd() >= 0) {
    signals_ = std::make_unique<QSocketNotifier>(loop.SignalFd(), QSocketNotifier::Read);
    QObject::connect(signals_.get(), &QSocketNotifier::activated, [this] {
      loop_.ServeSignals();
      if (attached_) ArmTimer();
    });
  }
  next_timer_.setSingleShot(true);
  next_timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&next_timer_, &QTimer::timeout, [this] { Dispatch(); });
  ArmTimer();
}

QtLoopBridge::~QtLoopBridge() {
  Detach();
}

void QtLoopBridge::Dispatch() {
  loop_.DispatchPending();
  if (attached_) ArmTimer();
}

void QtLoopBridge::ArmTimer() {
  // A negative value means that no timer is due; 0 fires as soon as Qt's loop is back in control.
  const int next = loop_.MillisecondsToNextTimer();
  if (next < 0) {
    next_timer_.stop();
  } else {
    next_timer_.start(next);
  }
}

// A second call does nothing, so the destructor may follow an explicit Detach.
void QtLoopBridge::Detach() {
  if (!attached_) return;
  attached_ = false;
  wake_.setEnabled(false);
  if (signals_) signals_->setEnabled(false);
  next_timer_.stop();
  platform::UseEventWait(previous_wait_);
}

platform::WaitEnd QtLoopBridge::Wait(platform::Descriptor fd, platform::Readiness what, int timeout_ms) {
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
    return loop_.Wait(fd, what, timeout_ms);  // the loop's wait knows the other threads
  }
  bool ready = false;
  bool timed_out = false;
  std::unique_ptr<QSocketNotifier> line;
  // A zero timeout does not sleep: pending events are run once and the descriptor is polled.
  if (timeout_ms == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return fd >= 0 ? platform::PollDescriptor(fd, what, 0) : platform::WaitEnd::TimedOut;
  }
  if (fd >= 0) {
    line = std::make_unique<QSocketNotifier>(
        fd, what == platform::Readiness::Input ? QSocketNotifier::Read : QSocketNotifier::Write);
    QSocketNotifier* notifier = line.get();
    // Level-triggered: off at once, or it would fire again while the events are processed.
    QObject::connect(notifier, &QSocketNotifier::activated, [&ready, notifier] {
      ready = true;
      notifier->setEnabled(false);
    });
  }
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, [&timed_out] { timed_out = true; });
  // A negative timeout starts no deadline.
  if (timeout_ms >= 0) deadline.start(timeout_ms);

  // Processes what is pending, or sleeps until something comes and processes that.
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // The line comes before the deadline: if both fired in the same pass, the answer counts.
  if (ready) {
    // Qt says "readable" for a hang-up too: poll tells the two apart.
    return platform::PollDescriptor(fd, what, 0) == platform::WaitEnd::Ready
               ? platform::WaitEnd::Ready
               : platform::WaitEnd::HungUp;
  }
  if (timed_out) return platform::WaitEnd::TimedOut;
  // Only other events were handled; the caller has to wait again if it still needs the line.
  return platform::WaitEnd::Events;
}
