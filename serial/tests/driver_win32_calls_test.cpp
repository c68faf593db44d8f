// The Win32 driver against a scripted device that answers as real serial drivers do where Wine's
// serial layer cannot: settings left on by another program, refused settings and time-outs, a
// read that completes at once with nothing, writes the device never takes, and the errors an
// unplugged USB adapter gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "serial/comm_port.h"
#include "serial/driver_win32.h"
#include "serial/open_failure.h"
#include "serial/ser_port.h"
#include "serial/testing/scripted_com_calls.h"

// After the driver's headers: windows.h defines some of their names as macros.
#include <windows.h>

namespace {

using testing_serial::ScriptedComCalls;
using testing_serial::ScriptedComDevice;

class ScriptedComPort : public ::testing::Test {
 protected:
  // Every port opened on the scripted device goes with it, a failed open's too.
  ~ScriptedComPort() override { CloseAllPorts(); }
  ScriptedComDevice& Device() { return calls_.Device(); }
  CommPort* Open() {
    port_ = OpenCommPort(2, 19200, 'N', 8, 1);
    return port_;
  }

  ScriptedComCalls calls_;
  CommPort* port_ = nullptr;
};

TEST_F(ScriptedComPort, OpenResetsWhatAnotherProgramLeftSetOnThePort) {
  DCB& left = Device().reported;
  left.BaudRate = 9600;
  left.fDsrSensitivity = 1;  // would drop all input with DSR low
  left.fAbortOnError = 1;    // would fail every read and write after one line error
  left.fOutxCtsFlow = 1;     // would stop output with CTS low
  left.fOutxDsrFlow = 1;
  left.fDtrControl = DTR_CONTROL_HANDSHAKE;
  left.fRtsControl = RTS_CONTROL_TOGGLE;
  left.fOutX = 1;
  left.fInX = 1;
  left.fNull = 1;

  ASSERT_EQ(Open()->Status, PORT_OK);
  const DCB& set = Device().applied;
  EXPECT_EQ(set.BaudRate, 19200u);
  EXPECT_EQ(set.fBinary, 1u);
  EXPECT_EQ(set.fDsrSensitivity, 0u);
  EXPECT_EQ(set.fAbortOnError, 0u);
  EXPECT_EQ(set.fOutxCtsFlow, 0u);
  EXPECT_EQ(set.fOutxDsrFlow, 0u);
  EXPECT_EQ(set.fDtrControl, static_cast<unsigned>(DTR_CONTROL_ENABLE));
  EXPECT_EQ(set.fRtsControl, static_cast<unsigned>(RTS_CONTROL_ENABLE));
  EXPECT_EQ(set.fOutX, 0u);
  EXPECT_EQ(set.fInX, 0u);
  EXPECT_EQ(set.fNull, 0u);
}

TEST_F(ScriptedComPort, ARefusedSettingKeepsTheSystemsReason) {
  Device().refuse_state = ERROR_INVALID_PARAMETER;
  TSer_Port line(2, 19200);
  EXPECT_FALSE(line.Opened);
  EXPECT_EQ(line.OpenError(), ERROR_INVALID_PARAMETER);
  EXPECT_NE(OpenFailureAdvice(line.OpenError()), OpenFailureAdvice(0));
}

// Eight writes in flight that the device never completes (CTS low with flow control on, a hung
// converter): the ninth is refused at once, as a transmitter that does not take the bytes, and
// nothing waits on the device; once it moves again, writes go on.
TEST_F(ScriptedComPort, WritesTheDeviceNeverTakesAreRefusedNotWaitedFor) {
  ASSERT_EQ(Open()->Status, PORT_OK);
  Device().takes_writes = false;
  const std::string block = "0123456789";
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(port_->Ops.WriteBuffer(port_, block.data(), 10), PORT_OK) << i;
  }
  EXPECT_EQ(port_->Ops.WriteBuffer(port_, block.data(), 10), PORT_ERR_TX_FULL);
  EXPECT_EQ(port_->Count, 0u);
  EXPECT_EQ(TimedWriteBuffer(port_, block.data(), 10, 20), PORT_ERR_TX_FULL);
  EXPECT_EQ(Device().waits_on_pending, 0);

