/*
 * Puts the exit question and leads a Yes, or a close that needs no question, to one shared step.
 */
#include "app/form/exit_confirmation.h"

#include "config/texts.h"

void ExitConfirmation::Request() {
  if (confirmed_close_ || asking_) return;
  asking_ = true;
  const bool yes = asker_.AskYesNo(BoxOwner::None, CzechText(TextId::CaptionPozor),
                                   CzechText(TextId::ExitQuestion), BoxIcon::Question);
  asking_ = false;
  if (yes) Confirm();
}

void ExitConfirmation::ConfirmWithoutQuestion() {
  if (!confirmed_close_) Confirm();
}

void ExitConfirmation::Confirm() {
  // Set first, so a close request made inside the handler returns at once.
  confirmed_close_ = true;
  if (confirmed_) confirmed_();
}
