#include "automation/request_journal.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/request_processing.h"
#include "automation/testing/runner_fixture.h"
#include "platform/cp1250.h"
#include "platform/file_system.h"
#include "platform/testing/temp_folder.h"
#include "status/testing/error_log_reader.h"

namespace {

using runner_testing::Bytes;
using runner_testing::RunnerTest;

const std::string kMark = "\r\n#KALMIRA-IN-HAND 1\r\n";
const std::string kRequest = "TERM1\r\nT1\r\nY\r\nS\r\nT2\r\n";

// The data folder's files as a kill at that moment would leave them.
using Files = std::map<std::string, std::string>;

class RequestJournalTest : public RunnerTest {
 protected:
  RequestJournalTest() {
    Bytes persons;
    for (const char number : {'\x01', '\x02'}) {
      Bytes record(24, '0');
      record[0] = 'R';
      record[1] = 0;
      record[2] = static_cast<uint8_t>(number);
      persons.insert(persons.end(), record.begin(), record.end());
    }
    Bytes status(27, 'S');
    status[9] = '\r';  // a report line may hold any byte the terminal sent
    uploads_ = {persons, status};
  }

  Files Snapshot() const {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
      files[entry.path().filename().string()] =
          platform_testing::ReadWholeFile(entry.path().string());
    return files;
  }
  void Restore(const Files& files) const {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
      std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : files)
      std::ofstream(folder_.File(name), std::ios::binary) << bytes;
  }
  // The request as the watcher hands it over; `at_frame` sees the folder as each frame goes.
  // Without `placed`, the request is written as a file of its own.
  void RunRequest(const std::function<void(const std::string& frame)>& at_frame,
                  const std::function<void(const std::string& path)>& placed = nullptr) {
    if (placed) {
      placed(folder_.File("request.cfg"));
    } else {
      std::ofstream(folder_.File("request.cfg"), std::ios::binary) << kRequest;
    }
    taken_ = Identity(folder_.File("request.cfg"));
    auto answer = Line().on_write;
    Line().on_write = [&, answer](const Bytes& frame) {
      at_frame(std::string(frame.begin() + 2, frame.end() - 1));
      answer(frame);
    };
    try {
      ProcessRequestFile(station_, folder_.File("request.cfg"));
    } catch (...) {
      Line().on_write = answer;
      throw;
    }
    Line().on_write = answer;
  }
  std::string Read(const std::string& name) const {
    return platform_testing::ReadWholeFile(folder_.File(name));
  }
  std::vector<std::string> Logged() const {
    return automation_testing::LoggedMessagesIn(folder_.File("errorlog.txt"));
  }
  static std::string Identity(const std::string& path) {
    const auto facts = platform::LookAtFile(path, platform::Links::AsThemselves);
    return facts ? std::to_string(facts->device) + ":" + std::to_string(facts->id) : "-";
  }
  // The journal's first entry: the identity of the file that was taken.
  std::string TakenEntry() const { return "R " + taken_ + "\r\n"; }

  std::string taken_;
};

// Taken, the request's name is gone before the first command and its text is in the journal
// with its mark; each command adds its outcome; after the final status the journal is gone.
TEST_F(RequestJournalTest, TheJournalLivesFromTheTakeToTheFinalStatus) {
  std::vector<std::string> journal_at_frames;
  RunRequest([&](const std::string&) {
    EXPECT_FALSE(platform::FileExists(folder_.File("request.cfg")));
    journal_at_frames.push_back(Read("request.cfg.in-hand"));
  });
  ASSERT_EQ(journal_at_frames.size(), 4u);
  EXPECT_EQ(journal_at_frames[0], kRequest + kMark + TakenEntry());
  EXPECT_EQ(journal_at_frames[1], kRequest + kMark + TakenEntry() + "C 1 1 0\r\n");
  EXPECT_EQ(journal_at_frames[3].substr(journal_at_frames[2].size(), 3), "L S");
  EXPECT_NE(journal_at_frames[3].find("53\\rSSSS"), std::string::npos);

  EXPECT_FALSE(platform::FileExists(folder_.File("request.cfg.in-hand")));
  EXPECT_EQ(Read("mavlon.sta"), "4,0\r\n");
  EXPECT_EQ(Logged(), (std::vector<std::string>{"1,0", "4,0"}));
}

