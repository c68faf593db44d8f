// kalmira --probe against the real orvane-sim on pseudo-terminals: terminals at addresses and
// rates the settings do not name are found and said to differ, a missing terminal ends with 1,
// and a line that a running Kalmira holds is left alone (exit 3, nothing sent).
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/tests/binary_fixture.h"

namespace {

using kalmira_e2e::Rig;
using kalmira_e2e::Settings;
using kalmira_e2e::TerminalEntry;

// The JSON document's entry of one line at one baud (the probe writes one to a text line).
std::string EntryOf(const std::string& json, const std::string& port, int baud) {
  size_t from = 0;
  for (;;) {
    const size_t at = json.find("\n  {\"port\": \"" + port + "\"", from);
    if (at == std::string::npos) return "";
    const size_t end = json.find('\n', at + 1);
    std::string entry = json.substr(at + 1, end - at - 1);
    if (entry.find("\"baud\": " + std::to_string(baud) + ",") != std::string::npos) return entry;
    from = at + 1;
  }
}

class ProbeTest : public ::testing::Test {
 protected:
  // Settings with these terminals; COM n of `lines` is the simulated line n (from 1).
  void WriteSettings(const Settings& settings, const std::vector<const SimProcess*>& lines) {
    std::string ini = "[Konfigurace]\r\nCfg_binary=" + kalmira_e2e::SettingsRecordHex(settings) +
                      "\r\nPATH_data=" + folder_.Path() + "\r\n[Porty]\r\n";
    for (size_t i = 0; i < lines.size(); ++i) {
      ini += "COM" + std::to_string(i + 1) + "=" + lines[i]->LinkPath() + "\r\n";
    }
    std::ofstream(folder_.File("kalmira.ini"), std::ios::binary) << ini;
  }
  kalmira_e2e::OneRun Probe(std::vector<std::string> args, const std::string& instance = "") {
    args.insert(args.begin(), {"--probe", "--ini", folder_.File("kalmira.ini")});
    const std::string name = instance.empty() ? "probe-" + std::to_string(getpid()) : instance;
    // Each line and baud is listened to for 3 s before its polls: five rates take 15 s and more.
    return kalmira_e2e::RunKalmira(args, folder_.Path(), {"KALMIRA_INSTANCE=" + name},
                                   std::chrono::seconds(90));
  }
  // The probe writes nothing beside what the test itself put there.
  void ExpectNothingWritten() {
    for (const char* name : {"errorlog.txt", "binarni.bin", "mavlon.sta"}) {
      EXPECT_NE(access(folder_.File(name).c_str(), F_OK), 0) << name;
    }
  }

