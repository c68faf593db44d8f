// The exit question, whatever made the close request: the window's close button, "Konec" in the
// tray menu, "Ukončení programu", Yes to the restart prompt. Yes ends the program through the
// handler the program entry gives; anything else keeps it running.
#pragma once

#include <functional>

#include "app/form/asker.h"

class ExitConfirmation {
 public:
  explicit ExitConfirmation(Asker& asker) : asker_(asker) {}

  // What a confirmed close does (the program entry leaves its event loop).
  void OnConfirmed(std::function<void()> confirmed) { confirmed_ = std::move(confirmed); }

  // A close request: the question, unless one is open already or the close is confirmed.
  void Request();
  // SIGTERM or a tool: confirmed without the question.
  void ConfirmWithoutQuestion();
  bool Confirmed() const { return confirmed_close_; }

 private:
  void Confirm();

  Asker& asker_;
  std::function<void()> confirmed_;
  bool confirmed_close_ = false;
  // The box runs an event loop: a second request meanwhile (the tray's "Konec") must not stack
  // a second question on the first.
  bool asking_ = false;
};
