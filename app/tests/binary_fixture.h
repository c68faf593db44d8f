// The real kalmira binary against the real orvane-sim on a pty, for end-to-end tests: a private
// folder that is the program's working directory and data folder, its own single-instance name
// (KALMIRA_INSTANCE, so runs side by side do not block each other), a settings file written by
// the test,
// and readers for what the program leaves behind (error log, status file, output file) and for
// what reached the line (the simulator's capture file).
//
// Every wait polls against a generous deadline: a loaded machine (or a sanitizer build) slows a
// test down, it does not fail it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launch/sim_process.h"
#include "platform/testing/temp_folder.h"
#include "status/testing/error_log_reader.h"

extern char** environ;

namespace kalmira_e2e {

using std::chrono::milliseconds;
constexpr milliseconds kDeadline{15000};

// Polls `done` every 20 ms until it holds or the deadline passes.
inline bool WaitUntil(const std::function<bool()>& done, milliseconds within = kDeadline) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// ---- settings file ----------------------------------------------------------------------

struct TerminalEntry {
  bool connected = false;
  uint8_t address = 0;
  int com = 1;  // COM1..COM32
};

struct Settings {
  std::array<TerminalEntry, 4> terminals{};
  int attempts = 1;                  // Rep_write: 1..9
  bool end_batch_on_failure = true;  // Neuspech_konec
  // The data folder: a folder of this name inside the rig's folder, the name as the settings
  // file holds it (CP1250) and as the disk does (UTF-8); empty: the rig's folder itself.
  std::string data_folder_cp1250;
  std::string data_folder_utf8;
  // Priority_set: raise the priority during each exchange (it takes effect only for root, as a
  // normal user cannot raise it).
  bool raise_priority = true;
  // [Porty] entries beyond COM1, which always names the simulated line.
  std::vector<std::pair<int, std::string>> other_ports;
  // COM1's value made from the simulated line's path, once the simulator is up (a serial
  // device server started on it, say); empty: the path itself.
  std::function<std::string(const std::string& link)> com1;
  // More lines of [Konfigurace], each "Key=value".
  std::vector<std::string> more_settings;
  // [Trace] File: a file of this name in the rig's folder; empty: no trace.
  std::string trace_file;
};

// The 68-byte record with every default, as the program itself would store it.
inline std::string SettingsRecordHex(const Settings& settings) {
  static const char kDefaults[] =
      "01000100000000000000000004000000C40900000400000006000000010001726571756573742E636667000000"
      "006F75747075742E747874000000000000000114000000";
  std::vector<uint8_t> record;
  for (size_t i = 0; i + 1 < sizeof kDefaults - 1; i += 2) {
    record.push_back(static_cast<uint8_t>(std::stoi(std::string(kDefaults + i, 2), nullptr, 16)));
  }
  for (size_t k = 0; k < 4; ++k) {
    const TerminalEntry& t = settings.terminals[k];
    record[3 * k] = t.address;
    record[3 * k + 1] = static_cast<uint8_t>(t.com - 1);
    record[3 * k + 2] = t.connected ? 1 : 0;
  }
  record[62] = static_cast<uint8_t>(settings.attempts - 1);
  record[63] = settings.raise_priority ? 1 : 0;
  std::string hex;
  char pair[3];
  for (uint8_t byte : record) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    hex += pair;
  }
  return hex;
}

// ---- the simulator's capture file ---------------------------------------------------------

struct Frame {
  double seconds = 0;
  std::string fate;  // ack, ignored-injected, bad-length, ...
  int number = 0;    // as the fault options count frames; 0 for pieces without a number
  std::vector<uint8_t> bytes;
  std::string note;

