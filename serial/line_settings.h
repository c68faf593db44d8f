// The line settings a driver caches for its port: the members of the Windows device control
// block that the program sets or shows. Every change is made here first and the whole record
// is then applied to the device, so a change that was refused halfway is applied by the next
// operation that applies the record.
#pragma once

#include <cstdint>

// Parity numbers of the record.
constexpr uint8_t NOPARITY = 0;
constexpr uint8_t ODDPARITY = 1;
constexpr uint8_t EVENPARITY = 2;
constexpr uint8_t MARKPARITY = 3;
constexpr uint8_t SPACEPARITY = 4;

// Stop-bit numbers of the record.
constexpr uint8_t ONESTOPBIT = 0;
constexpr uint8_t TWOSTOPBITS = 2;

// Modes of the DTR and RTS lines.
constexpr uint8_t LINE_CONTROL_DISABLE = 0;
constexpr uint8_t LINE_CONTROL_ENABLE = 1;
constexpr uint8_t LINE_CONTROL_HANDSHAKE = 2;

constexpr int kHighestBaud = 115200;

struct LineSettings {
  uint32_t BaudRate;
  uint8_t ByteSize;
  uint8_t Parity;
  uint8_t StopBits;
  uint8_t fBinary;
  uint8_t fParity;  // check the parity of received bytes
  uint8_t fOutxCtsFlow;
  uint8_t fOutxDsrFlow;
  uint8_t fDtrControl;
  uint8_t fRtsControl;
  uint8_t fDsrSensitivity;
  uint8_t fTXContinueOnXoff;
  uint8_t fOutX;
  uint8_t fInX;
  uint8_t fErrorChar;
  uint8_t fNull;
  uint8_t fAbortOnError;
  uint16_t XonLim;
  uint16_t XoffLim;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
};

// Sets the members the program fixes for a freshly opened port: binary, no parity check, no
// flow control, DTR and RTS on, XON 0x11 / XOFF 0x13 with both limits at a quarter of the
// receive queue. The rest keeps what the device reported.
void PrepareOpenedLine(LineSettings& line, int32_t rx_queue_size);

// Stores a new rate, data bits, parity letter and stop bits in the record. Returns 0 when
// the record is ready to apply, or the refusal: PORT_ERR_BAUD above 115200 (nothing stored),
// PORT_ERR_PARITY for an unknown letter (rate and data bits already stored),
// PORT_ERR_STOP_BITS for other than 1 or 2 stop bits (rate, bits and parity already stored).
// Lower-case parity letters count as upper case; data bits are not checked here.
int StoreLineParameters(LineSettings& line, int baud, char parity, uint8_t data_bits,
                        int stop_bits);