  platform_testing::TempFolder folder_;
};

// Two SLAVEs at addresses the settings do not use on COM1, where T1 (address 1) is missing, and
// a MASTER on COM2, which the settings do not use at all.
TEST_F(ProbeTest, FindsEveryTerminalAndSaysWhichAreNotConfigured) {
  SimProcess com1(ORVANE_SIM_BINARY, {"--term", "3:slave", "--term", "7:slave"});
  SimProcess com2(ORVANE_SIM_BINARY, {"--term", "5:master"});
  ASSERT_TRUE(com1.Ready() && com2.Ready());
  Settings settings;
  settings.terminals = {TerminalEntry{true, 1, 1}, TerminalEntry{}, TerminalEntry{},
                        TerminalEntry{}};
  WriteSettings(settings, {&com1, &com2});

  const kalmira_e2e::OneRun run = Probe({"COM1", "COM2", "--addresses", "1-8", "--json"});
  EXPECT_EQ(run.exit.code, 1) << run.err;  // T1 did not answer
  const std::string com1_entry = EntryOf(run.out, "COM1", 19200);
  EXPECT_NE(com1_entry.find("\"master\": false"), std::string::npos) << run.out;
  EXPECT_NE(com1_entry.find("{\"address\": 3, "), std::string::npos) << com1_entry;
  EXPECT_NE(com1_entry.find("{\"address\": 7, "), std::string::npos) << com1_entry;
  EXPECT_NE(com1_entry.find("\"status_text\": \"ORVANE SIM 3\""), std::string::npos) << com1_entry;
  EXPECT_EQ(com1_entry.find("\"configured\": true"), std::string::npos) << com1_entry;
  EXPECT_NE(com1_entry.find("\"missing\": [1]"), std::string::npos) << com1_entry;
  EXPECT_NE(com1_entry.find("\"stray_bytes\": 0,"), std::string::npos) << com1_entry;

  const std::string com2_entry = EntryOf(run.out, "COM2", 19200);
  EXPECT_NE(com2_entry.find("\"master\": true"), std::string::npos) << run.out;
  EXPECT_NE(com2_entry.find("{\"address\": 5, "), std::string::npos) << com2_entry;
  EXPECT_NE(com2_entry.find("\"mode\": \"MASTER\", \"persons\": 0, \"configured\": false"),
            std::string::npos)
      << com2_entry;
  // Progress on stderr, the address counted among those asked.
  EXPECT_NE(run.err.find("address 8 (8 of 8)"), std::string::npos) << run.err;
  ExpectNothingWritten();
}

// T1 is configured at address 4 at the settings' 19200 baud, but the terminal runs at 9600.
TEST_F(ProbeTest, ATerminalAtAnotherBaudIsFoundWithEveryRate) {
  SimProcess com1(ORVANE_SIM_BINARY, {"--term", "4:slave", "--baud", "9600"});
  ASSERT_TRUE(com1.Ready());
  Settings settings;
  settings.terminals = {TerminalEntry{true, 4, 1}, TerminalEntry{}, TerminalEntry{},
                        TerminalEntry{}};
  WriteSettings(settings, {&com1});

  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  const Case cases[] = {
      {{"--addresses", "3-5", "--json"}, 1},                   // the settings' rate: missing
      {{"--addresses", "3-5", "--baud", "all", "--json"}, 0},  // found at 9600
  };
  kalmira_e2e::OneRun all;
  for (const Case& c : cases) {
    all = Probe(c.args);
    EXPECT_EQ(all.exit.code, c.exit_code) << all.err;
    EXPECT_NE(EntryOf(all.out, "COM1", 19200).find("\"answered\": [], \"missing\": [4]"),
              std::string::npos)
        << all.out;
  }
  const std::string at9600 = EntryOf(all.out, "COM1", 9600);
  EXPECT_NE(at9600.find("{\"address\": 4, "), std::string::npos) << all.out;
  EXPECT_NE(at9600.find("\"configured\": true"), std::string::npos) << at9600;
  EXPECT_NE(at9600.find("answers at 9600 baud; the settings use 19200"), std::string::npos)
      << at9600;
  ExpectNothingWritten();
}

TEST_F(ProbeTest, AWrongCommandLineIsUsage) {
  SimProcess com1(ORVANE_SIM_BINARY, {"--term", "1:slave"});
  ASSERT_TRUE(com1.Ready());
  Settings settings;
  WriteSettings(settings, {&com1});
  const std::vector<std::string> wrong[] = {
      {"--baud", "300"}, {"--addresses", "0-9"}, {"--addresses", "9-3"}, {"COM33"}, {}};
  for (const std::vector<std::string>& args : wrong) {
    const kalmira_e2e::OneRun run = Probe(args);
    EXPECT_EQ(run.exit.code, 2) << run.err;
    EXPECT_NE(run.err.find("kalmira --probe: "), std::string::npos) << run.err;
  }
}

// A Kalmira runs with the line: the probe says so and how to stop it, and sends nothing.
TEST_F(ProbeTest, ALineHeldByARunningKalmiraIsLeftAlone) {
  Settings settings;
  settings.terminals = {TerminalEntry{true, 1, 1}, TerminalEntry{}, TerminalEntry{},
                        TerminalEntry{}};
  Rig rig({"--term", "1:slave"}, settings);
  ASSERT_TRUE(rig.Started());
  // The rig's program runs under its folder's name.
  const std::string ini = rig.File("kalmira.ini");
  const std::string folder = ini.substr(0, ini.rfind('/'));
  const std::string instance = folder.substr(folder.rfind('/') + 1);
  const std::vector<std::string> args = {"--probe", "--ini", rig.File("kalmira.ini"),
                                         "--addresses", "200-210"};
  const kalmira_e2e::OneRun run =
      kalmira_e2e::RunKalmira(args, folder, {"KALMIRA_INSTANCE=" + instance});
  EXPECT_EQ(run.exit.code, 3) << run.err;
  EXPECT_NE(run.err.find("a running Kalmira holds the lines"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Stop it first"), std::string::npos) << run.err;
  for (const kalmira_e2e::Frame& frame : rig.Captured()) {
    EXPECT_TRUE(frame.Address() < 200 || frame.Address() > 210) << frame.note;
  }
  EXPECT_TRUE(rig.Running());
}

}  // namespace
