/*
 * Runs the simulator as a child process with its line link in a fresh temporary folder. The
 * constructor spawns it with standard output on a pipe and reads until a full line, an end or a
 * timeout; an early return leaves ready_ false. The destructor undoes only what was reached, going
 * by pid_, output_ and folder_.
 */
#include "launch/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace {
constexpr int kReadyWithinMs = 5000;
}

SimProcess::SimProcess(const std::string& binary, const std::vector<std::string>& args) {
  char pattern[] = "/tmp/orvane-sim-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  folder_ = pattern;
  link_ = folder_ + "/line";

  std::vector<std::string> words = {binary, "--link", link_};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into words, which must stay unchanged until the spawn is done.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made by dup2 on standard output
  // does not inherit the flag.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const int spawned = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this end still open here, read would not see the end of the pipe when the child exits.
  close(out[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }

  // The program prints its one line once the link exists.
  std::string printed;
  pollfd p{out[0], POLLIN, 0};
  while (printed.find('\n') == std::string::npos && poll(&p, 1, kReadyWithinMs) > 0) {
    char chunk[256];
    ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    printed.append(chunk, static_cast<size_t>(n));
  }
  // Kept open: a closed pipe would end the program at its next line with SIGPIPE.
  output_ = out[0];
  ready_ = printed.find("line ready") != std::string::npos;
}

SimProcess::~SimProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Reaps the child, so it leaves no zombie and has ended before its folder goes.
    waitpid(pid_, &status, 0);
  }
  if (output_ >= 0) close(output_);
  if (!folder_.empty()) {
    // rmdir removes only an empty folder, so the link goes first.
    unlink(link_.c_str());
    rmdir(folder_.c_str());
  }
}
