// The window's Asker, watched: every box and dialog passes through here to the window's own
// Asker, and while one is open Open() says so. The window loses the activation to such a box
// while it is open (on every system, before or while the box takes the input), so the form
// can tell the operator's return to the window from the return from its own box.
#pragma once

#include <string>
#include <vector>

#include "app/form/asker.h"

class BoxWatch : public Asker {
 public:
  explicit BoxWatch(Asker& asker) : asker_(asker) {}

  bool Open() const { return open_ > 0; }

  void Inform(BoxOwner owner, const std::string& caption, const std::string& text,
              BoxIcon icon) override {
    const Scope open(open_);
    asker_.Inform(owner, caption, text, icon);
  }
  bool AskYesNo(BoxOwner owner, const std::string& caption, const std::string& text,
                BoxIcon icon) override {
    const Scope open(open_);
    return asker_.AskYesNo(owner, caption, text, icon);
  }
  std::string PickFile(const std::string& title, const std::string& directory,
                       const std::vector<FileKind>& kinds) override {
    const Scope open(open_);
    return asker_.PickFile(title, directory, kinds);
  }
  std::string PickDirectory(const std::string& start) override {
    const Scope open(open_);
    return asker_.PickDirectory(start);
  }

 private:
  // Counts: the event loop runs inside a box, and what it serves may open another.
  class Scope {
   public:
    explicit Scope(int& open) : open_(open) { ++open_; }
    ~Scope() { --open_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    int& open_;
  };

  Asker& asker_;
  int open_ = 0;
};
