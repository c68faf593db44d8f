// kalmira --probe: which terminals answer on which line and at which baud, compared with the
// settings, for the person who wires the line. It opens the lines through the program's own
// driver and finds the terminals with the program's own detection steps (station/line_probe.h),
// holds the single-instance locks so that it never shares a line with a running Kalmira, and
// writes nothing to errorlog.txt or the data folder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/settings_file.h"

struct ProbeOptions {
  std::vector<std::string> lines;  // COMn or a device; empty: every COM port the settings use
  std::string baud;                // "all", a rate, or empty: the settings' K_Baud1
  std::string addresses;           // "A-B" or "A"; empty: 1-255
  bool json = false;
};

// Exit codes: every configured terminal of the probed lines answered.
constexpr int kProbeAllAnswered = 0;
constexpr int kProbeSomeMissing = 1;
constexpr int kProbeUsage = 2;
constexpr int kProbeLineNotOpened = 3;  // also: a running Kalmira holds the lines

// Progress goes to `err` as it scans; the result to `out`.
int RunProbeCommand(const SettingsFile& file, const ProbeOptions& options, std::FILE* out,
                    std::FILE* err);