// The request file is the other application's (another user's, a link, read-only): the journal
// is a file of the program's own in its place, the taken file and a link's target are never
// written, and the journal is gone after the final status.
TEST_F(RequestJournalTest, TheJournalIsTheProgramsOwnFileWhateverTheRequestFileIs) {
  const std::string elsewhere = folder_.File("kept/request.txt");
  std::filesystem::create_directory(folder_.File("kept"));
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> place;
  };
  std::vector<Case> cases = {
      {"read-only file",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << kRequest;
         std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
       }},
      {"hard link",
       [&](const std::string& path) { std::filesystem::create_hard_link(elsewhere, path); }},
  };
#if !defined(_WIN32)
  // Windows gives symbolic links only to a user with the right to make them.
  cases.push_back(
      {"symbolic link",
       [&](const std::string& path) { std::filesystem::create_symlink(elsewhere, path); }});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(elsewhere, std::ios::binary | std::ios::trunc) << kRequest;
    std::filesystem::remove(folder_.File("errorlog.txt"));
    std::vector<std::string> journal_ids;
    RunRequest(
        [&](const std::string&) {
          journal_ids.push_back(Identity(folder_.File("request.cfg.in-hand")));
        },
        c.place);
    ASSERT_EQ(journal_ids.size(), 4u);
    EXPECT_NE(journal_ids[0], taken_);
    EXPECT_EQ(Read("mavlon.sta"), "4,0\r\n");
    EXPECT_EQ(Logged(), (std::vector<std::string>{"1,0", "4,0"}));
    EXPECT_EQ(Read("kept/request.txt"), kRequest) << "the link's target was written";
    EXPECT_FALSE(std::filesystem::exists(
        std::filesystem::symlink_status(folder_.File("request.cfg.in-hand"))));
  }
}

#if !defined(_WIN32)
// The service's own user and the application's 0644 file (the documented set-up): the journal
// is the service user's file, so a kill in the middle still knows what the terminal took. Run
// as root only, which can act as another user; elsewhere skipped.
TEST_F(RequestJournalTest, ARequestFileOfAnotherUserGetsAJournalOfTheProgramsOwnUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr uid_t kService = 65534;  // nobody
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0777), 0);
  struct BackToRoot {
    ~BackToRoot() {
      [[maybe_unused]] const int u = seteuid(0);
      [[maybe_unused]] const int g = setegid(0);
    }
  } back_to_root;
  std::string journal_at_t2;
  uid_t journal_owner = 0;
  RunRequest(
      [&](const std::string& frame) {
        if (frame != "T2") return;
        journal_at_t2 = Read("request.cfg.in-hand");  // what a kill now would leave
        struct stat facts {};
        if (stat(folder_.File("request.cfg.in-hand").c_str(), &facts) == 0)
          journal_owner = facts.st_uid;
      },
      [&](const std::string& path) {
        std::ofstream(path, std::ios::binary) << kRequest;
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        ASSERT_EQ(setegid(kService), 0);
        ASSERT_EQ(seteuid(kService), 0);
      });
  EXPECT_EQ(journal_owner, kService);
  EXPECT_NE(journal_at_t2.find(kMark + TakenEntry() + "C 1 1 0\r\n"), std::string::npos)
      << journal_at_t2;
  EXPECT_EQ(Read("mavlon.sta"), "4,0\r\n");
  EXPECT_FALSE(platform::FileExists(folder_.File("request.cfg.in-hand")));
}

