// The Linux driver against a real pseudo-terminal: the test holds the master side, the driver
// opens the slave device by name as it would open /dev/ttyS0.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "serial/comm_port.h"
#include "serial/driver_posix.h"
#include "serial/open_failure.h"
#include "serial/ser_port.h"

namespace {

constexpr int kCom8 = 7;

class PtyTest : public ::testing::Test {
 protected:
  PtyTest() {
    char name[128] = {};
    EXPECT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    device_ = name;
    SetPortDeviceResolver([this](int index) { return index == kCom8 ? device_ : std::string(); });
  }
  ~PtyTest() override {
    CloseAllPorts();
    SetPortDeviceResolver(nullptr);
    close(slave_);
    if (master_ >= 0) close(master_);
  }

  CommPort* Open(char parity = 'N', int baud = 19200) {
    return OpenCommPort(kCom8, baud, parity, 8, 1);
  }

  termios LineSeenByPeer() {
    termios t{};
    EXPECT_EQ(tcgetattr(master_, &t), 0);
    return t;
  }

  std::vector<uint8_t> ReadFromPeer(size_t count) {
    std::vector<uint8_t> got;
    while (got.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      uint8_t chunk[512];
      ssize_t n = read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      got.insert(got.end(), chunk, chunk + n);
    }
    return got;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string device_;
};

std::vector<uint8_t> AllByteValues() {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  return bytes;
}

TEST_F(PtyTest, BytesMoveBothWaysUnchanged) {
  CommPort* port = Open('M');
  ASSERT_EQ(port->Status, PORT_OK);
  const std::vector<uint8_t> bytes = AllByteValues();  // 0x00, 0x0D, 0x11, 0x13, 0xFF among them

  ASSERT_EQ(TimedWriteBuffer(port, bytes.data(), 256, 1000), PORT_OK);
  EXPECT_EQ(port->Count, 256u);
  EXPECT_EQ(ReadFromPeer(256), bytes);

  ASSERT_EQ(write(master_, bytes.data(), bytes.size()), 256);
  std::vector<uint8_t> received;
  for (int i = 0; i < 256; ++i) {
    int rc = TimedReadChar(port, 2000);
    if (rc < 0) break;
    received.push_back(static_cast<uint8_t>(rc));
  }
  EXPECT_EQ(received, bytes);
  EXPECT_EQ(port->Status, PORT_OK);
}

TEST_F(PtyTest, SetsARawLineWithTheRequestedFormat) {
  struct Case {
    char parity;
    tcflag_t set;
    tcflag_t clear;
  };
  // Linux ptys clear PARENB silently; CMSPAR and PARODD stay and tell the parity apart.
  const Case cases[] = {
      {'M', CMSPAR | PARODD, 0},
      {'S', CMSPAR, PARODD},
      {'O', PARODD, CMSPAR},
      {'N', 0, CMSPAR | PARODD},
  };
  for (const Case& c : cases) {
    CommPort* port = Open(c.parity);
    ASSERT_EQ(port->Status, PORT_OK) << c.parity;
    termios t = LineSeenByPeer();
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_EQ(cfgetispeed(&t), B19200);
    EXPECT_EQ(t.c_cflag & CSIZE, CS8);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & c.set, c.set) << c.parity;
    EXPECT_EQ(t.c_cflag & c.clear, 0u) << c.parity;
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(port->Ops.ClosePort(port), PORT_OK);
  }
}

TEST_F(PtyTest, OpenFailuresMapToDriverCodes) {
  CommPort* first = Open();
  ASSERT_EQ(first->Status, PORT_OK);
  // The first open holds the device; as root only the flock stops the second.
  CommPort* second = Open();
  EXPECT_EQ(second->Status, PORT_ERR_IN_USE);
  EXPECT_EQ(second->Ops.ReadChar(second), PORT_ERR_NOT_SUPPORTED);  // default operations

  struct Case {
    const char* device;
    int status;
  };
  const Case cases[] = {
      {"/dev/no-such-serial-port", PORT_ERR_NOT_FOUND},
      {"/nonexistent-dir/ttyS0", PORT_ERR_NOT_FOUND},
      {"/dev/null", PORT_ERR_GENERAL},  // not a terminal
  };
  for (const Case& c : cases) {
    SetPortDeviceResolver([&](int) { return std::string(c.device); });
    EXPECT_EQ(OpenCommPort(0, 19200, 'N', 8, 1)->Status, c.status) << c.device;
  }

  // Closing the first releases the device for the next open.
  SetPortDeviceResolver([this](int) { return device_; });
  EXPECT_EQ(first->Ops.ClosePort(first), PORT_OK);
  EXPECT_EQ(Open()->Status, PORT_OK);
}

// The wrapper lets go of a port that failed to open, so it keeps the system's reason itself:
// the operator is told what to do about it.
TEST_F(PtyTest, AFailedOpenKeepsTheSystemsReasonAndSaysWhatToDo) {
  TSer_Port holder(kCom8, 19200);
  ASSERT_TRUE(holder.Opened);
  EXPECT_EQ(holder.OpenError(), 0);
  TSer_Port busy(kCom8, 19200);
  EXPECT_FALSE(busy.Opened);
  EXPECT_EQ(OpenFailureAdvice(busy.OpenError()),
            "obsazeno jiným programem – ukončete jej (jmenuje ho fuser)");

  SetPortDeviceResolver([](int) { return std::string("/dev/no-such-serial-port"); });
  TSer_Port missing(kCom8, 19200);
  EXPECT_EQ(missing.OpenError(), ENOENT);
  EXPECT_EQ(OpenFailureAdvice(missing.OpenError()).rfind("zařízení neexistuje – ", 0), 0u);

  // Refused access cannot be staged for a root test run; its words are fixed all the same.
  EXPECT_EQ(OpenFailureAdvice(EACCES),
            "přístup odepřen – přidejte uživatele do skupiny dialout (a znovu se přihlaste)");
  EXPECT_EQ(OpenFailureAdvice(ENOTTY), std::strerror(ENOTTY));
}

TEST_F(PtyTest, RefusedParametersStayCachedUntilTheNextApply) {
  CommPort* port = Open();
  ASSERT_EQ(port->Status, PORT_OK);

  EXPECT_EQ(port->Ops.SetParameters(port, 9600, 'X', 8, 1), PORT_ERR_PARITY);
  EXPECT_EQ(port->Status, PORT_ERR_PARITY);
  termios t = LineSeenByPeer();
  EXPECT_EQ(cfgetospeed(&t), B19200);  // not applied yet
  EXPECT_EQ(port->Ops.SetRts(port, 1), PORT_OK);
  t = LineSeenByPeer();
  EXPECT_EQ(cfgetospeed(&t), B9600);  // the control-line change applied the cached rate

  struct Case {
    int baud;
    char parity;
    int stop_bits;
    int result;
  };
  const Case refusals[] = {
      {115201, 'N', 1, PORT_ERR_BAUD},
      {14400, 'N', 1, PORT_ERR_BAUD},  // no such rate on Linux
      {0, 'N', 1, PORT_ERR_BAUD},      // 0 would hang up the line
      {9600, 'n', 3, PORT_ERR_STOP_BITS},
  };
  for (const Case& c : refusals) {
    port->Ops.ClearError(port);
    EXPECT_EQ(port->Ops.SetParameters(port, c.baud, c.parity, 8, c.stop_bits), c.result) << c.baud;
    EXPECT_EQ(port->Status, c.result);
  }
  port->Ops.ClearError(port);
  EXPECT_EQ(port->Ops.SetParameters(port, 115200, 'n', 8, 2), PORT_OK);
  t = LineSeenByPeer();
  EXPECT_EQ(cfgetospeed(&t), B115200);
  EXPECT_EQ(t.c_cflag & CSTOPB, CSTOPB);
}

// Received bytes reach a pty's slave side a moment after the master writes them.
int WaitForWaiting(CommPort* port, int count) {
  for (int ms = 0; ms < 2000 && port->Ops.RxCount(port) < count; ++ms) DelayMs(port, 1);
  return port->Ops.RxCount(port);
}

TEST_F(PtyTest, QueueCountsAndReads) {
  CommPort* port = Open();
  ASSERT_EQ(port->Status, PORT_OK);
  uint8_t buffer[64] = {};

  EXPECT_EQ(port->Ops.ReadBuffer(port, buffer, 64), PORT_ERR_RX_EMPTY);
  EXPECT_EQ(port->Count, 0u);
  EXPECT_EQ(RxEmpty(port), 1);

  ASSERT_EQ(write(master_, "abc", 3), 3);
  ASSERT_EQ(WaitForWaiting(port, 3), 3);
  EXPECT_EQ(port->Ops.RxFree(port), 1047);
  EXPECT_EQ(RxEmpty(port), 0);
  EXPECT_EQ(port->Ops.ReadBuffer(port, buffer, 64), PORT_OK);
  EXPECT_EQ(port->Count, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");

  EXPECT_EQ(port->Ops.TxCount(port), 0);  // a pty always reports an empty output queue
  EXPECT_EQ(port->Ops.TxFree(port), 1050);
  EXPECT_EQ(port->Ops.ClearTx(port), PORT_OK);
  EXPECT_EQ(port->Status, PORT_OK);
}

TEST_F(PtyTest, WriteTakesOnlyWhatTheNominalQueueHasRoomFor) {
  const int32_t saved = TxQueueSize;
  TxQueueSize = 10;  // copied into the port at its open
  CommPort* port = Open();
  TxQueueSize = saved;
  ASSERT_EQ(port->Status, PORT_OK);

  const std::vector<uint8_t> block = AllByteValues();
  EXPECT_EQ(port->Ops.WriteBuffer(port, block.data(), 20), PORT_ERR_TX_FULL);
  EXPECT_EQ(port->Count, 10u);
  EXPECT_EQ(port->Status, PORT_ERR_TX_FULL);
  EXPECT_EQ(ReadFromPeer(10), std::vector<uint8_t>(block.begin(), block.begin() + 10));
}

TEST_F(PtyTest, HungUpLineEndsReadsAsTimeOuts) {
  CommPort* port = Open();
  ASSERT_EQ(port->Status, PORT_OK);
  close(master_);
  master_ = -1;
  const uint32_t start = TickMs();
  EXPECT_LT(TimedReadChar(port, 50), 0);
  EXPECT_LE(TickMs() - start, 1000u);
  // The device is taken for gone, with the system's reason: writes fail at once, not retried.
  EXPECT_EQ(port->Status, PORT_ERR_NOT_FOUND);
  EXPECT_EQ(port->SystemError, EIO);
  const uint8_t frame[4] = {1, 4, 'A', 0x46};
  EXPECT_EQ(TimedWriteBuffer(port, frame, 4, 200), PORT_ERR_NOT_FOUND);  // not TX_FULL
}

TEST_F(PtyTest, CloseAllPortsReleasesEveryDevice) {
  ASSERT_EQ(Open()->Status, PORT_OK);
  CloseAllPorts();
  EXPECT_EQ(OpenPorts, nullptr);
  EXPECT_EQ(Open()->Status, PORT_OK);  // the lock went with the descriptor
}

TEST_F(PtyTest, ControlLinesAndFlowControlOnADeviceWithoutModemLines) {
  CommPort* port = Open();
  ASSERT_EQ(port->Status, PORT_OK);

  // A pty answers ENOTTY to the modem-line and error-counter ioctls; none of that is a failure.
  EXPECT_EQ(port->Ops.SetRts(port, 0), PORT_OK);
  EXPECT_EQ(port->Ops.SetDtr(port, 0), PORT_OK);
  EXPECT_EQ(port->Ops.ModemStatus(port), 0);
  EXPECT_EQ(port->Ops.LineStatus(port), 0);
  EXPECT_EQ(port->Ops.ClearLineStatus(port), PORT_OK);
  EXPECT_EQ(port->Ops.SendBreak(port, 2), PORT_OK);
  EXPECT_EQ(port->Waits.TransmitterEmpty(port), PORT_ERR_NOT_SUPPORTED);
  EXPECT_EQ(port->Status, PORT_OK);

  EXPECT_EQ(port->Ops.UseXonXoff(port, 1), PORT_OK);
  EXPECT_EQ(LineSeenByPeer().c_iflag & (IXON | IXOFF), tcflag_t{IXON | IXOFF});
  EXPECT_EQ(port->Ops.UseXonXoff(port, 0), PORT_OK);
  EXPECT_EQ(LineSeenByPeer().c_iflag & (IXON | IXOFF), 0u);

  EXPECT_EQ(port->Ops.UseDtrDsr(port, 0), PORT_OK);
  EXPECT_EQ(port->Ops.UseDtrDsr(port, 1), PORT_ERR_NOT_SUPPORTED);  // termios has no DTR/DSR flow
  EXPECT_EQ(port->Status, PORT_ERR_NOT_SUPPORTED);
}

TEST_F(PtyTest, DumpShowsTheCachedLineAndQueues) {
  CommPort* port = Open();
  ASSERT_EQ(port->Status, PORT_OK);
  std::vector<std::string> lines;
  EXPECT_EQ(port->Ops.DumpState(port, [&](const std::string& l) { lines.push_back(l); }), PORT_OK);
  const std::vector<std::string> expected = {
      "",
      "Port type:  POSIX  DCB BaudRate: 19200   ByteSize: 8  Parity: 0",
      "StopBits: 0 fBinary: 1  fRtsControl: 1",
      "Parity: 0  OutCtsFlow: 0  OutDsrFlow: 0  DtrControl: 1  OutX: 0  InX: 0",
      "Null: 0  DtrControl: 1  RtsControl: 1  XonChar: 11  XoffChar: 13",
      "XonLim: 262   XoffLim: 262   EofChr: 00  EvtChr: 00",
      "RX count/free:     0/1050   TX count/free:     0/1050   BREAK/FE/OE/PE: 0000",
      "CE_BREAK:0  CE_FRAME:0  CE_MODE:0 CE_OVERRUN:0",
      "CE_RXOVER:0 CE_RXPARITY:0 CE_TXFULL:0  CTS/DSR/RI/CD: 0000",
      "8250:0000",
  };
  EXPECT_EQ(lines, expected);
}

TEST(PosixDriverTest, MapsErrnoAndInterruptCounters) {
  const std::pair<int, int> errors[] = {
      {ENOENT, PORT_ERR_NOT_FOUND}, {ENODEV, PORT_ERR_NOT_FOUND}, {ENXIO, PORT_ERR_NOT_FOUND},
      {EBUSY, PORT_ERR_IN_USE},     {EACCES, PORT_ERR_IN_USE},    {EWOULDBLOCK, PORT_ERR_IN_USE},
      {ENOMEM, PORT_ERR_NO_MEMORY}, {EIO, PORT_ERR_GENERAL},      {ENOTTY, PORT_ERR_GENERAL},
  };
  for (auto [error, code] : errors) EXPECT_EQ(MapPosixError(error), code) << error;

  const LineErrorCounts before{1, 2, 3, 4, 5};
  EXPECT_EQ(LineErrorBits(before, before), 0u);
  EXPECT_EQ(LineErrorBits(before, {2, 2, 3, 4, 5}), uint32_t{CE_FRAME});
  EXPECT_EQ(LineErrorBits(before, {1, 3, 4, 4, 5}), uint32_t{CE_RXPARITY | CE_OVERRUN});
  EXPECT_EQ(LineErrorBits(before, {1, 2, 3, 5, 6}), uint32_t{CE_RXOVER | CE_BREAK});
}

TEST(PosixDriverTest, DefaultDeviceNamesFollowTheComIndex) {
  EXPECT_EQ(PosixPortPath(0), "/dev/ttyS0");
  EXPECT_EQ(PosixPortPath(9), "/dev/ttyS9");
}

}  // namespace
