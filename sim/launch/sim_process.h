// Starts orvane-sim as a child process for a test or a benchmark, waits for its "line ready"
// line, and ends it with SIGTERM when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class SimProcess {
 public:
  // Runs `binary` with `args` and "--link <fresh folder>/line"; Ready() tells whether the
  // line came up within a few seconds.
  SimProcess(const std::string& binary, const std::vector<std::string>& args);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool Ready() const { return ready_; }
  const std::string& LinkPath() const { return link_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string folder_;
  std::string link_;
  bool ready_ = false;
};
