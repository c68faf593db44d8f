#include "app/qt/qt_loop_bridge.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <string>
#include <thread>

#include "platform/message_pump.h"
#include "serial/ser_port.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

QtLoopBridge* pumped = nullptr;

class QtLoopBridgeTest : public ::testing::Test {
 protected:
  QtLoopBridgeTest() {
    pumped = &bridge_;
    previous_pump_ = platform::SetMessagePump([] { pumped->Dispatch(); });
    char name[128] = {};
    opened_ = openpty(&master_, &slave_, name, nullptr, nullptr) == 0;
    const std::string device = name;
    SetPortDeviceResolver([device](int) { return device; });
  }
  ~QtLoopBridgeTest() override {
    SetPortDeviceResolver(nullptr);
    platform::SetMessagePump(previous_pump_);
    pumped = nullptr;
    if (opened_) {
      close(slave_);
      close(master_);
    }
  }

  platform::MainLoop loop_;
  QtLoopBridge bridge_{loop_};
  platform::MessagePump previous_pump_;
  bool opened_ = false;
  int master_ = -1;
  int slave_ = -1;
};

// A serial wait in the window sleeps in Qt's event loop and is woken by what comes: here a
// timer of the main loop posts a window event, the window event starts a watcher, the
// watcher's hand-over puts the terminal's answer on the line, and the answer ends the wait.
// Each link can only run while the wait sleeps.
TEST_F(QtLoopBridgeTest, ASerialWaitServesTheLoopAndTheWindowAndEndsForItsLine) {
  ASSERT_TRUE(opened_);
  TSer_Port port(0, 19200);
  ASSERT_TRUE(port.Opened);

  std::thread watcher;
  int ticks = 0;
  loop_.AddTimer(
      10,
      [&] {
        if (ticks++ > 0) return;
        QTimer::singleShot(0, [&] {
          watcher = std::thread(
              [&] { loop_.RunOnMainThread([&] { ASSERT_EQ(write(master_, "\x06", 1), 1); }); });
        });
      },
      true);

  const auto start = Clock::now();
  EXPECT_EQ(port.ReadByte(10000), 0x06);
  EXPECT_LT(Clock::now() - start, milliseconds(9000));  // the answer ended it, not the deadline
  if (watcher.joinable()) watcher.join();

  const auto silent = Clock::now();
  EXPECT_EQ(port.ReadByte(50), -1);
  EXPECT_GE(Clock::now() - silent, milliseconds(49));
}

}  // namespace
