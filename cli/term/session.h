// The terminal session of `tavzmd term`: bytes both ways between the user's
// terminal and the line while no transfer runs, the transfers the other end
// starts (through the library's auto-start check) or the user asks for with
// the escape key, and the way out.
#pragma once

#include "tavzmd/caller.h"
#include "term_options.h"
#include "user_terminal.h"

namespace cli::term {

// Runs until the line ends or the user quits. `onWindowSize` is called after
// a SIGWINCH; `*idleFired` is set by the line's idle watch when it cancels
// a transfer (the session clears it after each).
void RunSession(const TermOptions& opts, TavZmdLine* line, UserTerminal& tty, bool* idleFired,
                void (*onWindowSize)(void* user), void* user);

}  // namespace cli::term
