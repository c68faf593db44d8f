#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "automation/request_processing.h"
#include "automation/testing/runner_fixture.h"
#include "platform/file_system.h"
#include "status/testing/error_log_reader.h"

namespace {

using runner_testing::Bytes;
using runner_testing::RunnerTest;

// A full disk: the output file cannot be replaced. The previous batch's output must not stay
// to be read as this one's, the status claims no records, and the log says why. The journal
// of the request in hand cannot grow either: said once, and the request still finishes.
TEST_F(RunnerTest, AnOutputFileThatCannotBeWrittenIsLoggedAndClaimsNoRecords) {
  const std::string output = folder_.File("output.txt");
  std::ofstream(output, std::ios::binary) << "the previous batch's records\r\n";
  Bytes persons;
  for (int i = 0; i < 300; ++i) {
    Bytes record(24, 0);
    record[0] = 'R';
    persons.insert(persons.end(), record.begin(), record.end());
  }
  uploads_ = {persons};
  std::ofstream(folder_.File("request.cfg"), std::ios::binary) << "TERM1\r\nY\r\n";

  // Files may grow to 1 kB: the log and the status file fit, 300 report lines do not.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const rlimit small{1024, saved.rlim_max};
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  ProcessRequestFile(station_, folder_.File("request.cfg"));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);

  EXPECT_EQ(desk_->results.size(), 300u);  // the records were received
  EXPECT_FALSE(std::ifstream(output, std::ios::binary).good())
      << "the previous output is still there";
  EXPECT_EQ(platform_testing::ReadWholeFile(folder_.File("mavlon.sta")), "1,0\r\n");
  const std::vector<std::string> logged =
      automation_testing::LoggedMessagesIn(folder_.File("errorlog.txt"));
  EXPECT_EQ(logged,
            (std::vector<std::string>{
                "1,0",
                "Zaznam pozadavku nelze zapsat: " + folder_.File("request.cfg.in-hand") +
                    ": File too large",
                "Vystupni soubor nelze zapsat: " + output + ": File too large", "1,0"}));
  EXPECT_FALSE(platform::FileExists(folder_.File("request.cfg.in-hand")));
}

}  // namespace
