/*
 * Checks what the error log and the status file hold on disk, byte for byte. The fixture points
 * StartDirectory and PATH_data at one fresh temporary folder and installs a recording desk. The
 * tests call WriteErrorLog and ReportStatus, then read the files back and look at the desk's
 * panel. Logged lines go through a helper that checks the form of the stamp and strips it, so no
 * expectation depends on the clock.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>
#include <sstream>
#include <string>

#include "automation/status_files.h"
#include "config/working_settings.h"
#include "platform/desk.h"

namespace {

// Binary mode keeps CR LF visible to the comparisons. A file that cannot be opened reads as an
// empty string, so absence has to be tested with Exists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

class StatusFilesTest : public ::testing::Test {
 protected:
  StatusFilesTest() {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/kalmira-status-XXXXXX";
    dir_ = mkdtemp(pattern);
    ResetWorkingSettings();
    saved_start_ = StartDirectory;
    StartDirectory = dir_;
    PATH_data = dir_;
  }
  ~StatusFilesTest() override {
    StartDirectory = saved_start_;
    ResetWorkingSettings();
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string Log() { return Slurp(dir_ + "/errorlog.txt"); }

  std::string dir_;
  std::string saved_start_;
  platform::ScopedRecordingDesk desk_;
};

TEST(LogStampTest, DayBeforeMonthAlwaysNineteenCharacters) {
  EXPECT_EQ(LogStamp(5, 3, 2016, 14, 7, 9), "05/03/2016 14:07:09");
  EXPECT_EQ(LogStamp(1, 1, 2016, 9, 5, 3), "01/01/2016 09:05:03");
  EXPECT_EQ(LogStamp(31, 12, 999, 23, 59, 59), "31/12/0999 23:59:59");
}

// "dd/mm/yyyy hh:mm:ss": digits where digits belong, the separators in their places.
bool IsStamp(const std::string& s) {
  const std::string shape = "00/00/0000 00:00:00";
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '0' in the shape stands for any digit, every other character for itself. Only the form is
    // checked: 99/99/9999 would pass.
    if (shape[i] == '0' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i]) return false;
  }
  return true;
}

// The messages of the log's lines, each line checked for its stamp and its CR LF.
std::vector<std::string> LoggedMessages(const std::string& log) {
  std::vector<std::string> messages;
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = log.substr(start, end - start);
    EXPECT_TRUE(IsStamp(line.substr(0, 19))) << line;
    EXPECT_EQ(line.substr(19, 3), " - ") << line;
    // 19 characters of stamp and 3 of separator come before the message; an empty message leaves a
    // line of exactly 22 and yields "".
    messages.push_back(line.substr(22));
  }
  EXPECT_EQ(start, log.size()) << "text after the last CR LF";
  return messages;
}

TEST_F(StatusFilesTest, LogLinesAreAppendedWithStampAndCrLf) {
  WriteErrorLog("Start programu");
  WriteErrorLog("");
  // The letter e is written \x65 because a plain e after \xE8 would be read as one more hex digit
  // of that escape.
  WriteErrorLog("Snidane nebo ve\xE8\x65\xF8\x65 = 0!");  // CP1250 bytes pass unchanged
  EXPECT_EQ(LoggedMessages(Log()), (std::vector<std::string>{
                                       "Start programu", "", "Snidane nebo ve\xE8\x65\xF8\x65 = 0!"}));
}

TEST_F(StatusFilesTest, ReportStatusLogsShowsAndWritesTheLastPair) {
  EXPECT_EQ(ReportStatus(-1, -1), 0);
  EXPECT_EQ(Slurp(dir_ + "/mavlon.sta"), "-1,-1\r\n");
  EXPECT_EQ(desk_->panels[1], "-1,-1");

  ReportStatus(1, 0);
  ReportStatus(3, 0);
  EXPECT_EQ(Slurp(dir_ + "/mavlon.sta"), "3,0\r\n");
  EXPECT_EQ(LoggedMessages(Log()), (std::vector<std::string>{"-1,-1", "1,0", "3,0"}));
}

TEST_F(StatusFilesTest, UnwritableOrOverlongPathsAreSkipped) {
  StartDirectory = dir_ + "/missing";
  PATH_data = dir_ + "/missing";
  ReportStatus(1, 0);  // nothing to write into, nothing breaks
  EXPECT_FALSE(Exists(dir_ + "/missing"));

  // A folder whose path leaves no room in the path buffers: refused, not cut short.
  std::string deep = dir_;
  // From 26 characters, each level adds 41: six levels give 272. The folders are really created,
  // so only the length can keep the files from appearing.
  while (deep.size() < 250) {
    deep += "/" + std::string(40, 'd');
    mkdir(deep.c_str(), 0755);
  }
  StartDirectory = deep;
  PATH_data = deep;
  ReportStatus(2, 0);
  EXPECT_FALSE(Exists(deep + "/errorlog.txt"));
  EXPECT_FALSE(Exists(deep + "/mavlon.sta"));
  // The panel shows the pair even though neither file could be written.
  EXPECT_EQ(desk_->panels[1], "2,0");
}

}  // namespace
