// The Linux system calls of the serial driver (serial/driver.h): termios and the tty ioctls.
//
// The device is opened non-blocking, without becoming the controlling terminal, and held
// exclusively: flock() first (it also stops root, which TIOCEXCL does not), then TIOCEXCL.
// The line is raw 8-bit: no echo, no CR/LF translation, no flow control unless asked.
// RTS and DTR move with one TIOCMBIS/TIOCMBIC each, so the line direction costs one system
// call. Line errors come from the kernel's interrupt counters where the device keeps them.
#include "serial/driver_posix.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <type_traits>

#include "platform/event_wait.h"
#include "serial/driver.h"

namespace {

// The driver's part of an open port (allocated zero-filled by OpenCommPort).
struct PosixPort {
  PortBlock Shared;
  int Fd;
  bool HasCounters;  // the device keeps interrupt counters (real UARTs; not ptys)
  bool HasLineStatusRegister;
  LineErrorCounts Counters;
  termios Device;  // the device's settings as found at open
};
static_assert(std::is_standard_layout_v<PosixPort>, "the shared part must begin the block");

PosixPort& Block(CommPort* port) {
  return *static_cast<PosixPort*>(port->Platform);
}

struct SpeedEntry {
  uint32_t baud;
  speed_t code;
};
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

bool SpeedCode(uint32_t baud, speed_t* code) {
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.baud == baud) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

uint32_t BaudOf(speed_t code) {
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.code == code) return entry.baud;
  }
  return 0;
}

bool ReadCounters(int fd, LineErrorCounts* counts) {
  serial_icounter_struct icount{};
  if (ioctl(fd, TIOCGICOUNT, &icount) != 0) return false;
  *counts = {icount.frame, icount.parity, icount.overrun, icount.buf_overrun, icount.brk};
  return true;
}

// The counterpart of ClearCommError: gathers the line errors since the last call.
void GatherLineErrors(PosixPort& b) {
  if (!b.HasCounters) return;
  LineErrorCounts now{};
  if (!ReadCounters(b.Fd, &now)) {
    if (errno == ENOTTY || errno == EINVAL) b.HasCounters = false;
    return;
  }
  b.Shared.LineErrors |= LineErrorBits(b.Counters, now);
  b.Counters = now;
}

// A device that answers "input/output error" (or that it is gone) to a queue count or a write
// has been unplugged or hung up: from then on the port records "hardware missing" with the
// system's reason, and its operations fail at once instead of waiting on a dead device.
int FailedCall(CommPort* port, int error) {
  if (error == EIO || error == ENXIO || error == ENODEV) return DeviceLost(port, error);
  return MapPosixError(error);
}

int ReceivedWaiting(CommPort* port) {
  int waiting = 0;
  if (ioctl(Block(port).Fd, FIONREAD, &waiting) != 0) return FailedCall(port, errno);
  return waiting;
}

int TransmitWaiting(CommPort* port) {
  int waiting = 0;
  if (ioctl(Block(port).Fd, TIOCOUTQ, &waiting) != 0) return FailedCall(port, errno);
  return waiting;
}