  calls_.TakeWrites();
  EXPECT_EQ(TimedWriteBuffer(port_, block.data(), 10, 20), PORT_OK);
  EXPECT_EQ(Device().sent.size(), 90u);
  EXPECT_EQ(Device().waits_on_pending, 0);
}

// A device that will not keep a read waiting for the first byte: the waits sleep instead of
// reissuing that read, and bytes are still read when they come.
TEST_F(ScriptedComPort, AReadThatCannotWaitForInputMakesTheWaitSleep) {
  struct Case {
    const char* name;
    bool refuse_timeouts;
    bool ignore_timeouts;
  };
  for (const Case& c :
       {Case{"refused time-outs", true, false}, Case{"ignored time-outs", false, true}}) {
    SCOPED_TRACE(c.name);
    Device().refuse_timeouts = c.refuse_timeouts;
    Device().ignore_timeouts = c.ignore_timeouts;
    ASSERT_EQ(Open()->Status, PORT_OK);
    Device().reads = 0;
    EXPECT_EQ(TimedReadChar(port_, 60), PORT_ERR_RX_EMPTY);
    EXPECT_EQ(TimedReadChar(port_, 20), PORT_ERR_RX_EMPTY);
    EXPECT_LE(Device().reads, 1);  // at most the one that told
    calls_.Arrive({0x55, 0xAA});
    EXPECT_EQ(TimedReadChar(port_, 20), 0x55);
    EXPECT_EQ(TimedReadChar(port_, 20), 0xAA);
    EXPECT_EQ(port_->Status, PORT_OK);
    port_->Ops.ClosePort(port_);
    port_ = nullptr;
  }
}

TEST_F(ScriptedComPort, AWaitReadPendingOnAWorkingDeviceTakesTheFirstByte) {
  ASSERT_EQ(Open()->Status, PORT_OK);
  EXPECT_EQ(TimedReadChar(port_, 10), PORT_ERR_RX_EMPTY);  // leaves its read pending
  calls_.Arrive({0x01, 0x02, 0x03});
  char got[4] = {};
  EXPECT_EQ(TimedReadBuffer(port_, got, sizeof got, 20), 3);
  EXPECT_EQ(std::string(got, 3), "\x01\x02\x03");
}

// Each error an unplugged adapter answers with, from every call or from its reads and writes
// alone, makes the port "hardware missing" with that reason: never a lasting "transmitter full".
TEST_F(ScriptedComPort, EveryErrorOfAnUnpluggedAdapterMeansTheDeviceIsGone) {
  const DWORD errors[] = {ERROR_ACCESS_DENIED, ERROR_OPERATION_ABORTED, ERROR_INVALID_HANDLE,
                          ERROR_BAD_COMMAND,   ERROR_GEN_FAILURE,       ERROR_DEVICE_REMOVED,
                          kErrorNoSuchDevice,  ERROR_FILE_NOT_FOUND};
  enum Failing { kEveryCall, kReads, kWrite };
  for (const DWORD error : errors) {
    for (const Failing failing : {kEveryCall, kReads, kWrite}) {
      SCOPED_TRACE("error " + std::to_string(error) + ", case " + std::to_string(failing));
      TSer_Port line(2, 19200);
      ASSERT_TRUE(line.Opened);
      EXPECT_EQ(line.ReadByte(5), -1);  // a wait read is left pending
      calls_.Unplug(error, failing != kEveryCall);
      const uint8_t frame[3] = {1, 2, 3};
      if (failing != kWrite) {
        EXPECT_EQ(line.ReadByte(5), -1);
      }
      EXPECT_EQ(TimedWriteBuffer(line.Port, frame, 3, 20), PORT_ERR_NOT_FOUND);
      EXPECT_TRUE(line.DeviceLost());
      EXPECT_EQ(line.LossReason(), static_cast<int>(error));
      EXPECT_FALSE(line.Reopen());  // still unplugged

      Device().gone = 0;  // plugged in again
      EXPECT_TRUE(line.Reopen());
      EXPECT_FALSE(line.DeviceLost());
      EXPECT_EQ(line.LastError(), PORT_OK);
    }
  }
}

