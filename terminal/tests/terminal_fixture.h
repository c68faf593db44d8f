// A terminal on a scripted line, on the virtual clock: what the terminal sends arrives at
// set times, and a simulated terminal answers what the PC writes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config/working_settings.h"
#include "platform/desk.h"
#include "platform/virtual_clock.h"
#include "serial/ser_port.h"
#include "serial/testing/scripted_driver.h"
#include "terminal/orvane.h"

namespace terminal_testing {

constexpr uint64_t kMs = 1'000'000;  // virtual nanoseconds
const std::vector<uint8_t> kBeaconBytes = {0x10, 0x04, 0x55, 0x69};

class TerminalTest : public ::testing::Test {
 protected:
  TerminalTest() {
    ResetWorkingSettings();
    CodingErrorFlag = false;
    driver_.Line(0);
    port_ = std::make_unique<TSer_Port>(0, 19200);
    terminal_ = std::make_unique<TOrvane>(port_.get(), 1);
  }
  ~TerminalTest() override {
    terminal_.reset();
    port_.reset();
    ResetWorkingSettings();
  }

  testing_serial::ScriptedLine& Line() { return driver_.Line(0); }
  uint64_t Now() { return clock_->NowNs(); }

  // The terminal acknowledges every frame `after` the write, then sends `upload`, if any.
  void AnswerEveryFrame(std::vector<uint8_t> upload = {}, uint64_t after = 15 * kMs) {
    Line().on_write = [this, upload, after](const std::vector<uint8_t>&) {
      Line().Arrive(Now() + after, {0x06});
      if (!upload.empty()) Line().Arrive(Now() + after + 5 * kMs, upload);
    };
  }

  // A MASTER terminal's beacons, every `every` from `from`.
  void Beacons(uint64_t from, uint64_t every, int count) {
    for (int i = 0; i < count; ++i) Line().Arrive(from + i * every, kBeaconBytes);
  }

  platform::ScopedVirtualClock clock_;
  testing_serial::ScriptedDriver driver_{*clock_};
  platform::ScopedRecordingDesk desk_;
  std::unique_ptr<TSer_Port> port_;
  std::unique_ptr<TOrvane> terminal_;
};

}  // namespace terminal_testing
