// Result codes of the serial driver: 0 or a non-negative value on success, one of these on
// failure. A port keeps the last one recorded in its Status until ClearError.
#pragma once

enum PortCode : int {
  PORT_OK = 0,
  PORT_ERR_GENERAL = -1,         // platform error without a closer code
  PORT_ERR_BAD_PORT = -2,        // invalid port identifier
  PORT_ERR_IN_USE = -3,          // port in use or access denied
  PORT_ERR_NO_MEMORY = -5,       // memory exhausted
  PORT_ERR_RX_EMPTY = -8,        // nothing received (empty queue, or a read time-out)
  PORT_ERR_TX_FULL = -9,         // the transmitter did not take every byte
  PORT_ERR_NOT_FOUND = -14,      // no such port, or hardware missing
  PORT_ERR_NOT_SUPPORTED = -24,  // operation not supported by this driver
  PORT_ERR_BAUD = -25,           // illegal baud rate
  PORT_ERR_PARITY = -26,         // illegal parity letter
  PORT_ERR_DATA_BITS = -27,      // illegal data bits
  PORT_ERR_STOP_BITS = -28,      // illegal stop bits
  PORT_ERR_TX_BUSY = -36,        // transient refusal of output; retried like PORT_ERR_TX_FULL
};

// Line-error bits of a port's LineErrors word (the Windows communications error word).
enum LineErrorBit : unsigned {
  CE_RXOVER = 0x1,    // receive buffer overflow
  CE_OVERRUN = 0x2,   // hardware overrun
  CE_RXPARITY = 0x4,  // parity error
  CE_FRAME = 0x8,     // framing error
  CE_BREAK = 0x10,    // break received
  CE_TXFULL = 0x100,  // transmit queue full
  CE_MODE = 0x8000,   // mode not supported
};

// Bits of the ModemStatus answer.
enum ModemStatusBit : int {
  MS_CTS_ON = 0x10,
  MS_DSR_ON = 0x20,
  MS_RING_ON = 0x40,
  MS_RLSD_ON = 0x80,  // carrier detect
};
