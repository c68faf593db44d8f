/*
 * Checks how log messages and status pairs reach the log, the status file, the desk and an echo
 * stream, using real files in a temporary folder. The fixture points the start folder and the data
 * folder at that folder and a recording desk collects what the operator would see. Tests then
 * compare the parsed log messages, the raw file bytes and the desk's records.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/working_settings.h"
#include "platform/desk.h"
#include "platform/testing/temp_folder.h"
#include "status/status_files.h"
#include "status/testing/error_log_reader.h"

namespace {

class StatusFilesTest : public ::testing::Test {
 protected:
  StatusFilesTest() {
    ResetWorkingSettings();
    saved_start_ = StartDirectory;
    StartDirectory = dir_;
    PATH_data = dir_;
  }
  // Both settings are global, so they are put back here for the tests that follow in the same
  // process.
  ~StatusFilesTest() override {
    StartDirectory = saved_start_;
    ResetWorkingSettings();
  }
  std::vector<std::string> Logged() {
    return automation_testing::LoggedMessagesIn(dir_ + "/errorlog.txt");
  }

  platform_testing::TempFolder folder_;
  // Must stay below folder_, because members are initialised in the order of declaration and this
  // one reads folder_.
  const std::string dir_ = folder_.Path();
  std::string saved_start_;
  platform::ScopedRecordingDesk desk_;
};

TEST(LogStampTest, DayBeforeMonthAlwaysNineteenCharacters) {
  EXPECT_EQ(LogStamp(5, 3, 2016, 14, 7, 9), "05/03/2016 14:07:09");
  EXPECT_EQ(LogStamp(1, 1, 2016, 9, 5, 3), "01/01/2016 09:05:03");
  // A year below 1000 is padded to four digits, which keeps the stamp at 10 + 1 + 8 characters.
  EXPECT_EQ(LogStamp(31, 12, 999, 23, 59, 59), "31/12/0999 23:59:59");
}

TEST_F(StatusFilesTest, LogLinesAreAppendedWithStampAndCrLf) {
  WriteErrorLog("Start programu");
  WriteErrorLog("");
  WriteErrorLog("Snidane nebo ve\xE8\x65\xF8\x65 = 0!");  // CP1250 bytes pass unchanged
  EXPECT_EQ(Logged(), (std::vector<std::string>{"Start programu", "",
                                                "Snidane nebo ve\xE8\x65\xF8\x65 = 0!"}));
}

TEST_F(StatusFilesTest, ReportStatusLogsShowsAndWritesTheLastPair) {
  EXPECT_EQ(ReportStatus(-1, -1), 0);
  EXPECT_EQ(platform_testing::ReadWholeFile(dir_ + "/mavlon.sta"), "-1,-1\r\n");
  EXPECT_EQ(desk_->panels[1], "-1,-1");

  ReportStatus(1, 0);
  ReportStatus(3, 0);
  // The file holds the last pair alone, while the log keeps all three reports in order.
  EXPECT_EQ(platform_testing::ReadWholeFile(dir_ + "/mavlon.sta"), "3,0\r\n");
  EXPECT_EQ(Logged(), (std::vector<std::string>{"-1,-1", "1,0", "3,0"}));
}

// A status file that cannot be written is said in the log with its reason: the other
// application would otherwise read the old one as this report.
TEST_F(StatusFilesTest, AStatusFileThatCannotBeWrittenIsLogged) {
  PATH_data = dir_ + "/missing";
  ReportStatus(1, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/missing"));
  // The failure line stands before the pair, so the file is tried before the pair is logged.
  EXPECT_EQ(Logged(),
            (std::vector<std::string>{"Stavovy soubor nelze zapsat: " + dir_ +
                                          "/missing/mavlon.sta: No such file or directory",
                                      "1,0"}));
  EXPECT_EQ(desk_->panels[1], "1,0");
}

}  // namespace

namespace {

// Headless, the log also goes to stderr (the journal): UTF-8, the time kept, LF; the file
// stays CP1250 with CR LF. A warning is a log line and the desk's warning.
TEST_F(StatusFilesTest, TheLogEchoIsUtf8WithItsTimeAndTheFileStaysAsItIs) {
  std::FILE* echo = std::tmpfile();
  ASSERT_NE(echo, nullptr);
  EchoErrorLogTo(echo);
  // The literal is split because a hex escape takes every hex digit after it: the "e" of "en"
  // would join \xF8.
  WriteErrorLog(
      "COM1 otev\xF8"
      "en");
  EchoErrorLogTo(nullptr);
  WriteErrorLog("Stop programu");  // no longer echoed
  WarnOperator("data folder /x does not exist");

  std::rewind(echo);
  char text[256] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, echo);
  std::fclose(echo);
  const std::string echoed(text, n);
  // Stamp 19, separator 3, text 13 (twelve characters, of which ř takes two bytes in UTF-8),
  // newline 1.
  ASSERT_EQ(echoed.size(), 19u + 3u + 13u + 1u) << echoed;
  EXPECT_EQ(echoed.substr(19), " - COM1 otevřen\n");
  EXPECT_EQ(Logged(), (std::vector<std::string>{"COM1 otev\xF8"
                                                "en",
                                                "Stop programu", "data folder /x does not exist"}));
  EXPECT_EQ(desk_->warnings, std::vector<std::string>{"data folder /x does not exist"});
  EXPECT_NE(platform_testing::ReadWholeFile(dir_ + "/errorlog.txt")
                .find("otev\xF8"
                      "en\r\n"),
            std::string::npos);
}

}  // namespace
