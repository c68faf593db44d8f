// "The line is busy": held for the length of every exchange on the main thread (a batch, a
// detection). Work that would start another exchange (a watcher hand-over, an operator's send
// arriving through the event loop inside a serial wait) waits while it is held, so two
// exchanges never interleave on a line. Main thread only; nesting is allowed.
#pragma once

class LineGuard {
 public:
  LineGuard() { ++depth_; }
  ~LineGuard() { --depth_; }
  LineGuard(const LineGuard&) = delete;
  LineGuard& operator=(const LineGuard&) = delete;

  static bool Busy() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;
};