// No journal can be made (the disk takes no file as large as the request and its mark): the
// request is not run unprotected. Nothing is sent, its status is -1,-1, and it is gone.
TEST_F(RequestJournalTest, ARequestOfWhichNoJournalCanBeMadeIsNotRun) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const rlimit small{kRequest.size() + 8, saved.rlim_max};  // the status fits, the journal not
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  std::vector<std::string> frames;
  RunRequest([&](const std::string& frame) { frames.push_back(frame); });
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);

  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(Read("mavlon.sta"), "-1,-1\r\n");
  EXPECT_FALSE(platform::FileExists(folder_.File("request.cfg")));
  EXPECT_FALSE(platform::FileExists(folder_.File("request.cfg.in-hand")));
}
#endif

// What a power cut leaves depends on the order of the disk steps: a file is on the disk before
// its new name, a name is on the disk before the next step counts on it, and the journal goes
// only after the final status is there.
TEST_F(RequestJournalTest, EveryChangeReachesTheDiskBeforeTheNextStepCountsOnIt) {
  std::vector<std::string> steps;
  const platform::ScopedDiskStepRecorder recorder(
      [&](platform::DiskStep step, const std::string& path) {
        static const char* const kNames[] = {"flush ", "rename to ", "flush folder ", "remove "};
        std::string name = path.substr(platform::FileNameStart(path));
        if (path == folder_.Path()) name = "data";
        // A temporary beside the file it replaces: "mavlon.sta.XXXXXX" (".<pid>-<n>.tmp").
        for (const char* replaced :
             {"mavlon.sta.", "output.txt.", "binarni.bin.", "request.cfg.in-hand."}) {
          if (name.starts_with(replaced)) name = std::string(replaced) + "tmp";
        }
        steps.push_back(kNames[static_cast<int>(step)] + name);
      });
  RunRequest([](const std::string&) {});
  const std::vector<std::string> replace_status = {"flush mavlon.sta.tmp", "rename to mavlon.sta",
                                                   "flush folder data"};
  const std::vector<std::string> replace_dump = {"flush binarni.bin.tmp", "rename to binarni.bin",
                                                 "flush folder data"};
  const std::vector<std::string> flush_journal = {"flush request.cfg.in-hand"};
  // Taken, then the program's own journal in its place.
  std::vector<std::string> expected = {"rename to request.cfg.in-hand", "flush folder data",
                                       "flush request.cfg.in-hand.tmp",
                                       "rename to request.cfg.in-hand", "flush folder data"};
  // T1, then Y and S, whose records are on the disk before the next command, then T2.
  for (const auto* part :
       {&replace_status, &replace_dump, &flush_journal, &replace_dump, &flush_journal})
    expected.insert(expected.end(), part->begin(), part->end());
  expected.insert(expected.end(),
                  {"flush output.txt.tmp", "rename to output.txt", "flush folder data"});
  // The "F" line on the disk before the final status.
  expected.insert(expected.end(), flush_journal.begin(), flush_journal.end());
  expected.insert(expected.end(), replace_status.begin(), replace_status.end());
  expected.insert(expected.end(), {"remove request.cfg.in-hand", "flush folder data"});
  EXPECT_EQ(steps, expected);
}

// A kill while each command is on the line, then a start: the request is reported as far as
// it got, from the journal alone, and nothing is sent again.
TEST_F(RequestJournalTest, AKilledRequestIsReportedAtTheNextStartAndNothingIsSent) {
  std::vector<Files> kills;
  RunRequest([&](const std::string&) { kills.push_back(Snapshot()); });
  const std::vector<std::string> report = desk_->results;
  ASSERT_EQ(report.size(), 3u);
  ASSERT_EQ(kills.size(), 4u);

  struct Case {
    const char* killed_at;
    std::string status;
    size_t done, lines;
  };
  const Case cases[] = {
      {"T1", "0,0", 0, 0}, {"Y", "1,0", 1, 0}, {"S", "2,2", 2, 2}, {"T2", "3,1", 3, 3}};
  for (size_t k = 0; k < kills.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.killed_at);
    kills[k].erase("errorlog.txt");
    Restore(kills[k]);
    const size_t frames = Line().writes.size();
    desk_->results = {"left over from before"};

    FinishInterruptedRequest(folder_.File("request.cfg"), "output.txt");

    EXPECT_EQ(Line().writes.size(), frames) << "a command was sent again";
    std::string output;
    for (size_t i = 0; i < c.lines; ++i) output += report[i] + "\r\n";
    EXPECT_EQ(Read("output.txt"), output);
    EXPECT_EQ(Read("mavlon.sta"), c.status + "\r\n");
    char line[128];
    std::snprintf(line, sizeof line,
                  "Požadavek přerušen (program ukončen) po %zu z 4 příkazů; výsledků %zu", c.done,
                  c.lines);
    EXPECT_EQ(Logged(), (std::vector<std::string>{platform::Utf8ToCp1250(line), c.status}));
    EXPECT_FALSE(platform::FileExists(folder_.File("request.cfg.in-hand")));
  }
}

