// The progress display library (namespace lemcmn) and the sinks it renders
// to. The user's cancel reaches it through the signal self-pipe; it then
// posts the display's cancel message to the display's owner window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/win.h"

namespace host {

// Where the shown file stands in a batch: the files and bytes before it,
// and the batch's totals where they are known (0: not known).
struct BatchPlace {
  unsigned filesBefore = 0;
  unsigned filesTotal = 0;
  std::int64_t bytesBefore = 0;
  std::int64_t bytesTotal = 0;
  // One file alone is no batch: nothing of this is shown for it.
  bool Shown() const { return filesTotal > 1 || filesBefore > 0; }
};

struct ProgressState {
  std::string caption;
  std::string file;
  std::string protocol;
  std::int64_t done = 0;
  std::int64_t size = 0;
  BatchPlace batch;
};

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // False refuses the display (the open then fails).
  virtual bool Open(const ProgressState& s) = 0;
  virtual void Update(const ProgressState& s) = 0;
  virtual void NewFile(const ProgressState& s) = 0;
  virtual void Close(const ProgressState& s) = 0;
  // A line of someone else's is about to be written to the same stream: a
  // display drawn in place gets out of its way.
  virtual void Interrupt() {}
};

enum class ProgressStyle { Bar, Plain, Silent };
// A bar (one line redrawn in place at most 10 times a second, cut to the
// terminal's width, a final line on close), plain lines, or nothing, on the
// given stream.
std::unique_ptr<ProgressSink> MakeProgressSink(ProgressStyle style, std::FILE* out);

// Tests: records every call; `refuseOpen` makes the next opens fail.
class RecordingProgressSink : public ProgressSink {
 public:
  struct Event {
    enum Kind { Open, Update, NewFile, Close } kind;
    ProgressState state;
  };
  bool Open(const ProgressState& s) override;
  void Update(const ProgressState& s) override;
  void NewFile(const ProgressState& s) override;
  void Close(const ProgressState& s) override;
  std::vector<Event> events;
  bool refuseOpen = false;
};

void SetProgressSink(ProgressSink* sink);  // null: silent
// The installed sink's Interrupt.
void InterruptProgress();

// SIGINT and SIGTERM write to a self-pipe that the loop watches; the first
// signal asks every open display to cancel, a second calls `onSecond`.
void InstallCancelSignals(void (*onSecond)(int signo));
// The cancel signals' self-pipe, readable once the first signal came (-1
// before InstallCancelSignals): a wait outside the loop watches it too.
int CancelSignalFd();
// Same effect as the user's cancel, for the CLI's idle time-out and tests.
void RequestCancel();
// Makes the cancel pipe and its watcher, on the loop's thread, before a
// transfer starts; false when no pipe could be made.
bool PrepareCancel();
// The user's cancel from any thread or a signal handler (async-signal-safe):
// the open displays cancel, on the loop's thread. Nothing before
// PrepareCancel.
void RequestCancelFromAnyThread();

}  // namespace host

namespace lemcmn {

using win::DWORD;
using win::HANDLE;
using win::LONG;

// Counts of bytes are unsigned 32-bit, as files reach 4 GiB - 1; an update
// with kSizeUnchanged keeps the size shown.
constexpr DWORD kSizeUnchanged = 0xFFFFFFFF;
HANDLE Open(win::HWND owner, const char* caption, const char* file, const char* protocol,
            DWORD done, DWORD size, win::UINT cancelMsg);                      // ordinal 21
int Update(HANDLE display, DWORD done, DWORD sizeOrUnchanged, int, int, int);  // ordinal 22
int Close(HANDLE display);                                                     // ordinal 23
int NewFile(HANDLE display, const char* caption, const char* file, const char* protocol, DWORD done,
            DWORD size);                  // ordinal 24
int Advance(HANDLE display, LONG count);  // ordinal 25
// Ours: the batch place of the file the next NewFile shows (and of the one
// shown, until then).
int Batch(HANDLE display, DWORD filesBefore, DWORD filesTotal, std::int64_t bytesBefore,
          std::int64_t bytesTotal);  // ordinal 26

}  // namespace lemcmn
