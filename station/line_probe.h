// What answers on one line at one baud, found with the terminal's own detection steps: a listen
// for the MASTER beacon, the poll frame to each address in turn with the acknowledgment awaited
// as the mode detection awaits it, and the status record ('S', a read that changes nothing on
// the terminal) of each terminal that answered. Besides, what came over the line that was no
// beacon and no answer, and the line errors the port reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terminal/status_record.h"

struct ProbePlan {
  int PortIndex = 0;  // 0 for COM1
  int Baud = 19200;
  int FirstAddress = 1;
  int LastAddress = 255;
  uint32_t ListenMs = 3000;  // how long to listen for a beacon before the polls
};

struct ProbedTerminal {
  int Address = 0;
  // From the poll frame's last bit on the wire to the first byte the program read: an answer
  // that came while the line was still turned to transmit reads as the turn-round time.
  double AnswerMs = 0;
  bool StatusRead = false;
  TerminalStatus Status;
  long long ClockDriftS = 0;  // the terminal's clock less the PC's, when Status.ClockValid
};

struct LineErrorsSeen {
  bool Framing = false;
  bool Parity = false;
  bool Overrun = false;
  bool Break = false;
  bool Any() const { return Framing || Parity || Overrun || Break; }
};

struct LineProbe {
  int PortIndex = 0;
  int Baud = 0;
  bool Opened = false;
  int OpenError = 0;  // the system's reason when the port did not open
  bool Master = false;
  std::vector<ProbedTerminal> Answered;
  uint32_t StrayBytes = 0;  // bytes that were neither a beacon nor an answer
  uint32_t BadAnswers = 0;  // polls answered with another byte than the acknowledgment
  LineErrorsSeen Errors;
};

// Called before each poll: the address, its place n (from 1) among m.
using ProbeProgress = std::function<void(int address, int n, int m)>;

// Opens the line at the plan's baud (the program's line format), probes it and closes it.
LineProbe ProbeLine(const ProbePlan& plan, const ProbeProgress& progress);

// The words of one hint for what the line showed, or empty: stray bytes, wrong answers and line
// errors point at another baud or parity, swapped wires, two terminals at one address or noise.
std::string ProbeHint(const LineProbe& probe);