// A kill between the final status and the journal's removal: the status file tells whether
// the status was written (another file is in its place, or the other application has read it
// and gone on). Written, nothing is reported again; not written, the request is reported.
TEST_F(RequestJournalTest, AKillAroundTheFinalStatusNeverGivesTwoFinalStatuses) {
  // At each disk step: the status file itself (a hard link keeps its identity) and the journal.
  struct Kill {
    std::string step, journal;
    bool has_status;
  };
  std::vector<Kill> kills;
  std::filesystem::create_directory(folder_.File("kills"));
  {
    const platform::ScopedDiskStepRecorder recorder(
        [&](platform::DiskStep step, const std::string&) {
          const std::string kept = folder_.File("kills/" + std::to_string(kills.size()));
          const bool has_status = platform::FileExists(folder_.File("mavlon.sta"));
          if (has_status) std::filesystem::create_hard_link(folder_.File("mavlon.sta"), kept);
          kills.push_back(
              {std::to_string(static_cast<int>(step)), Read("request.cfg.in-hand"), has_status});
        });
    RunRequest([](const std::string&) {});
  }
  ASSERT_GE(kills.size(), 5u);
  ASSERT_EQ(Read("mavlon.sta"), "4,0\r\n");

  // The other application's part: it deletes the status file once read, and drops its next
  // request; a request without a TERM line may have had no status file before its final one.
  enum Other { Waits, ReadStatus, ReadStatusAndDroppedNext };
  struct Case {
    size_t from_end;  // the disk step, counted from the last
    Other other;
    bool none_before;
    bool reported;
  };
  const Case cases[] = {
      {5, Waits, false, true},   // the new status file flushed, not yet renamed into place
      {4, Waits, false, true},   // about to rename it
      {3, Waits, false, false},  // renamed: the final status is out
      {2, Waits, false, false},  // about to remove the journal
      {2, ReadStatus, false, false},
      {4, Waits, true, true},
      {2, ReadStatusAndDroppedNext, true, false},
  };
  for (const Case& c : cases) {
    const size_t at = kills.size() - c.from_end;
    SCOPED_TRACE(std::to_string(c.from_end) + " " + std::to_string(c.other) +
                 (c.none_before ? " none before" : ""));
    std::filesystem::remove(folder_.File("errorlog.txt"));
    std::filesystem::remove(folder_.File("mavlon.sta"));
    if (kills[at].has_status && c.other == Waits && !c.none_before) {
      std::filesystem::create_hard_link(folder_.File("kills/" + std::to_string(at)),
                                        folder_.File("mavlon.sta"));
    }
    if (c.other == ReadStatusAndDroppedNext)
      std::ofstream(folder_.File("request.cfg"), std::ios::binary) << "S\r\n";
    std::string journal = kills[at].journal;
    if (c.none_before) {
      const size_t f = journal.rfind("\r\nF ");
      ASSERT_NE(f, std::string::npos);
      journal = journal.substr(0, f) + "\r\nF -\r\n";
    }
    std::ofstream(folder_.File("request.cfg.in-hand"), std::ios::binary) << journal;
    const std::string status_before = Read("mavlon.sta");

    FinishInterruptedRequest(folder_.File("request.cfg"), "output.txt");

    EXPECT_FALSE(platform::FileExists(folder_.File("request.cfg.in-hand")));
    if (c.reported) {
      EXPECT_EQ(Read("mavlon.sta"), "4,0\r\n");
      EXPECT_EQ(Logged().size(), 2u);
    } else {
      EXPECT_EQ(Read("mavlon.sta"), status_before);
      EXPECT_EQ(Logged(), std::vector<std::string>());
    }
    std::filesystem::remove(folder_.File("request.cfg"));
  }
}

