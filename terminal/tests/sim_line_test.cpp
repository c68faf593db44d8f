// TOrvane over a real pseudo-terminal against orvane-sim, the simulated terminal line, on the
// real clock: the POSIX driver, the line timing and the protocol together.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/working_settings.h"
#include "launch/sim_process.h"
#include "platform/desk.h"
#include "serial/ser_port.h"
#include "terminal/orvane.h"

namespace {

class SimLineTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& args) {
    ResetWorkingSettings();
    sim_ = std::make_unique<SimProcess>(ORVANE_SIM_BINARY, args);
    ASSERT_TRUE(sim_->Ready());
    const std::string link = sim_->LinkPath();
    SetPortDeviceResolver([link](int index) { return index == 0 ? link : std::string(); });
    port_ = std::make_unique<TSer_Port>(0, 19200);
    ASSERT_TRUE(port_->Opened);
    terminal_ = std::make_unique<TOrvane>(port_.get(), 1);
  }
  ~SimLineTest() override {
    terminal_.reset();
    port_.reset();
    sim_.reset();
    SetPortDeviceResolver(nullptr);
    ResetWorkingSettings();
  }

  bool Run(std::string text) { return terminal_->RunCommand(text); }

  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<TSer_Port> port_;
  std::unique_ptr<TOrvane> terminal_;
  platform::ScopedRecordingDesk desk_;
};

TEST_F(SimLineTest, SlaveTerminalAnswersAndUploadsItsStatus) {
  Start({"--term", "1:slave", "--name", "KANTYNA"});
  EXPECT_TRUE(terminal_->DetectMode(true));
  EXPECT_TRUE(terminal_->IsSlave());
  EXPECT_TRUE(Run("S"));
  ASSERT_EQ(desk_->results.size(), 1u);
  const std::string line = desk_->results[0];
  EXPECT_EQ(line.substr(0, 1), "S");
  EXPECT_EQ(line.substr(15), "KANTYNA");
  EXPECT_EQ(terminal_->RecordCount, 1);
}

TEST_F(SimLineTest, MasterTerminalTakesCommandsOnItsTurn) {
  Start({"--term", "1:master"});
  EXPECT_TRUE(terminal_->DetectMode(true));
  EXPECT_TRUE(terminal_->IsMaster());
  EXPECT_TRUE(Run("S"));
  EXPECT_EQ(desk_->results.size(), 1u);
  EXPECT_TRUE(Run("O11"));  // now a SLAVE: the re-detection without poll finds no beacon
  EXPECT_TRUE(terminal_->IsSlave());
  EXPECT_TRUE(Run("S"));
}

TEST_F(SimLineTest, RecordsWrittenAreReadBack) {
  Start({"--term", "1:slave"});
  ASSERT_TRUE(terminal_->DetectMode(true));
  // Person 12, card DEADBEEF, flags 'F'; entry 1: main '1', breakfast '0', dinner 'A'.
  const std::string rows =
      "1" + std::string(13, '*') + "0" + std::string(13, '*') + "A" + std::string(13, '*');
  EXPECT_TRUE(Run("R0012DEADBEEFF" + rows + "Novak Jan     "));
  EXPECT_TRUE(Run("Y"));
  ASSERT_EQ(desk_->results.size(), 1u);
  EXPECT_EQ(desk_->results[0], "R0012DEADBEEFF" + rows);
  EXPECT_EQ(terminal_->RecordCount, 1);
}

TEST_F(SimLineTest, RefusedAndWrongLengthAreFailures) {
  Start({"--term", "1:slave", "--refuse", "2", "--wrong-length", "1"});
  ASSERT_TRUE(terminal_->DetectMode(true));  // frame 1: the poll
  EXPECT_FALSE(Run("S"));                    // frame 2: answered 0x15
  std::string text = "S";
  EXPECT_FALSE(terminal_->RunCommand(text));  // the upload has one byte too many
  EXPECT_EQ(text, "E");
  EXPECT_EQ(terminal_->ReceivedBytes, 28);
}

}  // namespace
