/*
 * Formats a snapshot of a port's settings, queue counts and status words as text and hands it to
 * the caller's printer one line at a time. The port itself is not touched: the caller gathers the
 * facts first, and the line settings pointer among them must not be null. Flags pass through Bit
 * and control characters through Widened before PrintLine formats them.
 */
#include "serial/port_dump.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The attribute has the compiler check the arguments against the format as for printf; 2 and 3 are
// the positions of the format and of the first variable argument.
__attribute__((format(printf, 2, 3))) void PrintLine(const LinePrinter& print, const char* format,
                                                     ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // Text beyond 255 characters is cut off and the result is still terminated, so a long port type
  // name cannot overrun the buffer.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  print(line);
}

// Gives 0 or 1 rather than the masked value, so a flag takes one digit: CE_TXFULL set would
// otherwise print as 256.
int Bit(uint32_t word, uint32_t bit) {
  return (word & bit) != 0 ? 1 : 0;
}

// Characters are widened as signed bytes before "%02x", so 0x80 and above print as ffffff80.
unsigned Widened(char c) {
  // The step through signed char gives the same output where plain char is unsigned; 0x11 stays
  // 11.
  return static_cast<unsigned>(static_cast<int>(static_cast<signed char>(c)));
}

}  // namespace

void PrintPortDump(const PortDumpFacts& facts, const LinePrinter& print) {
  const LineSettings& line = *facts.Line;
  const auto ls = static_cast<uint32_t>(facts.LineStatus);
  const auto ms = static_cast<uint32_t>(facts.ModemStatus);
  const uint32_t errors = facts.LineErrors;

  print("");
  PrintLine(print, "Port type:  %s  DCB BaudRate: %-6d  ByteSize: %1d  Parity: %1d",
            facts.PortTypeName, static_cast<int>(line.BaudRate), line.ByteSize, line.Parity);
  PrintLine(print, "StopBits: %1d fBinary: %1d  fRtsControl: %1d", line.StopBits, line.fBinary,
            line.fRtsControl);
  PrintLine(
      print, "Parity: %1d  OutCtsFlow: %1d  OutDsrFlow: %1d  DtrControl: %1d  OutX: %1d  InX: %1d",
      line.fParity, line.fOutxCtsFlow, line.fOutxDsrFlow, line.fDtrControl, line.fOutX, line.fInX);
  PrintLine(print, "Null: %1d  DtrControl: %1d  RtsControl: %1d  XonChar: %02x  XoffChar: %02x",
            line.fNull, line.fDtrControl, line.fRtsControl, Widened(line.XonChar),
            Widened(line.XoffChar));
  PrintLine(print, "XonLim: %-5u XoffLim: %-5u EofChr: %02x  EvtChr: %02x", unsigned{line.XonLim},
            unsigned{line.XoffLim}, Widened(line.EofChar), Widened(line.EvtChar));
  // These four flags come from the LineStatus answer, while the CE_ flags below come from the
  // accumulated error word, so the two may differ.
  PrintLine(print, "RX count/free: %5d/%-5d  TX count/free: %5d/%-5d  BREAK/FE/OE/PE: %d%d%d%d",
            facts.RxWaiting, facts.RxFree, facts.TxWaiting, facts.TxFree, Bit(ls, CE_BREAK),
            Bit(ls, CE_FRAME), Bit(ls, CE_OVERRUN), Bit(ls, CE_RXPARITY));
  PrintLine(print, "CE_BREAK:%d  CE_FRAME:%d  CE_MODE:%d CE_OVERRUN:%d", Bit(errors, CE_BREAK),
            Bit(errors, CE_FRAME), Bit(errors, CE_MODE), Bit(errors, CE_OVERRUN));
  // The last four digits follow the order of their label: a modem status of 0x30 prints 1100, CTS
  // and DSR on.
  PrintLine(print, "CE_RXOVER:%d CE_RXPARITY:%d CE_TXFULL:%d  CTS/DSR/RI/CD: %d%d%d%d",
            Bit(errors, CE_RXOVER), Bit(errors, CE_RXPARITY), Bit(errors, CE_TXFULL),
            Bit(ms, MS_CTS_ON), Bit(ms, MS_DSR_ON), Bit(ms, MS_RING_ON), Bit(ms, MS_RLSD_ON));
  // "%04.4x": the precision already pads to four digits, so "%.4x" prints the same.
  PrintLine(print, "8250:%.4x", facts.UartWord);
}