// A journal that turns up after start-up is reported before the next request is taken, never
// replaced by it; and that report notes its own final status as a batch does: a kill between
// its status and the journal's removal does not report the request a second time.
TEST_F(RequestJournalTest, AJournalFoundLaterIsReportedOnceBeforeTheNextRequest) {
  // Killed after an upload of one record and the command after it.
  const std::string left = kRequest + kMark + "L left over\r\nC 1 1 1\r\nC 2 2 0\r\n";
  const std::string interrupted =
      platform::Utf8ToCp1250("Požadavek přerušen (program ukončen) po 2 z 4 příkazů; výsledků 1");
  std::ofstream(folder_.File("request.cfg.in-hand"), std::ios::binary) << left;
  RunRequest([](const std::string&) {});
  EXPECT_EQ(Logged(), (std::vector<std::string>{interrupted, "2,0", "1,0", "4,0"}));
  EXPECT_FALSE(platform::FileExists(folder_.File("request.cfg.in-hand")));
  // The new request's output is its own.
  EXPECT_EQ(Read("output.txt").find("left over"), std::string::npos) << Read("output.txt");
  EXPECT_EQ(std::count(desk_->results.begin(), desk_->results.end(), "left over"), 0);

  std::filesystem::remove(folder_.File("errorlog.txt"));
  std::ofstream(folder_.File("request.cfg.in-hand"), std::ios::binary) << left;
  std::string at_removal;
  {
    const platform::ScopedDiskStepRecorder recorder(
        [&](platform::DiskStep step, const std::string& path) {
          if (step == platform::DiskStep::Remove && path.ends_with("request.cfg.in-hand"))
            at_removal = Read("request.cfg.in-hand");
        });
    FinishInterruptedRequest(folder_.File("request.cfg"), "output.txt");
  }
  ASSERT_EQ(Logged(), (std::vector<std::string>{interrupted, "2,0"}));
  // Killed right there, and started again.
  std::ofstream(folder_.File("request.cfg.in-hand"), std::ios::binary) << at_removal;
  FinishInterruptedRequest(folder_.File("request.cfg"), "output.txt");
  EXPECT_EQ(Logged(), (std::vector<std::string>{interrupted, "2,0"}));
  EXPECT_FALSE(platform::FileExists(folder_.File("request.cfg.in-hand")));
}

// A desk that fails once at the call named, as a file or the line may fail outside the
// batch's own handling of a command's errors.
class FailingDesk : public platform::RecordingDesk {
 public:
  mutable std::string fail_in;

  void SelectTerminal(int index) override {
    Fail("SelectTerminal");
    RecordingDesk::SelectTerminal(index);
  }
  std::vector<std::string> ResultLines() const override {
    Fail("ResultLines");
    return RecordingDesk::ResultLines();
  }
  void ShowLamp(int terminal, int state) override {
    Fail("ShowLamp");
    RecordingDesk::ShowLamp(terminal, state);
  }

 private:
  void Fail(const std::string& call) const {
    if (call != fail_in) return;
    fail_in.clear();
    throw std::runtime_error("disk gone");
  }
};