tcflag_t CharSizeFlag(uint8_t bits) {
  switch (bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

int ModemLineBit(device::ModemLine line) {
  return line == device::ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
}

void ReadLineFromDevice(const termios& t, LineSettings& line) {
  line.BaudRate = BaudOf(cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5:
      line.ByteSize = 5;
      break;
    case CS6:
      line.ByteSize = 6;
      break;
    case CS7:
      line.ByteSize = 7;
      break;
    default:
      line.ByteSize = 8;
      break;
  }
  if ((t.c_cflag & PARENB) == 0) {
    line.Parity = NOPARITY;
  } else if ((t.c_cflag & CMSPAR) != 0) {
    line.Parity = (t.c_cflag & PARODD) != 0 ? MARKPARITY : SPACEPARITY;
  } else {
    line.Parity = (t.c_cflag & PARODD) != 0 ? ODDPARITY : EVENPARITY;
  }
  line.StopBits = (t.c_cflag & CSTOPB) != 0 ? TWOSTOPBITS : ONESTOPBIT;
  // A Linux tty starts with IXON set, which would swallow every 0x11 and 0x13 of a binary
  // frame; a COM port starts without software flow control, and so does this line.
  line.fOutX = 0;
  line.fInX = 0;
}

}  // namespace

namespace device {

// termios has no DTR/DSR handshake.
extern const Kind kKind = {PORT_TYPE_POSIX, sizeof(PosixPort), "POSIX", false};

std::string Name(int port_index) {
  const std::string path = ResolvePortDevice(port_index);
  return path.empty() ? PosixPortPath(port_index) : path;
}

int Open(CommPort* port) {
  PosixPort& b = Block(port);
  b.Fd = -1;
  const std::string path = Name(port->PortIndex);
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  int failure = 0;
  if (fd < 0) {
    failure = errno;
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0 ||
             tcgetattr(fd, &b.Device) != 0) {
    failure = errno;
    close(fd);
  }
  if (failure != 0) {
    port->Status = MapPosixError(failure);
    port->SystemError = failure;
    return port->Status;
  }

  b.Fd = fd;
  ReadLineFromDevice(b.Device, b.Shared.Line);
  b.HasCounters = ReadCounters(fd, &b.Counters);
  int lsr = 0;
  b.HasLineStatusRegister = ioctl(fd, TIOCSERGETLSR, &lsr) == 0;
  return PORT_OK;
}

int Close(CommPort* port) {
  PosixPort& b = Block(port);
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(b.Fd, TIOCMBIC, &lines);
  // The exclusive mark outlives this descriptor while another one holds the device open.
  ioctl(b.Fd, TIOCNXCL);
  return close(b.Fd) == 0 ? PORT_OK : MapPosixError(errno);
}

// A refusal is answered with its code alone, kept or not: the system's reason is not recorded.
int ApplyLine(CommPort* port, Refusal) {
  PosixPort& b = Block(port);
  const LineSettings& line = b.Shared.Line;
  speed_t speed{};
  if (!SpeedCode(line.BaudRate, &speed)) return PORT_ERR_BAUD;
  if (line.ByteSize < 5 || line.ByteSize > 8) return PORT_ERR_DATA_BITS;

  termios t = b.Device;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY | INPCK | IGNPAR);
  if (line.fOutX) t.c_iflag |= IXON;
  if (line.fInX) t.c_iflag |= IXOFF;
  if (line.fParity) t.c_iflag |= INPCK;
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= CREAD | CLOCAL | CharSizeFlag(line.ByteSize);
  switch (line.Parity) {
    case ODDPARITY:
      t.c_cflag |= PARENB | PARODD;
      break;
    case EVENPARITY:
      t.c_cflag |= PARENB;
      break;
    case MARKPARITY:
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case SPACEPARITY:
      t.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  if (line.StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
  if (line.fOutxCtsFlow || line.fRtsControl == LINE_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
  t.c_cc[VSTART] = static_cast<cc_t>(line.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(line.XoffChar);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);

  // A pty clears PARENB and still answers 0; that is no refusal.
  if (tcsetattr(b.Fd, TCSANOW, &t) != 0) {
    return errno == EINVAL ? PORT_ERR_BAUD : MapPosixError(errno);
  }
  // termios has no DTR and RTS modes: the lines are set to what the record says.
  SetModemLine(port, ModemLine::Dtr, line.fDtrControl != LINE_CONTROL_DISABLE);
  if (line.fRtsControl != LINE_CONTROL_HANDSHAKE) {
    SetModemLine(port, ModemLine::Rts, line.fRtsControl == LINE_CONTROL_ENABLE);
  }
  return PORT_OK;
}

// The answer is not looked at: a device without modem lines (a pty) still moves bytes.
void SetModemLine(CommPort* port, ModemLine line, bool on) {
  int bit = ModemLineBit(line);
  ioctl(Block(port).Fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void SetBreak(CommPort* port, bool on) {
  ioctl(Block(port).Fd, on ? TIOCSBRK : TIOCCBRK);
}

// A non-blocking read takes what is waiting, at most len bytes, without waiting for more:
// the received count and the read in one call.
int Read(CommPort* port, void* buffer, unsigned len) {
  PosixPort& b = Block(port);
  GatherLineErrors(b);
  ssize_t got = read(b.Fd, buffer, len);
  if (got <= 0) {
    port->Count = 0;
    if (got < 0 && errno != EAGAIN) GatherLineErrors(b);
    return PORT_ERR_RX_EMPTY;
  }
  port->Count = static_cast<uint32_t>(got);
  return PORT_OK;
}

int Write(CommPort* port, const void* data, unsigned len) {
  PosixPort& b = Block(port);
  GatherLineErrors(b);
  int waiting = TransmitWaiting(port);
  if (waiting == PORT_ERR_NOT_FOUND) return waiting;  // the device is gone: no retries
  if (waiting < 0) waiting = 0;
  const unsigned n = TransmitRoom(port, waiting, len);
  ssize_t put = n == 0 ? 0 : write(b.Fd, data, n);
  if (put < 0) {
    const int error = errno;
    port->Count = 0;
    if (FailedCall(port, error) == PORT_ERR_NOT_FOUND) return PORT_ERR_NOT_FOUND;
    if (error != EAGAIN) GatherLineErrors(b);
    put = 0;
  }
  port->Count = static_cast<uint32_t>(put);
  return WriteAnswer(port, len);
}

int RxCount(CommPort* port) {
  GatherLineErrors(Block(port));
  return ReceivedWaiting(port);
}

int TxCount(CommPort* port) {
  GatherLineErrors(Block(port));
  return TransmitWaiting(port);
}

QueueCounts Waiting(CommPort* port) {
  GatherLineErrors(Block(port));
  const int rx = ReceivedWaiting(port);
  return {rx, TransmitWaiting(port)};
}

void CollectLineErrors(CommPort* port) {
  GatherLineErrors(Block(port));
}

int ClearTx(CommPort* port) {
  if (tcflush(Block(port).Fd, TCOFLUSH) != 0) {
    port->Status = MapPosixError(errno);
    return port->Status;
  }
  return PORT_OK;
}

int ModemStatus(CommPort* port) {
  int lines = 0;
  if (ioctl(Block(port).Fd, TIOCMGET, &lines) != 0) return 0;  // no modem lines (a pty)
  int status = 0;
  if (lines & TIOCM_CTS) status |= MS_CTS_ON;
  if (lines & TIOCM_DSR) status |= MS_DSR_ON;
  if (lines & TIOCM_RNG) status |= MS_RING_ON;
  if (lines & TIOCM_CAR) status |= MS_RLSD_ON;
  return status;
}

// Blocks on the device until input arrives or timeout_ms passes. A hung-up device reports
// POLLHUP at once; the rest of the time is slept so a wait never spins.
void WaitForInput(CommPort* port, int timeout_ms) {
  if (platform::WaitForDescriptor(Block(port).Fd, platform::Readiness::Input, timeout_ms) ==
      platform::WaitEnd::HungUp) {
    // A hung-up device stays "ready" for ever: the rest of the time is waited without it, so
    // the wait neither spins nor stops serving the program's events.
    platform::WaitForEvents(timeout_ms);
  }
}

int TransmitterEmpty(CommPort* port) {
  PosixPort& b = Block(port);
  int waiting = TransmitWaiting(port);
  if (waiting > 0) return 0;
  if (!b.HasLineStatusRegister) return PORT_ERR_NOT_SUPPORTED;
  unsigned lsr = 0;
  if (ioctl(b.Fd, TIOCSERGETLSR, &lsr) != 0) return PORT_ERR_NOT_SUPPORTED;
  return (lsr & TIOCSER_TEMT) != 0 ? 1 : 0;
}

}  // namespace device

std::string PosixPortPath(int port_index) {
  return "/dev/ttyS" + std::to_string(port_index);
}

int MapPosixError(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      return PORT_ERR_NOT_FOUND;
    case EBUSY:
    case EACCES:
    case EPERM:
    case EWOULDBLOCK:
      return PORT_ERR_IN_USE;
    case ENOMEM:
      return PORT_ERR_NO_MEMORY;
    default:
      return PORT_ERR_GENERAL;
  }
}

uint32_t LineErrorBits(const LineErrorCounts& before, const LineErrorCounts& after) {
  uint32_t bits = 0;
  if (after.frame != before.frame) bits |= CE_FRAME;
  if (after.parity != before.parity) bits |= CE_RXPARITY;
  if (after.overrun != before.overrun) bits |= CE_OVERRUN;
  if (after.buf_overrun != before.buf_overrun) bits |= CE_RXOVER;
  if (after.brk != before.brk) bits |= CE_BREAK;
  return bits;
}
