// The progress display library's operations by ordinal: a table of open
// displays, each rendered through the installed sink.
#include <cstdint>
#include <map>

#include "host/progress/progress.h"
#include "host/progress/progress_internal.h"

namespace host {
namespace {

struct Display {
  win::HWND owner;
  win::UINT cancelMsg;
  ProgressState state;
};

ProgressSink& Silent() {
  static const std::unique_ptr<ProgressSink> silent =
      MakeProgressSink(ProgressStyle::Silent, nullptr);
  return *silent;
}

ProgressSink* sink = &Silent();
std::map<std::uintptr_t, Display> displays;
// Handles count up and are never reused, so a stale handle finds nothing.
std::uintptr_t nextHandle = 1;
bool cancelNext = false;  // a signal came while no display was open

Display* Find(win::HANDLE handle) {
  auto it = displays.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == displays.end() ? nullptr : &it->second;
}

std::string Text(const char* s) { return s ? s : ""; }

// A file that outgrows the size it was announced with shows its new size,
// never "more than all of it".
void KeepSizeAhead(ProgressState* state) {
  if (state->size > 0 && state->done > state->size) state->size = state->done;
}

}  // namespace

void SetProgressSink(ProgressSink* s) { sink = s ? s : &Silent(); }

void InterruptProgress() { sink->Interrupt(); }

void CancelOpenDisplays() {
  for (const auto& [handle, d] : displays) win::PostMessageA(d.owner, d.cancelMsg, 0, 0);
}

void CancelNextDisplay() {
  if (displays.empty()) cancelNext = true;
  CancelOpenDisplays();
}

void RequestCancel() { CancelOpenDisplays(); }

bool RecordingProgressSink::Open(const ProgressState& s) {
  events.push_back({Event::Open, s});
  return !refuseOpen;
}
void RecordingProgressSink::Update(const ProgressState& s) { events.push_back({Event::Update, s}); }
void RecordingProgressSink::NewFile(const ProgressState& s) {
  events.push_back({Event::NewFile, s});
}
void RecordingProgressSink::Close(const ProgressState& s) { events.push_back({Event::Close, s}); }

}  // namespace host

namespace lemcmn {

// progress library, ordinal 21
HANDLE Open(win::HWND owner, const char* caption, const char* file, const char* protocol,
            DWORD done, DWORD size, win::UINT cancelMsg) {
  host::Display d{owner,
                  cancelMsg,
                  {host::Text(caption), host::Text(file), host::Text(protocol), done, size, {}}};
  if (!host::sink->Open(d.state)) return nullptr;
  if (host::cancelNext) {
    host::cancelNext = false;
    win::PostMessageA(owner, cancelMsg, 0, 0);
  }
  const std::uintptr_t handle = host::nextHandle++;
  host::displays.emplace(handle, std::move(d));
  return reinterpret_cast<HANDLE>(handle);
}

// progress library, ordinal 22
int Update(HANDLE display, DWORD done, DWORD sizeOrUnchanged, int, int, int) {
  host::Display* d = host::Find(display);
  if (!d) return 0;
  d->state.done = done;
  if (sizeOrUnchanged != kSizeUnchanged) d->state.size = sizeOrUnchanged;
  host::KeepSizeAhead(&d->state);
  host::sink->Update(d->state);
  return 1;
}

// progress library, ordinal 23
int Close(HANDLE display) {
  host::Display* d = host::Find(display);
  if (!d) return 0;
  host::sink->Close(d->state);
  host::displays.erase(reinterpret_cast<std::uintptr_t>(display));
  return 1;
}

// progress library, ordinal 24
int NewFile(HANDLE display, const char* caption, const char* file, const char* protocol, DWORD done,
            DWORD size) {
  host::Display* d = host::Find(display);
  if (!d) return 0;
  d->state = {host::Text(caption), host::Text(file), host::Text(protocol), done, size,
              d->state.batch};
  host::sink->NewFile(d->state);
  return 1;
}

// progress library, ordinal 25
int Advance(HANDLE display, LONG count) {
  host::Display* d = host::Find(display);
  if (!d) return 0;
  d->state.done += count;
  host::KeepSizeAhead(&d->state);
  host::sink->Update(d->state);
  return 1;
}

// progress library, ordinal 26 (ours)
int Batch(HANDLE display, DWORD filesBefore, DWORD filesTotal, std::int64_t bytesBefore,
          std::int64_t bytesTotal) {
  host::Display* d = host::Find(display);
  if (!d) return 0;
  d->state.batch = {filesBefore, filesTotal, bytesBefore, bytesTotal};
  return 1;
}

}  // namespace lemcmn
