#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "config/run_flags.h"
#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/desk.h"
#include "platform/testing/temp_folder.h"
#include "platform/virtual_clock.h"
#include "serial/open_failure.h"
#include "serial/testing/scripted_driver.h"
#include "station/terminal_table.h"
#include "status/testing/error_log_reader.h"

namespace {

constexpr uint64_t kMs = 1'000'000;
const std::vector<uint8_t> kBeacon = {0x10, 0x04, 0x55, 0x69};

class TerminalTableTest : public ::testing::Test {
 protected:
  TerminalTableTest() {
    ResetWorkingSettings();
    ResetRunFlags();
    StartDirectory = folder_.Path();
    station_.Cfg = CfgRecord::Defaults();
    station_.Cfg.Pripojen = {0, 0, 0, 0};
  }
  ~TerminalTableTest() override {
    for (auto& t : station_.Terminals) t.reset();
    CloseTerminalPorts();
    ResetWorkingSettings();
  }

  void Connect(int k, int port, int address) {
    station_.Cfg.Pripojen[static_cast<size_t>(k)] = 1;
    station_.Cfg.Port[static_cast<size_t>(k)] = static_cast<uint8_t>(port);
    station_.Cfg.Adr[static_cast<size_t>(k)] = static_cast<uint8_t>(address);
  }
  // A terminal that answers every poll frame addressed to it.
  void AnswerPolls(int port, uint8_t address) {
    driver_.Line(port).on_write = [this, port, address](const std::vector<uint8_t>& frame) {
      if (frame.size() == 4 && frame[0] == address && frame[2] == 'A') {
        driver_.Line(port).Arrive(clock_->NowNs() + 10 * kMs, {0x06});
      }
    };
  }
  std::vector<std::string> Logged() {
    return automation_testing::LoggedMessagesIn(folder_.File("errorlog.txt"));
  }

  platform_testing::TempFolder folder_;
  platform::ScopedVirtualClock clock_;
  testing_serial::ScriptedDriver driver_{*clock_};
  platform::ScopedRecordingDesk desk_;
  Station station_;
};

const std::string kOpened = platform::Utf8ToCp1250("otevřen");
const std::string kNotOpened = platform::Utf8ToCp1250("neotevřen");

TEST_F(TerminalTableTest, TerminalsSharingAPortShareOneWrapper) {
  driver_.Line(1);
  Connect(0, 1, 1);
  Connect(1, 1, 2);
  AnswerPolls(1, 2);
  StartTerminals(station_);
  ASSERT_NE(Ports[1], nullptr);
  EXPECT_EQ(station_.Terminals[0]->SerPort, Ports[1]);
  EXPECT_EQ(station_.Terminals[1]->SerPort, Ports[1]);
  EXPECT_EQ(Logged(),
            (std::vector<std::string>{"COM2 " + kOpened, "TERM 1 NEPRIPOJEN", "TERM 2 SLAVE"}));
  EXPECT_EQ(desk_->lamps[0], tsNoAnswer);
  EXPECT_EQ(desk_->lamps[1], tsSlave);
  EXPECT_EQ(desk_->lamps[2], -1);  // not connected: hidden
  EXPECT_TRUE(desk_->boxes.empty());
  EXPECT_FALSE(desk_->window_visible);
  EXPECT_EQ(desk_->active_page, 0);
}

// The core closes the ports when it goes: every device is released, an opened one and one
// whose open failed alike, and nothing is left in the table for a later start.
TEST_F(TerminalTableTest, ClosingThePortsReleasesEveryDevice) {
  driver_.Line(1);
  driver_.Line(3);
  Connect(0, 1, 1);
  Connect(1, 3, 2);
  Connect(2, 4, 3);  // COM5: no such line
  StartTerminals(station_);
  ASSERT_TRUE(driver_.Line(1).is_open);
  ASSERT_TRUE(driver_.Line(3).is_open);
  for (auto& t : station_.Terminals) t.reset();
  CloseTerminalPorts();
  EXPECT_FALSE(driver_.Line(1).is_open);
  EXPECT_FALSE(driver_.Line(3).is_open);
  for (TSer_Port* port : Ports) EXPECT_EQ(port, nullptr);
}

TEST_F(TerminalTableTest, MissingPortsAndPortBytesBeyondTheTableShowPortClosed) {
  Connect(2, 4, 3);    // COM5: no such line
  Connect(3, 200, 4);  // no such COM port at all
  StartTerminals(station_);
  EXPECT_EQ(Ports[4]->Opened, false);
  EXPECT_EQ(desk_->lamps[2], tsPortClosed);
  EXPECT_EQ(desk_->lamps[3], tsPortClosed);
  ASSERT_NE(station_.Terminals[3], nullptr);  // an object for every connected terminal
  EXPECT_FALSE(station_.Terminals[3]->DetectMode(true));
  const std::vector<std::string> log = Logged();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "COM5 " + kNotOpened);
  // What to do about it follows, in the log and as the desk's warning: the words are each
  // system's own (the driver's tests hold them).
  const std::string advice = platform::Utf8ToCp1250("scripted:COM5: " + OpenFailureAdvice(ENOENT));
  EXPECT_EQ(log[1], advice);
  EXPECT_EQ(desk_->warnings, std::vector<std::string>{advice});
  EXPECT_EQ(log[2], "COM port neotevren a TERM 3 NEPRIPOJEN");
  EXPECT_EQ(log[4], "COM port neotevren a TERM 4 NEPRIPOJEN");
  // No port opened: the configuration page, the warning, and the window shown.
  ASSERT_EQ(desk_->boxes.size(), 1u);
  EXPECT_EQ(desk_->boxes[0].caption, "Pozor!");
  EXPECT_EQ(desk_->active_page, 1);
  EXPECT_TRUE(desk_->window_visible);
}

