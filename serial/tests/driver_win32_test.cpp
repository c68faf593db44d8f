// The Win32 driver against a real line: under Wine a COM port mapped to a pseudo-terminal whose
// other side sends every byte back (tools/wine-tests.sh sets it up and names the port in
// KALMIRA_LOOPBACK_COM). What Wine cannot show (RTS and DTR, MARK parity, exclusive open, the
// transmit queue count) is checked on a real COM port only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "serial/comm_port.h"
#include "serial/driver_win32.h"

// After the driver's headers: windows.h defines some of their names as macros.
#include <windows.h>

namespace {

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The COM index of the loop-back line, or -1 when none was set up.
int LoopbackIndex() {
  const char* com = std::getenv("KALMIRA_LOOPBACK_COM");
  return com != nullptr && *com != '\0' ? std::atoi(com) - 1 : -1;
}

class LoopbackLine : public ::testing::Test {
 protected:
  void SetUp() override {
    index_ = LoopbackIndex();
    if (index_ < 0) GTEST_SKIP() << "no loop-back COM port (tools/wine-tests.sh sets one up)";
    port_ = OpenCommPort(index_, 19200, 'N', 8, 1);
    ASSERT_EQ(port_->Status, PORT_OK);
    // What an earlier test sent may still come back: the line starts empty.
    DelayMs(port_, 50);
    FlushRx(port_);
  }
  void TearDown() override {
    if (port_ != nullptr) port_->Ops.ClosePort(port_);
  }

