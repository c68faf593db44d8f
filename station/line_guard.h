// "The line is busy": held for the length of every exchange on the main thread (a batch, a
// detection). Work that would start another exchange (a watcher hand-over, an operator's send
// arriving through the event loop inside a serial wait) waits while it is held, so two
// exchanges never interleave on a line. Main thread only; nesting is allowed.
#pragma once

class LineGuard {
 public:
  using FreedHandler = void (*)();

  LineGuard() { ++depth_; }
  ~LineGuard() {
    if (--depth_ == 0 && freed_ != nullptr) freed_();
  }
  LineGuard(const LineGuard&) = delete;
  LineGuard& operator=(const LineGuard&) = delete;

  static bool Busy() { return depth_ > 0; }

  // Called each time the outermost guard ends, so that work held back meanwhile goes at once
  // (nullptr: nothing is called). Returns the handler it replaces.
  static FreedHandler WhenFreed(FreedHandler freed) {
    FreedHandler previous = freed_;
    freed_ = freed;
    return previous;
  }

 private:
  static inline int depth_ = 0;
  static inline FreedHandler freed_ = nullptr;
};
