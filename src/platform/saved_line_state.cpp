// The table behind saved_line_state.h. A signal handler may read it at any
// moment of the one thread's work, so it is plain statics written in an
// order that is safe to interrupt: an entry is filled before it is marked
// saved and before the count takes it in, and it is marked restored before
// its state is put back. Entries are freed only by their owners; the count
// shrinks over trailing free entries, so a process that opens and closes
// lines one after another keeps reusing the same few.
#include "platform/saved_line_state.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace win {
namespace {

// A process has one line: its stdin and stdout give at most two flag and
// two mode entries. The rest is room for tests holding several links.
constexpr int kCapacity = 16;

enum Kind { kFlags, kMode };
// kRestored: put back by RestoreSavedLineStates, still held by its owner.
enum : int { kFree, kSaved, kRestored };

struct Entry {
  int fd;
  Kind kind;
  int flags;
  termios mode;
  volatile std::sig_atomic_t status;
};

Entry table[kCapacity];
volatile std::sig_atomic_t count = 0;

int Take(int fd, Kind kind) {
  if (count == kCapacity) {
    errno = ENOBUFS;
    return -1;
  }
  const int index = count;
  table[index].fd = fd;
  table[index].kind = kind;
  return index;
}

int Publish(int index) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  table[index].status = kSaved;
  count = index + 1;
  return index;
}

void PutBack(Entry& e) {
  e.status = kRestored;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (e.kind == kFlags) {
    ::fcntl(e.fd, F_SETFL, e.flags);
  } else {
    ::tcsetattr(e.fd, TCSANOW, &e.mode);
  }
}

}  // namespace

int SaveLineFlags(int fd, int* flags) {
  const int index = Take(fd, kFlags);
  if (index < 0) return -1;
  table[index].flags = ::fcntl(fd, F_GETFL);
  if (table[index].flags < 0) return -1;
  *flags = table[index].flags;
  return Publish(index);
}

int SaveLineMode(int fd, termios* mode) {
  const int index = Take(fd, kMode);
  if (index < 0) return -1;
  if (::tcgetattr(fd, &table[index].mode) != 0) return -1;
  *mode = table[index].mode;
  return Publish(index);
}

void RestoreLineState(int entry) {
  if (entry < 0 || entry >= count) return;
  Entry& e = table[entry];
  if (e.status == kSaved) PutBack(e);
  e.status = kFree;
  while (count > 0 && table[count - 1].status == kFree) count = count - 1;
}

void RestoreSavedLineStates() {
  for (int i = count - 1; i >= 0; --i) {
    if (table[i].status == kSaved) PutBack(table[i]);
  }
}

}  // namespace win