  // Reads until `count` bytes came or two seconds passed.
  std::string ReadBack(size_t count) {
    std::string got;
    char buffer[300];
    while (got.size() < count) {
      const int n = TimedReadBuffer(port_, buffer, sizeof buffer, 2000);
      if (n < 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  int index_ = -1;
  CommPort* port_ = nullptr;
};

TEST_F(LoopbackLine, EveryByteValueGoesOutAndComesBackUnchanged) {
  // 0x11 and 0x13 (software flow control), 0x1A (end of a text file) and 0x0D/0x0A included.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(port_->PortType, PORT_TYPE_WIN32);
  ASSERT_EQ(TimedWriteBuffer(port_, all.data(), static_cast<unsigned>(all.size()), 1000), PORT_OK);
  EXPECT_EQ(port_->Count, 256u);
  EXPECT_EQ(ReadBack(all.size()), all);
  EXPECT_EQ(RxEmpty(port_), 1);
}

// More writes than the driver keeps in flight at once: each goes out whole and in its turn.
TEST_F(LoopbackLine, ManyWritesInARowGoOutInTheirOrder) {
  std::string sent;
  for (int i = 0; i < 40; ++i) {
    const std::string block =
        std::to_string(1000 + i) + std::string(20, static_cast<char>('a' + i % 26));
    ASSERT_EQ(port_->Ops.WriteBuffer(port_, block.data(), static_cast<unsigned>(block.size())),
              PORT_OK);
    sent += block;
  }
  EXPECT_EQ(ReadBack(sent.size()), sent);
}

TEST_F(LoopbackLine, ReadsTakeOnlyWhatHasArrived) {
  char buffer[64];
  EXPECT_EQ(port_->Ops.ReadBuffer(port_, buffer, sizeof buffer), PORT_ERR_RX_EMPTY);
  EXPECT_EQ(port_->Count, 0u);
  EXPECT_EQ(port_->Ops.ReadChar(port_), PORT_ERR_RX_EMPTY);

  ASSERT_EQ(TimedWriteBuffer(port_, "abc", 3, 1000), PORT_OK);
  // The three bytes come back; wait until all have arrived, then one read takes them.
  const uint32_t give_up = platform::TickMs() + 2000;
  while (port_->Ops.RxCount(port_) < 3 && !platform::TickReached(platform::TickMs(), give_up)) {
    DelayMs(port_, 1);
  }
  ASSERT_EQ(port_->Ops.RxCount(port_), 3);
  EXPECT_EQ(port_->Ops.RxFree(port_), 1050 - 3);
  EXPECT_EQ(port_->Ops.ReadBuffer(port_, buffer, sizeof buffer), PORT_OK);
  EXPECT_EQ(port_->Count, 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(LoopbackLine, FlushRxDropsWhatWaitsAndASilentLineTimesOut) {
  std::string block(500, 'x');
  ASSERT_EQ(TimedWriteBuffer(port_, block.data(), 500, 1000), PORT_OK);
  ASSERT_GE(TimedReadChar(port_, 2000), 0);
  DelayMs(port_, 400);  // the rest comes back at the line rate (about 260 ms)
  EXPECT_EQ(FlushRx(port_), PORT_OK);
  EXPECT_EQ(RxEmpty(port_), 1);

  // The wait sleeps on the device until its deadline: never early.
  const uint32_t start = platform::TickMs();
  EXPECT_EQ(TimedReadChar(port_, 150), PORT_ERR_RX_EMPTY);
  EXPECT_GE(platform::TickDiff(platform::TickMs(), start), 150);

  // The wait left its one-byte read pending; bytes that come afterwards are read in their
  // order, the one that read took first, by a read that does not wait.
  ASSERT_EQ(TimedWriteBuffer(port_, "xyz", 3, 1000), PORT_OK);
  DelayMs(port_, 100);
  EXPECT_EQ(port_->Ops.RxCount(port_), 3);
  char buffer[8];
  ASSERT_EQ(port_->Ops.ReadBuffer(port_, buffer, sizeof buffer), PORT_OK);
  EXPECT_EQ(std::string(buffer, port_->Count), "xyz");
}

TEST_F(LoopbackLine, SettingsAreCheckedAndTheDumpDescribesThePort) {
  EXPECT_EQ(port_->Ops.SetParameters(port_, 115201, 'N', 8, 1), PORT_ERR_BAUD);
  EXPECT_EQ(port_->Ops.SetParameters(port_, 9600, 'X', 8, 1), PORT_ERR_PARITY);
  EXPECT_EQ(port_->Ops.SetParameters(port_, 9600, 'N', 8, 3), PORT_ERR_STOP_BITS);
  port_->Ops.ClearError(port_);
  EXPECT_EQ(port_->Ops.SetParameters(port_, 9600, 'n', 8, 1), PORT_OK);

  std::vector<std::string> lines;
  EXPECT_EQ(port_->Ops.DumpState(port_, [&](const std::string& l) { lines.push_back(l); }),
            PORT_OK);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[1], "Port type:  MS Windows  DCB BaudRate: 9600    ByteSize: 8  Parity: 0");
  EXPECT_EQ(lines[5], "XonLim: 262   XoffLim: 262   EofChr: 00  EvtChr: 00");
}

TEST_F(LoopbackLine, ClosingTakesThePortOutOfTheRegistryAndFreesTheDevice) {
  ASSERT_EQ(TimedWriteBuffer(port_, "zz", 2, 1000), PORT_OK);  // a write may still be going out
  EXPECT_EQ(port_->Ops.ClosePort(port_), PORT_OK);
  for (CommPort* p = OpenPorts; p != nullptr; p = p->Next) EXPECT_NE(p, port_);
  port_ = OpenCommPort(index_, 19200, 'N', 8, 1);
  EXPECT_EQ(port_->Status, PORT_OK);
}

TEST_F(LoopbackLine, ASecondOpenOfTheSamePortIsInUse) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine lets a second handle open a COM port: the refusal (-3) is checked on "
                    "Windows only";
  }
  CommPort* second = OpenCommPort(index_, 19200, 'N', 8, 1);
  EXPECT_EQ(second->Status, PORT_ERR_IN_USE);
  second->Ops.ClosePort(second);
}

TEST(Win32Driver, APortThatDoesNotExistIsNotFoundAndKeepsTheDefaults) {
  // No test machine maps COM250.
  CommPort* port = OpenCommPort(249, 19200, 'N', 8, 1);
  EXPECT_EQ(port->Status, PORT_ERR_NOT_FOUND);
  EXPECT_EQ(port->SystemError, static_cast<int32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(port->Ops.RxCount(port), PORT_ERR_NOT_SUPPORTED);
  EXPECT_EQ(port->Ops.ClosePort(port), PORT_OK);
}

TEST(Win32Driver, NamesAndErrorCodes) {
  EXPECT_EQ(Win32PortPath(0), "\\\\.\\COM1");
  EXPECT_EQ(Win32PortPath(9), "\\\\.\\COM10");
  EXPECT_EQ(PortDeviceName(2), "COM3");

  const struct {
    int32_t error;
    int code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, PORT_ERR_NOT_FOUND},
      {ERROR_PATH_NOT_FOUND, PORT_ERR_NOT_FOUND},
      {ERROR_ACCESS_DENIED, PORT_ERR_IN_USE},
      {-1, PORT_ERR_BAD_PORT},
      {-2, PORT_ERR_IN_USE},
      {-4, PORT_ERR_NO_MEMORY},
      {-10, PORT_ERR_NOT_FOUND},
      {-11, PORT_ERR_DATA_BITS},
      {-12, PORT_ERR_BAUD},
      {ERROR_INVALID_PARAMETER, PORT_ERR_GENERAL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapWin32Error(static_cast<uint32_t>(c.error)), c.code) << c.error;
  }
}

}  // namespace
