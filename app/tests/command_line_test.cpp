/*
 * Passes argument lists to ParseCommandLine and checks the CommandLine it returns, without
 * starting the program. The first two tests read the fields that accepted lines set; the last
 * compares only the error text, which accepted lines leave empty.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLineTest, OptionsAndTheirSpellings) {
  CommandLine line = ParseCommandLine({"--headless", "--ini", "a.ini"});
  EXPECT_TRUE(line.headless);
  EXPECT_EQ(line.ini, "a.ini");
  EXPECT_EQ(line.error, "");

  // The value is all that follows the equals sign, so the space stays inside one file name.
  EXPECT_EQ(ParseCommandLine({"--ini=b c.ini"}).ini, "b c.ini");
  EXPECT_TRUE(ParseCommandLine({"-h"}).help);
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  EXPECT_TRUE(ParseCommandLine({"--version"}).version);
  EXPECT_EQ(ParseCommandLine({"--service"}).service, CommandLine::Service::Run);
  EXPECT_EQ(ParseCommandLine({"--install-service", "--ini", "a.ini"}).service,
            CommandLine::Service::Install);
  EXPECT_EQ(ParseCommandLine({"--remove-service"}).service, CommandLine::Service::Remove);
  // Running headless is not a service mode by itself.
  EXPECT_EQ(ParseCommandLine({"--headless"}).service, CommandLine::Service::None);
}

TEST(CommandLineTest, TheProbeTakesItsLinesAndOptions) {
  // The two lines stand on either side of --ini, so a.ini must go to its option and not into
  // probe_lines, which keeps the order given.
  const CommandLine line = ParseCommandLine(
      {"--probe", "COM2", "--ini", "a.ini", "/dev/ttyUSB0", "--baud=all", "--addresses", "3-9",
       "--json"});
  EXPECT_EQ(line.error, "");
  EXPECT_TRUE(line.probe);
  EXPECT_EQ(line.probe_lines, (std::vector<std::string>{"COM2", "/dev/ttyUSB0"}));
  EXPECT_EQ(line.baud, "all");
  EXPECT_EQ(line.addresses, "3-9");
  EXPECT_TRUE(line.json);
  EXPECT_EQ(ParseCommandLine({"--headless", "--trace", "t.txt"}).trace, "t.txt");
}

TEST(CommandLineTest, WhatIsWrongIsSaid) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // An option after --ini is not taken as its file name, --inifile does not pass as --ini, and
  // COM1 is refused without --probe.
  const Case cases[] = {
      {{"--ini"}, "--ini needs a value (--ini FILE)"},
      {{"--ini="}, "--ini needs a value (--ini FILE)"},
      {{"--ini", "--headless"}, "--ini needs a value (--ini FILE)"},
      {{"--inifile"}, "unknown argument '--inifile'"},
      {{"-x"}, "unknown argument '-x'"},
      {{"COM1"}, "unknown argument 'COM1'"},
      {{"--json"}, "--baud, --addresses and --json go with --probe"},
      {{"--probe", "--set", "Adr1=3"},
       "--probe goes alone (with --ini, its lines, --baud, --addresses and --json)"},
      {{"--probe", "--baud"}, "--baud needs a value (--baud all|RATE)"},
      {{"--trace"}, "--trace needs a value (--trace FILE)"},
  };
  // The failure message prints args[0], so a case needs at least one argument.
  for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << c.args[0];
}

}  // namespace
