// The ten lines a driver's DumpState prints about an open port.
#pragma once

#include <cstdint>

#include "serial/comm_port.h"
#include "serial/line_settings.h"

struct PortDumpFacts {
  const char* PortTypeName;  // "MS Windows", "POSIX", ...
  const LineSettings* Line;
  int RxWaiting;
  int RxFree;
  int TxWaiting;
  int TxFree;
  int LineStatus;       // the port's LineStatus answer
  uint32_t LineErrors;  // the accumulated line-error word
  int ModemStatus;      // the port's ModemStatus answer
  uint32_t UartWord;
};

void PrintPortDump(const PortDumpFacts& facts, const LinePrinter& print);
