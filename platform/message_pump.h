// The calling thread's message queue, as far as the serial waits are concerned: the
// application registers the function that runs its pending events (the window's event loop),
// and every serial wait runs it through the default idle hook, so the window stays alive
// during an exchange.
#pragma once

namespace platform {

using MessagePump = void (*)();

// Registers the pump (nullptr: none); returns the one it replaces.
MessagePump SetMessagePump(MessagePump pump);

// Runs every pending message of the calling thread once; without a pump there is nothing to run.
void RunPendingMessages();

}  // namespace platform
