/*
 * Checks the argument parser with whole command lines written as one string. parse() splits the
 * string at white space and passes the words to parse_command_line(), whose result carries either
 * options or an error text. The first three tests read the options of accepted lines; the last
 * walks a table of rejected lines and looks at how each error begins.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orvane_sim {
namespace {

// There is no quoting, so a value with a space in it cannot be written here. The views are made
// after the last push_back, because a growing store may move its strings and leave earlier views
// dangling.
std::vector<std::string_view> words(const std::string& line, std::vector<std::string>& store) {
  std::istringstream in(line);
  std::string w;
  while (in >> w) store.push_back(w);
  return {store.begin(), store.end()};
}

ParsedCommandLine parse(const std::string& line) {
  // Static, because the views passed to the parser point into these strings and must not die with
  // this call. The next parse() clears them, so read one result before asking for another.
  static std::vector<std::string> store;
  store.clear();
  store.reserve(64);
  return parse_command_line(words(line, store));
}

TEST(CommandLine, ReadsTerminalsTimingAndFaults) {
  // Covers both spellings of a value, after a space and after "=", and both number bases: 0x1F is
  // address 31.
  const ParsedCommandLine p = parse(
      "--link /tmp/com1 --term 1:master --term=0x1F:slave --baud 1200 --bits 11 --dt "
      "--capacity 300 --name KANTYNA --refuse 2,4 --ignore all --wrong-length 3 "
      "--noise 250:6 --seed 9 --silence 5:1000 --capture /tmp/cap.txt --beacon-ms 40");
  ASSERT_TRUE(p.options.has_value()) << p.error;
  const SimOptions& o = *p.options;
  EXPECT_EQ(o.link, "/tmp/com1");
  ASSERT_EQ(o.terminals.size(), 2u);
  EXPECT_EQ(o.terminals[0].address, 1);
  EXPECT_EQ(o.terminals[0].mode, TerminalMode::master);
  EXPECT_EQ(o.terminals[1].address, 0x1F);
  EXPECT_EQ(o.terminals[1].mode, TerminalMode::slave);
  EXPECT_EQ(o.timing.baud, 1200u);
  EXPECT_EQ(o.timing.bits_per_byte, 11u);
  EXPECT_EQ(o.timing.beacon_period, std::chrono::milliseconds{40});
  EXPECT_TRUE(o.profile.date_time_records);
  EXPECT_EQ(o.profile.capacity, 300u);
  EXPECT_EQ(o.profile.name, "KANTYNA");
  EXPECT_TRUE(o.faults.refuse.contains(2));
  EXPECT_TRUE(o.faults.refuse.contains(4));
  EXPECT_FALSE(o.faults.refuse.contains(3));
  // "all" has to match whatever the count is, so an arbitrary large one is tried.
  EXPECT_TRUE(o.faults.ignore.contains(12345));
  EXPECT_TRUE(o.faults.wrong_length.contains(3));
  EXPECT_TRUE(o.faults.beacon_after_upload.empty());
  ASSERT_TRUE(o.faults.noise.has_value());
  EXPECT_EQ(o.faults.noise->every, std::chrono::milliseconds{250});
  EXPECT_EQ(o.faults.noise->length, 6u);
  EXPECT_EQ(o.faults.seed, 9u);
  ASSERT_TRUE(o.faults.silence.has_value());
  EXPECT_EQ(o.faults.silence->after_frame, 5u);
  EXPECT_EQ(o.faults.silence->length, std::chrono::milliseconds{1000});
  EXPECT_EQ(o.capture, "/tmp/cap.txt");
}

TEST(CommandLine, DefaultsMatchTheUsualLine) {
  const ParsedCommandLine p = parse("--link /tmp/com1 --term 1:slave");
  ASSERT_TRUE(p.options.has_value()) << p.error;
  EXPECT_EQ(p.options->timing.baud, 19200u);
  EXPECT_EQ(p.options->timing.bits_per_byte, 10u);
  EXPECT_EQ(p.options->timing.beacon_period, std::chrono::milliseconds{50});
  EXPECT_EQ(p.options->profile.capacity, 2500u);
  EXPECT_FALSE(p.options->profile.date_time_records);
}

// Neither line has --link or --term, which the table in the next test shows to be required
// otherwise.
TEST(CommandLine, HelpAndVersionNeedNothingElse) {
  const ParsedCommandLine p = parse("--help");
  ASSERT_TRUE(p.options.has_value()) << p.error;
  EXPECT_TRUE(p.options->help);
  const ParsedCommandLine v = parse("--version");
  ASSERT_TRUE(v.options.has_value()) << v.error;
  EXPECT_TRUE(v.options->version);
}

// The pair 7 and 0x07 is one address written twice, so duplicates must be found on the parsed
// number and not on the text.
TEST(CommandLine, MistakesNameTheOptionAtFault) {
  const struct {
    const char* line;
    const char* starts;
  } cases[] = {
      {"--term 1:slave", "--link"},
      {"--link /tmp/x", "--term"},
      {"--link /tmp/x --term 1:slave --term 2:slave --term 3:slave --term 4:slave --term 5:slave",
       "--term"},
      {"--link /tmp/x --term 1:master --term 2:master", "--term"},
      {"--link /tmp/x --term 7:slave --term 0x07:master", "--term"},
      {"--link /tmp/x --term 1:boss", "--term"},
      {"--link /tmp/x --term 256:slave", "--term"},
      {"--link /tmp/x --term 1", "--term"},
      {"--link /tmp/x --term 1:slave --baud", "--baud"},
      {"--link /tmp/x --term 1:slave --baud 19200x", "--baud"},
      {"--link /tmp/x --term 1:slave --refuse 0", "--refuse"},
      {"--link /tmp/x --term 1:slave --ignore 1,,2", "--ignore"},
      {"--link /tmp/x --term 1:slave --noise 100", "--noise"},
      {"--link /tmp/x --term 1:slave --silence x:1", "--silence"},
      {"--link /tmp/x --term 1:slave --dt=1", "--dt"},
      {"--link /tmp/x --term 1:slave --name 12345678901234567", "--name"},
      {"--link /tmp/x --term 1:slave --parity", "unknown option --parity"},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine p = parse(c.line);
    EXPECT_FALSE(p.options.has_value()) << c.line;
    // rfind() from position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(p.error.rfind(c.starts, 0), 0u) << c.line << " gave: " << p.error;
  }
}

}  // namespace
}  // namespace orvane_sim
