// The client's end rule against what Kalmira does in the folder, step by step: a stand-in
// plays Kalmira's file steps once the request is there, and the client must end on its own
// request's final status, never wait out its time-out for one that has ended. The same table
// on Linux (inotify) and on Windows (ReadDirectoryChangesW).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/request_client/request_exchange.h"
#include "platform/atomic_file.h"
#include "platform/testing/temp_folder.h"

namespace {

const std::string kMark = "\r\n#KALMIRA-IN-HAND 1\r\n";

class StandIn {
 public:
  explicit StandIn(const std::string& folder) : folder_(folder) {}
  std::string File(const std::string& name) const { return folder_ + "/" + name; }
  // Replaced as Kalmira replaces it: a new file renamed into place (over the old one, which
  // std::rename does not do on Windows).
  void Replace(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(platform::ReplaceFileAtomically(File(name), bytes)) << name;
  }
  // Written in place, truncated and written, as where the folder takes no new file or (on
  // Windows) a reader holds the old one.
  void InPlace(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  void Take() const {
    std::rename(File("request.cfg").c_str(), File("request.cfg.in-hand").c_str());
  }
  void Remove(const std::string& name) const { std::remove(File(name).c_str()); }

 private:
  std::string folder_;
};

struct Case {
  const char* what;
  std::string request;
  std::function<void(const StandIn&)> kalmira;  // once the request is at its name
  RequestOutcome::End end;
  int first, second;
  bool all_accepted;
};

TEST(RequestExchangeTest, TheClientEndsOnItsOwnRequestsFinalStatusWhateverWayItEnds) {
  const Case cases[] = {
      {"refused: -1,-1, then the file removed", "TERM1\r\nS\r\n",
       [](const StandIn& k) {
         k.Replace("mavlon.sta", "-1,-1\r\n");
         k.Remove("request.cfg");
       },
       RequestOutcome::End::Finished, -1, -1, false},
      {"refused, its status written in place", "TERM1\r\nS\r\n",
       [](const StandIn& k) {
         k.InPlace("mavlon.sta", "-1,-1\r\n");
         k.Remove("request.cfg");
       },
       RequestOutcome::End::Finished, -1, -1, false},
      {"killed before its first status, reported once at the restart", "TERM1\r\nS\r\n",
       [](const StandIn& k) {
         k.Take();
         k.Replace("request.cfg.in-hand", "TERM1\r\nS\r\n" + kMark + "F -\r\n");
         k.Replace("mavlon.sta", "0,0\r\n");
         k.Remove("request.cfg.in-hand");
       },
       RequestOutcome::End::Finished, 0, 0, false},
      {"statuses written in place", "TERM1\r\nS\r\n",
       [](const StandIn& k) {
         k.Take();
         k.InPlace("mavlon.sta", "1,0\r\n");
         k.Replace("output.txt", "S26121704ORVANE SIM 1\r\n");
         k.InPlace("mavlon.sta", "1,1\r\n");
         k.Remove("request.cfg.in-hand");
       },
       RequestOutcome::End::Finished, 1, 1, true},
      {"the first status replaced, the final one written in place", "TERM1\r\nS\r\n",
       [](const StandIn& k) {
         k.Take();
         k.Replace("mavlon.sta", "1,0\r\n");
         k.Replace("output.txt", "S26121704ORVANE SIM 1\r\n");
         k.InPlace("mavlon.sta", "1,1\r\n");
         k.Remove("request.cfg.in-hand");
       },
       RequestOutcome::End::Finished, 1, 1, true},
      {"a batch whose output file is missing", "S\r\n",
       [](const StandIn& k) {
         k.Take();
         k.Remove("output.txt");
         k.Replace("mavlon.sta", "1,1\r\n");
         k.Remove("request.cfg.in-hand");
       },
       RequestOutcome::End::Finished, 1, 1, false},
      {"ended without a status", "S\r\n",
       [](const StandIn& k) {
         k.Take();
         k.Remove("request.cfg.in-hand");
       },
       RequestOutcome::End::TimedOut, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform_testing::TempFolder folder;
    const StandIn kalmira(folder.Path());
    // An earlier request's status is there already.
    kalmira.InPlace("mavlon.sta", "4,0\r\n");
    kalmira.InPlace("output.txt", "an earlier request's line\r\n");
    std::thread stand_in([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!std::filesystem::exists(kalmira.File("request.cfg")) &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      c.kalmira(kalmira);
    });
    const RequestOutcome outcome =
        ExchangeRequest({folder.Path(), "request.cfg", "output.txt"}, c.request, 20000);
    stand_in.join();
    EXPECT_EQ(outcome.end, c.end) << outcome.why;
    if (c.end != RequestOutcome::End::Finished) {
      EXPECT_NE(outcome.why.find("handed over"), std::string::npos) << outcome.why;
      continue;
    }
    EXPECT_EQ(outcome.status.first, c.first);
    EXPECT_EQ(outcome.status.second, c.second);
    EXPECT_EQ(outcome.all_accepted, c.all_accepted) << outcome.why;
  }
}

}  // namespace