// A USB adapter pulled out while the program runs: said once with the device and the reason,
// its waits pass quietly (as on a silent line, nothing spins), nothing is sent, and once it is
// plugged in again the next re-check opens it, says so and finds the terminal.
TEST_F(TerminalTableTest, ADeviceThatGoesAwayIsSaidOnceAndReopenedWhenItIsBack) {
  driver_.Line(0);
  Connect(0, 0, 1);
  AnswerPolls(0, 1);
  StartTerminals(station_);
  ASSERT_EQ(desk_->lamps[0], tsSlave);
  TSer_Port& port = *Ports[0];

  driver_.Line(0).lost = true;
  const size_t writes = driver_.Line(0).writes.size();
  EXPECT_EQ(port.ReadByte(5), -1);  // sees the loss
  const uint64_t start = clock_->NowNs();
  const int waits = driver_.Line(0).input_waits;
  EXPECT_EQ(port.ReadByte(200), -1);
  EXPECT_EQ(clock_->NowNs() - start, 200 * kMs);  // waited out, as a silent line
  EXPECT_EQ(driver_.Line(0).input_waits, waits);  // without looking at the dead device
  RecheckTerminals(station_);
  RecheckTerminals(station_);
  EXPECT_EQ(driver_.Line(0).writes.size(), writes);
  EXPECT_EQ(desk_->lamps[0], tsPortClosed);
  // The reason in the system's own words for the code the scripted device recorded (EIO).
  const std::string lost = platform::Utf8ToCp1250(
      "COM1: zařízení scripted:COM1 odpojeno (" + SystemErrorWords(EIO) +
      "); znovu se otevře, až bude zpět");
  const std::string back =
      platform::Utf8ToCp1250("COM1: zařízení scripted:COM1 je zpět, port znovu otevřen");
  const std::string closed = "COM port neotevren a TERM 1 NEPRIPOJEN";
  EXPECT_EQ(Logged(),
            (std::vector<std::string>{"COM1 " + kOpened, "TERM 1 SLAVE", lost, closed}));

  driver_.Line(0).lost = false;
  RecheckTerminals(station_);
  EXPECT_EQ(Logged(), (std::vector<std::string>{"COM1 " + kOpened, "TERM 1 SLAVE", lost, closed,
                                                back, "TERM 1 SLAVE"}));
  EXPECT_EQ(desk_->lamps[0], tsSlave);
  EXPECT_EQ(station_.Terminals[0]->SerPort, &port);  // the same wrapper, open again
}

TEST_F(TerminalTableTest, RecheckFollowsTheTerminalsModeAndShowStateDetectsNothing) {
  driver_.Line(0);
  Connect(0, 0, 1);
  driver_.Line(0).Arrive(130 * kMs, kBeacon);  // after the 100 ms before the detection
  StartTerminals(station_);
  EXPECT_EQ(desk_->lamps[0], tsMaster);

  // No more beacons, but it answers the poll: from lime to aqua, said once in the log.
  AnswerPolls(0, 1);
  RecheckTerminals(station_);
  RecheckTerminals(station_);
  EXPECT_EQ(desk_->lamps[0], tsSlave);
  EXPECT_EQ(Logged(), (std::vector<std::string>{"COM1 " + kOpened, "TERM 1 MASTER",
                                                "TERM 1 SLAVE"}));

  const size_t writes = driver_.Line(0).writes.size();
  desk_->lamps[0] = -1;
  ShowTerminalState(station_, 0);
  EXPECT_EQ(desk_->lamps[0], tsSlave);
  EXPECT_EQ(driver_.Line(0).writes.size(), writes);
}

// A terminal silent at the start that answers later, and goes away again: each change is
// logged once, in the words of the start-up lines; the re-checks between change nothing.
TEST_F(TerminalTableTest, ARecheckLogsEachChangeOfStateOnce) {
  driver_.Line(0);
  Connect(3, 0, 4);
  StartTerminals(station_);
  RecheckTerminals(station_);
  AnswerPolls(0, 4);
  RecheckTerminals(station_);
  RecheckTerminals(station_);
  driver_.Line(0).on_write = nullptr;
  RecheckTerminals(station_);
  RecheckTerminals(station_);
  EXPECT_EQ(Logged(), (std::vector<std::string>{"COM1 " + kOpened, "TERM 4 NEPRIPOJEN",
                                                "TERM 4 SLAVE", "TERM 4 NEPRIPOJEN"}));
}

TEST(UsbLatencyTest, ReadsTheAdaptersLatencyTimerFromSysfs) {
  platform_testing::TempFolder folder;
  const std::string device = folder.File("ttyUSB7");
  std::ofstream(device, std::ios::binary) << "";
  const std::string sysfs = folder.File("sys");
  const std::string timer_folder = sysfs + "/bus/usb-serial/devices/ttyUSB7";
  std::filesystem::create_directories(timer_folder);
  std::ofstream(timer_folder + "/latency_timer", std::ios::binary) << "16\n";
  EXPECT_EQ(UsbLatencyTimerMs(device, sysfs), 16);
  EXPECT_EQ(UsbLatencyTimerMs(folder.File("ttyS0"), sysfs), 0);  // no such device
}

}  // namespace
