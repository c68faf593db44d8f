/*
 * Keeps the pump in one plain pointer shared by the whole process, with no lock around it.
 */
#include "platform/message_pump.h"

namespace platform {
namespace {
MessagePump current_pump = nullptr;
}

MessagePump SetMessagePump(MessagePump pump) {
  MessagePump previous = current_pump;
  current_pump = pump;
  return previous;
}

void RunPendingMessages() {
  if (current_pump != nullptr) current_pump();
}

}  // namespace platform
