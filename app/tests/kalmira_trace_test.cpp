// The trace of the line ([Trace] File) of the real program against the real orvane-sim: every
// frame the simulator received is in it as it was written, with its acknowledgment, the upload
// and the request around them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/tests/binary_fixture.h"

namespace {

using kalmira_e2e::Rig;
using kalmira_e2e::Settings;
using kalmira_e2e::TerminalEntry;

std::string LowerHex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char pair[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, i == 0 ? "%02x" : " %02x", bytes[i]);
    text += pair;
  }
  return text;
}

TEST(KalmiraTrace, ARequestWithAnUploadIsTracedFrameByFrame) {
  Settings settings;
  settings.terminals = {TerminalEntry{true, 1, 1}, TerminalEntry{}, TerminalEntry{},
                        TerminalEntry{}};
  settings.trace_file = "line-trace.txt";
  Rig rig({"--term", "1:slave"}, settings);
  ASSERT_TRUE(rig.Started());
  ASSERT_EQ(rig.Request("TERM1\r\nS\r\n", 2).size(), 2u);
  EXPECT_EQ(rig.Stop().code, 0);

  const std::string trace = rig.Read("line-trace.txt");
  // Every frame the terminal received, as the program wrote it, with the trace's reading.
  const std::vector<kalmira_e2e::Frame> captured = rig.Captured();
  ASSERT_FALSE(captured.empty());
  for (const kalmira_e2e::Frame& frame : captured) {
    EXPECT_NE(trace.find(" PC>line " + LowerHex(frame.bytes) + " | frame to 1: '"),
              std::string::npos)
        << LowerHex(frame.bytes) << "\n" << trace;
  }
  for (const char* expected : {
           "COM1 open    19200 baud",
           " PC>line 01 04 53 58 | frame to 1: 'S', length 4, checksum ok\n",
           " PC>line 01 04 41 46 | frame to 1: 'A' (poll), length 4, checksum ok\n",
           " line>PC 06 | acknowledgment, ",
           "upload 27 bytes, 1 records, ",
           "COM1 RTS     on (transmit)",
           "COM1 RTS     off (receive)",
           "      note    request taken: ",
           "      note    request done, final status 1,1\n",
           "COM1 close",
       }) {
    EXPECT_NE(trace.find(expected), std::string::npos) << expected << "\n" << trace;
  }
}

}  // namespace
