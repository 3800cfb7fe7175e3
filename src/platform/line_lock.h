// One owner per device line: a serial device or pty this process opens is
// taken for it alone, the way terminal programs on this system take one, so
// that two programs never read each other's bytes:
//   - the tty's exclusive-use flag (TIOCEXCL), which refuses later opens,
//   - an advisory lock on the open file (flock), which every opener of the
//     same device node sees, the super-user too,
//   - the traditional lock file LCK..NAME in the system's lock directory
//     (where it is writable), holding the owner's PID as ten ASCII digits,
//     which tells a refused opener who holds the line.
// A lock file whose process is gone (or no longer has the device open) is
// stale and taken over. The lock file goes on every way out: the owner's
// release, and the async-signal-safe RemoveLineLocks of a signal handler or
// the fatal exit.
#pragma once

namespace win {

// Takes the device open on `fd` under `path`. Returns an entry for
// UnlockLine (-2: nothing to release; /dev/tty, which names each process's
// own terminal, is not locked), or -1 when another process holds it;
// *holder is then its PID, or 0 where that is not known.
int LockLine(int fd, const char* path, int* holder);

// The PID the lock file of `path` names while that process lives and has
// the device open, else 0:
// for an open the exclusive-use flag refused.
int LineLockHolder(const char* path);

// The owner's end, while the descriptor is still open: the flag cleared,
// the lock file removed. A negative entry is a harmless no-op.
void UnlockLine(int entry);

// Every lock still held released as UnlockLine does, for the ways out that
// run no destructor. Async-signal-safe: ioctl and unlink only.
void RemoveLineLocks();

}  // namespace win
