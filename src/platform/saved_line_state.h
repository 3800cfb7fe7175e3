// What the process changes on a line that outlives it (stdin and stdout,
// which the shell gets back; a device other programs use after us):
// descriptor flags and terminal modes, saved in one table so that every way
// out puts them back, a signal handler or the fatal exit as well as an
// owner's destructor.
//
// The owner saves before it changes anything, and restores its entry when it
// is done with the line; RestoreSavedLineStates restores whatever is still
// saved, newest first, because two descriptors may share one open file and
// the oldest save is the one to leave behind. An entry is put back once.
#pragma once

#include <termios.h>

namespace win {

// Read the descriptor's status flags (F_GETFL) or its terminal mode for the
// caller to change, and save them. Return the entry for RestoreLineState,
// or -1 with errno set when they could not be read or the table is full;
// the caller then leaves the line as it is, since nothing could put it back.
int SaveLineFlags(int fd, int* flags);
int SaveLineMode(int fd, termios* mode);

// The owner's end: puts its entry back unless that was done already, and
// frees it, so that a later descriptor of the same number is not touched.
// -1 is a harmless no-op.
void RestoreLineState(int entry);

// Puts back every entry still saved, in the reverse order of saving.
// Async-signal-safe: fcntl and tcsetattr only, no locks, no allocation.
void RestoreSavedLineStates();

}  // namespace win