// An error that escapes the batch before its final status ends the request as a kill would,
// at once: its output from the journal, the status at that point, a log line naming the
// error; the journal is gone, so the next take cannot replace it. One after the final status
// reports nothing again. The error still reaches the caller.
TEST_F(RequestJournalTest, AnErrorThatEscapesTheBatchStillGivesTheRequestItsFinalStatus) {
  const std::vector<Bytes> uploads = uploads_;
  RunRequest([](const std::string&) {});
  const std::vector<std::string> report = desk_->results;
  ASSERT_EQ(report.size(), 3u);

  struct Case {
    const char* fail_in;
    const char* armed_at_frame;  // empty: from the start
    std::vector<std::string> statuses;
    size_t done, lines;  // the log line's counts; no such line when `done` is 9
  };
  const Case cases[] = {
      {"SelectTerminal", "", {"0,0"}, 0, 0},
      {"ResultLines", "T2", {"1,0", "4,0"}, 4, 3},
      {"ShowLamp", "", {"1,0", "4,0"}, 9, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_in);
    Restore({});
    uploads_ = uploads;
    FailingDesk desk;
    platform::Desk* const previous = platform::UseDesk(&desk);
    const std::string armed_at = c.armed_at_frame;
    if (armed_at.empty()) desk.fail_in = c.fail_in;
    EXPECT_THROW(RunRequest([&](const std::string& frame) {
                   if (frame == armed_at) desk.fail_in = c.fail_in;
                 }),
                 std::runtime_error);
    platform::UseDesk(previous);

    EXPECT_FALSE(platform::FileExists(folder_.File("request.cfg.in-hand")));
    std::string output;
    for (size_t i = 0; i < c.lines; ++i) output += report[i] + "\r\n";
    EXPECT_EQ(Read("output.txt"), output);
    EXPECT_EQ(Read("mavlon.sta"), c.statuses.back() + "\r\n");
    std::vector<std::string> logged = c.statuses;
    if (c.done != 9) {
      char line[128];
      std::snprintf(line, sizeof line,
                    "Požadavek přerušen (chyba: disk gone) po %zu z 4 příkazů; výsledků %zu",
                    c.done, c.lines);
      logged.insert(logged.end() - 1, platform::Utf8ToCp1250(line));
    }
    EXPECT_EQ(Logged(), logged);
  }
}

// A journal that cannot be read is set aside with a log line; the start goes on, and no
// status is made up for it.
TEST_F(RequestJournalTest, AJournalThatCannotBeReadIsSetAside) {
  const struct {
    std::string bytes, why;
  } cases[] = {
      {"", "prazdny"},
      {kRequest + kMark + "X 1\r\n", "poskozeny"},
      {kRequest + kMark + "C 1 one 0\r\n", "poskozeny"},
      {kRequest + kMark + "L bad\\escape\r\n", "poskozeny"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Restore({{"request.cfg.in-hand", c.bytes}});
    FinishInterruptedRequest(folder_.File("request.cfg"), "output.txt");
    EXPECT_EQ(Snapshot(), (Files{{"request.cfg.in-hand.bad", c.bytes},
                                 {"errorlog.txt", Read("errorlog.txt")}}));
    EXPECT_EQ(Logged(), std::vector<std::string>{platform::Utf8ToCp1250(
                            "Záznam přerušeného požadavku nelze přečíst, odložen: " +
                            folder_.File("request.cfg.in-hand.bad") + " (" + c.why + ")")});
  }
}

// What a journal cut short still tells: without its mark (stopped right after the take)
// nothing was done; a last entry that the disk did not get whole is left out.
TEST(ReadJournalTest, AJournalCutShortTellsWhatItHolds) {
  std::optional<InterruptedRequest> taken = ReadJournal("TERM2\r\nS\r\nP1");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->commands, 2u);
  EXPECT_EQ(taken->done, 0u);

  taken = ReadJournal("S\r\n" + kMark + "L a\\\\b\\n\r\nC 1 1 1\r\nL c\r\nC 2 2");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->commands, 1u);
  EXPECT_EQ(taken->report_lines, (std::vector<std::string>{"a\\b\n", "c"}));
  EXPECT_EQ(taken->done, 1u);
  EXPECT_EQ(taken->accepted, 1);
  EXPECT_EQ(taken->records, 1);

  // The request's own text may hold the mark: the journal's is the last.
  taken = ReadJournal(kMark + "C 9 9 9\r\n" + kMark + "C 1 0 0\r\n");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->done, 1u);
}

}  // namespace