  uint8_t Address() const { return bytes.empty() ? 0 : bytes[0]; }
  std::string Payload() const {
    return bytes.size() < 4 ? std::string() : std::string(bytes.begin() + 2, bytes.end() - 1);
  }
  // A whole frame addressed to a simulated terminal, whatever the terminal made of it.
  bool Whole() const {
    return fate == "ack" || fate == "refused" || fate == "nak-injected" ||
           fate == "ignored-injected" || fate == "silenced";
  }
  bool Malformed() const {
    return fate == "bad-checksum" || fate == "bad-length" || fate == "incomplete";
  }
  bool IsPoll() const { return Payload() == "A"; }
};

inline std::vector<Frame> ParseCapture(const std::string& text) {
  std::vector<Frame> frames;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    Frame frame;
    const size_t dashes = line.find(" -- ");
    if (dashes != std::string::npos) frame.note = line.substr(dashes + 4);
    std::istringstream words(line.substr(0, dashes));
    std::string word;
    words >> frame.seconds >> frame.fate;
    while (words >> word) {
      if (word[0] == '#') {
        frame.number = std::atoi(word.c_str() + 1);
      } else {
        frame.bytes.push_back(static_cast<uint8_t>(std::stoi(word, nullptr, 16)));
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

// ---- the status lines of the error log ---------------------------------------------------

// "%d,%d": the shape of every status report in the log.
inline bool IsStatusMessage(const std::string& m) {
  const size_t comma = m.find(',');
  if (comma == std::string::npos || comma == 0 || comma + 1 == m.size()) return false;
  auto integer = [](const std::string& s) {
    const size_t start = s[0] == '-' ? 1 : 0;
    if (start == s.size()) return false;
    for (size_t i = start; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
  };
  return integer(m.substr(0, comma)) && integer(m.substr(comma + 1));
}

// ---- one run of the two programs ---------------------------------------------------------

struct ExitOf {
  bool ended = false;   // false: still running at the deadline
  bool exited = false;  // ended by exit(), not by a signal
  int code = -1;        // the exit code, or the signal's number
};

inline ExitOf WaitForExit(pid_t pid, milliseconds within) {
  ExitOf result;
  int status = 0;
  result.ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, within);
  if (result.ended) {
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  }
  return result;
}

// Starts argv[0] in `folder` with its stdout and stderr in the files `out` and `err`; the pid,
// or -1.
inline pid_t SpawnIn(const std::string& folder, const std::vector<char*>& argv,
                     const std::vector<char*>& envp, const std::string& out,
                     const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// One run of the program that ends by itself (--help, --show-settings, a refused command line):
// its exit, stdout and stderr. It runs in `folder` with the environment of the test and
// `environment` added (NAME=VALUE).
struct OneRun {
  ExitOf exit;
  std::string out;
  std::string err;
};

inline OneRun RunProgram(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& folder,
                         const std::vector<std::string>& environment = {},
                         milliseconds within = kDeadline) {
  std::vector<std::string> words = {binary};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  const std::string out = folder + "/run.out";
  const std::string err = folder + "/run.err";
  const pid_t pid = SpawnIn(folder, argv, envp, out, err);
  OneRun run;
  if (pid < 0) return run;
  run.exit = WaitForExit(pid, within);
  if (!run.exit.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  run.out = platform_testing::ReadWholeFile(out);
  run.err = platform_testing::ReadWholeFile(err);
  return run;
}

inline OneRun RunKalmira(const std::vector<std::string>& args, const std::string& folder,
                         const std::vector<std::string>& environment = {},
                         milliseconds within = kDeadline) {
  return RunProgram(KALMIRA_BINARY, args, folder, environment, within);
}

// How the program is started: headless, or with its window on Qt's offscreen platform.
enum class Front { Headless, OffscreenWindow };

class Rig {
 public:
  // Starts orvane-sim with `sim_args`, writes the settings, starts kalmira in the folder and
  // waits until its start-up has logged one line for every connected terminal.
  Rig(const std::vector<std::string>& sim_args, const Settings& settings,
      Front front = Front::Headless)
      : front_(front) {
    std::vector<std::string> args = {"--capture", folder_.File("capture.txt")};
    args.insert(args.end(), sim_args.begin(), sim_args.end());
    sim_spawned_ = std::chrono::steady_clock::now();
    sim_ = std::make_unique<SimProcess>(ORVANE_SIM_BINARY, args);
    sim_ready_ = std::chrono::steady_clock::now();
    if (!sim_->Ready()) return;
    mkdir(RuntimeDir().c_str(), 0700);
    if (!settings.data_folder_utf8.empty()) {
      data_folder_ = settings.data_folder_utf8 + "/";
      mkdir(File(settings.data_folder_utf8).c_str(), 0755);
    }
    WriteSettings(settings);
    pid_ = Spawn(folder_.File("kalmira.out"), folder_.File("kalmira.err"));
    if (pid_ < 0) return;
    int connected = 0;
    for (const TerminalEntry& t : settings.terminals) connected += t.connected ? 1 : 0;
    started_ = WaitUntil([&] {
      int lines = 0;
      for (const std::string& m : Log()) lines += m.find("TERM ") != std::string::npos ? 1 : 0;
      return lines == connected;
    });
  }

  ~Rig() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // kill -9, as a power cut or the OOM killer ends it, then the program again in the same
  // folder; true once its start-up has logged its TERM lines anew.
  bool KillAndRestart() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    size_t starts = 0;
    for (const std::string& m : Log()) starts += m == "Start programu" ? 1 : 0;
    pid_ = Spawn(folder_.File("kalmira.out"), folder_.File("kalmira.err"));
    if (pid_ < 0) return false;
    return WaitUntil([&] {
      std::vector<std::string> log = Log();
      size_t seen = 0;
      size_t at = 0;
      for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] == "Start programu" && ++seen == starts + 1) at = i;
      }
      if (seen <= starts) return false;
      for (size_t i = at; i < log.size(); ++i) {
        if (log[i].find("TERM ") != std::string::npos) return true;
      }
      return false;
    });
  }

  bool Started() const { return sim_->Ready() && pid_ > 0 && started_; }
  // The capture file's times count from the simulator's start, which lies between these two.
  std::chrono::steady_clock::time_point SimSpawned() const { return sim_spawned_; }
  std::chrono::steady_clock::time_point SimReady() const { return sim_ready_; }
  pid_t Pid() const { return pid_; }
  std::string File(const std::string& name) const { return folder_.File(name); }
  bool Exists(const std::string& name) const { return access(File(name).c_str(), F_OK) == 0; }
  std::string Read(const std::string& name) const {
    return platform_testing::ReadWholeFile(File(name));
  }

  // False once the program has ended (then reaped, so Stop() reports nothing more).
  bool Running() {
    if (pid_ <= 0) return false;
    if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

  // SIGTERM, as a service manager ends it (or another signal); the exit code.
  ExitOf Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return {};
    kill(pid_, signal);
    const ExitOf result = WaitForExit(pid_, kDeadline);
    if (result.ended) pid_ = -1;
    return result;
  }

  // A second program in the same folder, with the same settings; with the same runtime folder,
  // or, as cron starts it, without XDG_RUNTIME_DIR.
  ExitOf RunSecondInstance(std::string* stderr_text, bool without_runtime_dir = false) {
    const pid_t second =
        Spawn(folder_.File("second.out"), folder_.File("second.err"), !without_runtime_dir);
    const ExitOf result = WaitForExit(second, kDeadline);
    if (!result.ended) {
      kill(second, SIGKILL);
      waitpid(second, nullptr, 0);
    }
    *stderr_text = Read("second.err");
    return result;
  }

  std::vector<std::string> Log() const {
    return automation_testing::LoggedMessagesIn(File("errorlog.txt"));
  }
  std::vector<std::string> StatusReports() const {
    std::vector<std::string> reports;
    for (const std::string& m : Log()) {
      if (IsStatusMessage(m)) reports.push_back(m);
    }
    return reports;
  }

  std::vector<Frame> Captured() const { return ParseCapture(Read("capture.txt")); }
  // The frames the program sent as commands: whole frames that are not the mode polls.
  std::vector<Frame> Commands() const {
    std::vector<Frame> commands;
    for (const Frame& f : Captured()) {
      if (f.Whole() && !f.IsPoll()) commands.push_back(f);
    }
    return commands;
  }

  // Drops a request file as the other application should: written under another name, then
  // renamed, so the watcher never sees half a file.
  void DropRequest(const std::string& bytes) const {
    const std::string temporary = File(data_folder_ + "request.tmp");
    std::ofstream(temporary, std::ios::binary) << bytes;
    std::rename(temporary.c_str(), File(data_folder_ + "request.cfg").c_str());
  }

  // Drops a request and waits for `reports` more status reports in the log (a TERM line
  // reports once before the batch, the batch once after it), and for the status file to hold
  // the last of them: the program writes the log's line first and the file just after it.
  // Returns the new reports; fewer than asked for when the deadline passed.
  std::vector<std::string> Request(const std::string& bytes, size_t reports) const {
    const size_t before = StatusReports().size();
    DropRequest(bytes);
    std::vector<std::string> now;
    const bool reported = WaitUntil([&] {
      now = StatusReports();
      return now.size() >= before + reports;
    });
    if (reported && reports > 0) {
      WaitUntil([&] { return Read(data_folder_ + "mavlon.sta") == now.back() + "\r\n"; });
    }
    return std::vector<std::string>(now.begin() + static_cast<std::ptrdiff_t>(before), now.end());
  }

 private:
  std::string RuntimeDir() const { return folder_.File("runtime"); }

  void WriteSettings(const Settings& settings) const {
    std::string ini = "[Konfigurace]\r\n";
    ini += "Cfg_binary=" + SettingsRecordHex(settings) + "\r\n";
    ini += std::string("Neuspech_konec=") + (settings.end_batch_on_failure ? "1" : "0") + "\r\n";
    ini += "PATH_data=" + folder_.Path() +
           (settings.data_folder_cp1250.empty() ? "" : "/" + settings.data_folder_cp1250) + "\r\n";
    for (const std::string& line : settings.more_settings) ini += line + "\r\n";
    ini += "[Porty]\r\nCOM1=" + (settings.com1 ? settings.com1(sim_->LinkPath()) : sim_->LinkPath()) +
           "\r\n";
    for (const auto& [com, device] : settings.other_ports) {
      ini += "COM" + std::to_string(com) + "=" + device + "\r\n";
    }
    if (!settings.trace_file.empty()) ini += "[Trace]\r\nFile=" + File(settings.trace_file) + "\r\n";
    std::ofstream(File("kalmira.ini"), std::ios::binary) << ini;
  }

  pid_t Spawn(const std::string& out, const std::string& err, bool runtime_dir = true) const {
    std::vector<std::string> words = {KALMIRA_BINARY, "--ini", File("kalmira.ini")};
    if (front_ == Front::Headless) words.insert(words.begin() + 1, "--headless");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 &&
          std::strncmp(*e, "KALMIRA_INSTANCE=", 17) != 0) {
        variables.emplace_back(*e);
      }
    }
    if (runtime_dir) variables.push_back("XDG_RUNTIME_DIR=" + RuntimeDir());
    // Runs side by side each have an instance of their own.
    const std::string& folder = folder_.Path();
    variables.push_back("KALMIRA_INSTANCE=" + folder.substr(folder.rfind('/') + 1));
    if (front_ == Front::OffscreenWindow) variables.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    return SpawnIn(folder_.Path(), argv, envp, out, err);
  }

  Front front_;
  std::string data_folder_;  // the data folder inside folder_, with its slash; empty: folder_
  platform_testing::TempFolder folder_;
  std::unique_ptr<SimProcess> sim_;
  pid_t pid_ = -1;
  bool started_ = false;
  std::chrono::steady_clock::time_point sim_spawned_;
  std::chrono::steady_clock::time_point sim_ready_;
};

}  // namespace kalmira_e2e
