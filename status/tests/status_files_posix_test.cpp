#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/working_settings.h"
#include "platform/desk.h"
#include "platform/testing/temp_folder.h"
#include "status/status_files.h"
#include "status/testing/error_log_reader.h"

namespace {

// Paths have no length limit of their own: a start folder deep in the tree keeps its log there.
// (Windows' ANSI file calls stop at 260 characters.)
TEST(StatusFilesPosixTest, DeepFoldersAreUsedAsTheyAre) {
  ResetWorkingSettings();
  platform_testing::TempFolder folder;
  platform::ScopedRecordingDesk desk;
  const std::string saved_start = StartDirectory;
  std::string deep = folder.Path();
  while (deep.size() < 600) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  StartDirectory = deep;
  PATH_data = deep;
  ReportStatus(2, 0);
  EXPECT_EQ(platform_testing::ReadWholeFile(deep + "/mavlon.sta"), "2,0\r\n");
  EXPECT_EQ(automation_testing::LoggedMessagesIn(deep + "/errorlog.txt"),
            std::vector<std::string>{"2,0"});
  StartDirectory = saved_start;
  ResetWorkingSettings();
}

// What the status file holds at the moment something is shown or logged.
struct StatusSeen {
  std::string dir;
  std::vector<std::string> at_log_lines;
  std::vector<std::string> at_panel;
};

class PanelWatchingDesk : public platform::RecordingDesk {
 public:
  explicit PanelWatchingDesk(StatusSeen& seen) : seen_(seen) {}
  void SetStatusPanel(int panel, const std::string& text) override {
    seen_.at_panel.push_back(text + " | " +
                             platform_testing::ReadWholeFile(seen_.dir + "/mavlon.sta"));
    RecordingDesk::SetStatusPanel(panel, text);
  }

 private:
  StatusSeen& seen_;
};

// A log sink that reads the status file as each line arrives.
ssize_t ReadStatusAtLogLine(void* cookie, const char* bytes, size_t size) {
  StatusSeen& seen = *static_cast<StatusSeen*>(cookie);
  std::string line(bytes, size);
  if (line.size() > 22) line = line.substr(22);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  seen.at_log_lines.push_back(line + " | " +
                              platform_testing::ReadWholeFile(seen.dir + "/mavlon.sta"));
  return static_cast<ssize_t>(size);
}

// Whoever watches the log (or the panel) for a status line and then reads the status file must
// find that line's pair in it, never the pair before.
TEST(StatusFilesPosixTest, TheStatusFileHoldsThePairWhenItsLogLineAndPanelCome) {
  ResetWorkingSettings();
  platform_testing::TempFolder folder;
  const std::string saved_start = StartDirectory;
  StartDirectory = folder.Path();
  PATH_data = folder.Path();
  StatusSeen seen{folder.Path(), {}, {}};
  PanelWatchingDesk desk(seen);
  platform::Desk* previous = platform::UseDesk(&desk);
  cookie_io_functions_t sink{};
  sink.write = ReadStatusAtLogLine;
  std::FILE* stream = fopencookie(&seen, "w", sink);
  ASSERT_NE(stream, nullptr);
  std::setvbuf(stream, nullptr, _IONBF, 0);
  EchoErrorLogTo(stream);

  ReportStatus(1, 0);
  ReportStatus(3, 2);
  ReportStatus(-1, -1);

  EchoErrorLogTo(nullptr);
  std::fclose(stream);
  platform::UseDesk(previous);
  StartDirectory = saved_start;
  ResetWorkingSettings();
  const std::vector<std::string> expected{"1,0 | 1,0\r\n", "3,2 | 3,2\r\n", "-1,-1 | -1,-1\r\n"};
  EXPECT_EQ(seen.at_log_lines, expected);
  EXPECT_EQ(seen.at_panel, expected);
}

// A full disk: the new status cannot be written, and the previous pair must not stay to be
// read as this report's.
TEST(StatusFilesPosixTest, AStatusThatCannotBeWrittenTakesThePreviousOneAway) {
  ResetWorkingSettings();
  platform_testing::TempFolder folder;
  platform::ScopedRecordingDesk desk;
  const std::string saved_start = StartDirectory;
  StartDirectory = folder.Path();
  PATH_data = folder.Path();
  ReportStatus(1, 0);
  ASSERT_EQ(platform_testing::ReadWholeFile(folder.File("mavlon.sta")), "1,0\r\n");

  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const rlimit tiny{2, saved.rlim_max};  // files may not grow past 2 bytes
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tiny);
  const bool written = WriteStatusFile(3, 0);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);

  EXPECT_FALSE(written);
  EXPECT_FALSE(std::filesystem::exists(folder.File("mavlon.sta")));
  StartDirectory = saved_start;
  ResetWorkingSettings();
}

}  // namespace
