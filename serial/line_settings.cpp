/*
 * Fills the cached line record, first with the fixed members of a fresh port and then with the
 * caller's parameters; no device is called, so the record must still be applied.
 */
#include "serial/line_settings.h"

#include "serial/port_codes.h"

void PrepareOpenedLine(LineSettings& line, int32_t rx_queue_size) {
  line.fBinary = 1;
  line.fParity = 0;
  line.fOutxCtsFlow = 0;
  line.fOutxDsrFlow = 0;
  line.fDtrControl = LINE_CONTROL_ENABLE;
  line.fRtsControl = LINE_CONTROL_ENABLE;
  line.fNull = 0;
  line.XonChar = 0x11;
  line.XoffChar = 0x13;
  // The limits are 16 bits wide: a queue of 4096 gives 1024, and 262143 is the largest size that
  // fits.
  line.XonLim = static_cast<uint16_t>(rx_queue_size / 4);
  line.XoffLim = static_cast<uint16_t>(rx_queue_size / 4);
  line.EofChar = 0;
  line.EvtChar = 0;
}

int StoreLineParameters(LineSettings& line, int baud, char parity, uint8_t data_bits,
                        int stop_bits) {
  if (baud > kHighestBaud) return PORT_ERR_BAUD;
  line.BaudRate = static_cast<uint32_t>(baud);
  line.ByteSize = data_bits;

  // Clearing bit 0x20 folds ASCII case: 'e' (0x65) becomes 'E' (0x45).
  switch (parity & ~0x20) {
    case 'E':
      line.Parity = EVENPARITY;
      break;
    case 'M':
      line.Parity = MARKPARITY;
      break;
    case 'N':
      line.Parity = NOPARITY;
      break;
    case 'O':
      line.Parity = ODDPARITY;
      break;
    case 'S':
      line.Parity = SPACEPARITY;
      break;
    default:
      return PORT_ERR_PARITY;
  }

  switch (stop_bits) {
    case 1:
      line.StopBits = ONESTOPBIT;
      break;
    case 2:
      line.StopBits = TWOSTOPBITS;
      break;
    default:
      return PORT_ERR_STOP_BITS;
  }
  return PORT_OK;
}
