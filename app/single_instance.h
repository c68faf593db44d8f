// One Kalmira at a time, held for the life of the process, so a crashed instance never blocks
// the next and nothing can be left behind.
//
// Linux: one per user, whatever the environment it was started in (a desktop, cron, a service,
// su): a listening socket in the abstract namespace named "Kalmiraprogram-<uid>". A name already
// held is looked at: held by a process of the same user, another Kalmira runs; held by anyone
// else, that is the reason the lock cannot be taken, and it is reported as such.
// Windows: the named mutex "Global\Kalmiraprogram", one for the whole machine; one that already
// exists, even one of another user or of the service that this user may not open, means another
// Kalmira runs.
//
// KALMIRA_INSTANCE, when set, is added to the name: test rigs run several programs side by side.
//
// The probe (kalmira --probe) has a lock of its own kind ("Kalmiraprobe"), so that two probes
// never share a line; it also takes the program's lock for as long as it runs, so that it never
// shares a line with a running Kalmira either.
#pragma once

#include <cstdint>
#include <string>

class SingleInstance {
 public:
  enum class Outcome { Acquired, AlreadyRunning, Failed };
  enum class Kind { Program, Probe };

  explicit SingleInstance(Kind kind = Kind::Program);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Outcome Result() const { return outcome_; }
  bool Acquired() const { return outcome_ == Outcome::Acquired; }
  // Why the lock could not be taken (Failed): one line for the operator.
  const std::string& Failure() const { return failure_; }

  static std::string LockName(Kind kind = Kind::Program);
  // For stderr beside the refusal: which lock is held, and how a second one may run.
  static std::string AlreadyRunningHint();

 private:
  static std::string SystemLockName(Kind kind);  // the name before KALMIRA_INSTANCE
  static const char* BaseName(Kind kind) {
    return kind == Kind::Probe ? "Kalmiraprobe" : "Kalmiraprogram";
  }

  std::intptr_t held_ = -1;  // the socket's descriptor, or the mutex's handle
  Outcome outcome_ = Outcome::Failed;
  std::string failure_;
};
