// The command runner's tests on a scripted line: T1, SLAVE, with a simulated terminal.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/run_flags.h"
#include "config/working_settings.h"
#include "platform/desk.h"
#include "platform/testing/temp_folder.h"
#include "platform/virtual_clock.h"
#include "serial/testing/scripted_driver.h"
#include "station/terminal_table.h"

namespace runner_testing {

// Nanoseconds in a millisecond, the unit of the virtual clock: 15 * kMs is 15,000,000 ns.
constexpr uint64_t kMs = 1'000'000;
using Bytes = std::vector<uint8_t>;

// T1 on a scripted line, SLAVE, with a simulated terminal that acknowledges the frames that
// `accepts` lets through, `after` the frame, followed by `upload` for data commands.
class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() {
    ResetWorkingSettings();
    ResetRunFlags();
    StartDirectory = folder_.Path();
    PATH_data = folder_.Path();
    driver_.Line(0);
    port_ = std::make_unique<TSer_Port>(0, 19200);
    station_.Cfg = CfgRecord::Defaults();
    // Zero means a single attempt per command; 2 would give three.
    station_.Form.Rep_write = 0;
    // With this set, a command that fails ends the batch.
    station_.Form.Write_error_repeat = true;
    station_.Form.Priority_set = false;
    Ports[0] = port_.get();
    station_.Terminals[0] = std::make_unique<TOrvane>(port_.get(), 1);
    station_.Terminals[0]->Slave = true;
    Line().on_write = [this](const Bytes& frame) {
      // The payload lies between two leading bytes and one trailing byte, so a frame must have at
      // least three bytes.
      const std::string payload(frame.begin() + 2, frame.end() - 1);
      // Recorded before the answer is chosen, so refused frames are listed too.
      frames_.push_back(payload);
      if (!accepts_(payload)) return;
      Line().Arrive(clock_->NowNs() + 15 * kMs, {0x06});
      // An accepted S or Y uses up one upload, which arrives 5 ms after the acknowledgement; with
      // none queued, only the acknowledgement comes.
      if (!uploads_.empty() && (payload == "S" || payload == "Y")) {
        Line().Arrive(clock_->NowNs() + 20 * kMs, uploads_.front());
        uploads_.erase(uploads_.begin());
      }
    };
  }
  ~RunnerTest() override {
    // The terminal was built on the raw port pointer and Ports[0] holds it too, so both go before
    // the port is freed.
    station_.Terminals[0].reset();
    Ports[0] = nullptr;
    port_.reset();
    ResetWorkingSettings();
    ResetRunFlags();
  }

  testing_serial::ScriptedLine& Line() { return driver_.Line(0); }
  std::vector<std::string> Progress() {
    std::vector<std::string> texts;
    for (const platform::Balloon& b : desk_->balloons) texts.push_back(b.text);
    return texts;
  }

  platform_testing::TempFolder folder_;
  // Must stay declared before driver_, whose initializer dereferences it: members are built in
  // order of declaration.
  platform::ScopedVirtualClock clock_;
  testing_serial::ScriptedDriver driver_{*clock_};
  platform::ScopedRecordingDesk desk_;
  std::unique_ptr<TSer_Port> port_;
  Station station_;
  std::function<bool(const std::string&)> accepts_ = [](const std::string&) { return true; };
  std::vector<Bytes> uploads_;
  std::vector<std::string> frames_;
};

}  // namespace runner_testing