// The driver's own cancels (a read of arrived bytes cutting its wait read short, a cleared
// transmitter that aborts the writes in flight) end operations with "aborted" too: they are not
// a lost device.
TEST_F(ScriptedComPort, TheDriversOwnCancelsDoNotLoseTheDevice) {
  ASSERT_EQ(Open()->Status, PORT_OK);
  EXPECT_EQ(TimedReadChar(port_, 5), PORT_ERR_RX_EMPTY);
  uint8_t byte = 0;
  EXPECT_EQ(port_->Ops.ReadBuffer(port_, &byte, 1), PORT_ERR_RX_EMPTY);  // cancels the wait read
  Device().takes_writes = false;
  ASSERT_EQ(port_->Ops.WriteBuffer(port_, "ab", 2), PORT_OK);
  EXPECT_EQ(port_->Ops.ClearTx(port_), PORT_OK);
  EXPECT_EQ(calls_.PendingWrites(), 0);
  Device().takes_writes = true;
  EXPECT_EQ(port_->Ops.WriteBuffer(port_, "cd", 2), PORT_OK);
  EXPECT_EQ(port_->Ops.RxCount(port_), 0);
  EXPECT_EQ(port_->Status, PORT_OK);
}

// What a real device answers and Wine on a pseudo-terminal cannot: a second open is refused
// ("in use"), the control lines move with one call each in their order and drop at the close,
// and the transmitter tells of bytes still queued.
TEST_F(ScriptedComPort, ExclusiveOpenControlLinesAndTheTransmitQueue) {
  ASSERT_EQ(Open()->Status, PORT_OK);
  CommPort* second = OpenCommPort(2, 19200, 'N', 8, 1);
  EXPECT_EQ(second->Status, PORT_ERR_IN_USE);
  EXPECT_EQ(second->SystemError, ERROR_ACCESS_DENIED);

  EXPECT_EQ(port_->Ops.SetRts(port_, 0), PORT_OK);
  EXPECT_EQ(port_->Ops.SetRts(port_, 1), PORT_OK);
  EXPECT_EQ(port_->Ops.SetDtr(port_, 0), PORT_OK);
  EXPECT_EQ(Device().escapes, (std::vector<DWORD>{CLRRTS, SETRTS, CLRDTR}));

  Device().takes_writes = false;
  ASSERT_EQ(port_->Ops.WriteBuffer(port_, "0123456789", 10), PORT_OK);
  EXPECT_EQ(port_->Ops.TxCount(port_), 10);
  EXPECT_EQ(port_->Waits.TransmitterEmpty(port_), 0);
  calls_.TakeWrites();
  EXPECT_EQ(port_->Ops.TxCount(port_), 0);
  EXPECT_EQ(port_->Waits.TransmitterEmpty(port_), PORT_ERR_NOT_SUPPORTED);  // cannot tell more

  Device().escapes.clear();
  port_->Ops.ClosePort(port_);
  port_ = nullptr;
  EXPECT_EQ(Device().escapes, (std::vector<DWORD>{CLRDTR, CLRRTS}));
  EXPECT_FALSE(Device().open);
}

// The loss is logged in the system's own words, not as an errno of the same number.
TEST(Win32SystemErrorWords, AreTheSystemsNotTheCRuntimes) {
  const std::string words = SystemErrorWords(ERROR_BAD_COMMAND);
  EXPECT_FALSE(words.empty());
  EXPECT_NE(words, std::strerror(ERROR_BAD_COMMAND));  // errno 22: "Invalid argument"
  EXPECT_EQ(words.find("system error"), std::string::npos);
}

}  // namespace
