// What putting the files on the disk costs: a request's file work (the take, the program's own
// journal with its mark in the taken file's place, the early status, the entries of an upload
// and their flush, output.txt, the final status's note and its flush, the final status, the
// journal's removal) with every flush that survives a power cut, against the same steps without
// a flush; the journal's entry after each command of a batch; and the flush after the entries
// of a command that uploads. In a folder of the given path's file system (default: the
// system's temporary folder), which decides the figures: run it on the data folder's disk.
// Prints, measured in this one run:
//  1. ms per request with the flushes and without them, and the difference;
//  2. us per command for the journal's entry, against 48.25 ms, the least time of a command
//     to a SLAVE at 19200 baud;
//  3. ms for the flush after an upload's entries, against the least time of the smallest
//     upload command ('S': 27 bytes at 19200 baud and the 120 ms of silence that end it).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/durable_file.h"
#include "platform/testing/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = write(fd, bytes.data(), bytes.size());
  close(fd);
}

// The same steps as the program's, without a flush: a write to a temporary, then a rename.
void ReplaceWithoutFlush(const std::string& path, const std::string& bytes) {
  WriteFile(path + ".tmp", bytes);
  std::rename((path + ".tmp").c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::atoi(argv[1]) : 200;
  platform_testing::TempFolder folder;
  const std::string request = folder.File("request.cfg");
  const std::string journal = request + ".in-hand";
  const std::string status = folder.File("mavlon.sta");
  const std::string output = folder.File("output.txt");
  const std::string report(40 * 60, 'R');  // 40 report lines of 60 bytes
  const std::string commands = "TERM1\r\nS\r\nP1\r\n";

  std::vector<double> with, without;
  for (int n = 0; n < requests; ++n) {
    WriteFile(request, commands);
    auto start = Clock::now();
    platform::MoveFileDurably(request, journal, platform::Existing::Keep);
    platform::ReplaceTakenFile(journal, commands + "\r\n#mark\r\nR 1:2\r\n");
    {
      platform::AppendingFile file(journal);
      platform::ReplaceFileAtomically(status, "1,0\r\n");
      file.Append("C 1 1 1\r\n");
      file.Flush();
      file.Append(report + "C 2 2 40\r\n");
      file.Flush();
      platform::ReplaceFileAtomically(output, report);
      file.Append("F 1:2\r\n");
      file.Flush();
    }
    platform::ReplaceFileAtomically(status, "2,40\r\n");
    platform::RemoveFileDurably(journal);
    with.push_back(Ms(Clock::now() - start));

    WriteFile(request, commands);
    start = Clock::now();
    std::rename(request.c_str(), journal.c_str());
    ReplaceWithoutFlush(journal, commands + "\r\n#mark\r\nR 1:2\r\n");
    {
      const int fd = open(journal.c_str(), O_WRONLY | O_APPEND);
      ReplaceWithoutFlush(status, "1,0\r\n");
      [[maybe_unused]] ssize_t b = write(fd, "C 1 1 1\r\n", 9);
      const std::string upload = report + "C 2 2 40\r\n";
      [[maybe_unused]] ssize_t c = write(fd, upload.data(), upload.size());
      ReplaceWithoutFlush(output, report);
      [[maybe_unused]] ssize_t d = write(fd, "F 1:2\r\n", 7);
      close(fd);
    }
    ReplaceWithoutFlush(status, "2,40\r\n");
    unlink(journal.c_str());
    without.push_back(Ms(Clock::now() - start));
  }
  std::sort(with.begin(), with.end());
  std::sort(without.begin(), without.end());
  auto median = [](const std::vector<double>& v) { return v.empty() ? 0.0 : v[v.size() / 2]; };
  auto p90 = [](const std::vector<double>& v) { return v.empty() ? 0.0 : v[v.size() * 9 / 10]; };
  std::printf("A request's file work in %s, %d requests:\n", folder.Path().c_str(), requests);
  std::printf(
      "1. with the flushes %.3f ms a request (median; 90th percentile %.3f), without %.3f ms "
      "(%.3f): the flushes cost %.3f ms a request\n",
      median(with), p90(with), median(without), p90(without), median(with) - median(without));

  // The journal's entry after each command: one append, no flush.
  WriteFile(journal, commands);
  platform::AppendingFile file(journal);
  const int entries = 20000;
  const auto start = Clock::now();
  for (int i = 0; i < entries; ++i)
    file.Append("C " + std::to_string(i) + " " + std::to_string(i) + " 0\r\n");
  const double us = Ms(Clock::now() - start) * 1000.0 / entries;
  std::printf(
      "2. the journal's entry after a command: %.2f us, %.5f %% of a command's least time "
      "(48.25 ms)\n",
      us, us / 48250.0 * 100.0);

  // The flush after an upload's entries: what a power cut must not lose.
  std::vector<double> flushes;
  for (int n = 0; n < requests; ++n) {
    file.Append(report);
    const auto at = Clock::now();
    file.Flush();
    flushes.push_back(Ms(Clock::now() - at));
  }
  std::sort(flushes.begin(), flushes.end());
  // 'S' at 19200 baud: its frame, the acknowledgment, 27 bytes of upload, 120 ms of silence.
  const double least_upload_ms = 48.25 + 27 * 10 / 19.2 + 120;
  std::printf(
      "3. the flush after an upload's entries: %.3f ms (median; 90th percentile %.3f), %.2f %% of "
      "the least time of an 'S' (%.1f ms)\n",
      median(flushes), p90(flushes), median(flushes) / least_upload_ms * 100.0, least_upload_ms);
  return 0;
}
