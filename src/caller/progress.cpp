// Progress for the caller: the sink the progress display renders to, which
// draws the library's own bar or lines where asked and hands each event,
// with the rate since the file began, to the caller's callback.
#include "host/progress/progress.h"

#include <chrono>
#include <memory>

#include "caller/caller_internal.h"
#include "platform/loop.h"

namespace {

// Forwards each display event to the optional built-in display first and then to the callback, so
// a callback that prints does so after the bar or line has been drawn.
class CallerSink final : public host::ProgressSink {
 public:
  bool Open(const host::ProgressState& s) override {
    Begin(s);
    // A display that fails to open ends the call here, so the callback gets no open event.
    if (shown && !shown->Open(s)) return false;
    Emit(TAVZMD_PROGRESS_OPEN, s);
    return true;
  }
  void Update(const host::ProgressState& s) override {
    if (shown) shown->Update(s);
    Emit(TAVZMD_PROGRESS_UPDATE, s);
  }
  void NewFile(const host::ProgressState& s) override {
    Begin(s);
    if (shown) shown->NewFile(s);
    Emit(TAVZMD_PROGRESS_NEW_FILE, s);
  }
  void Close(const host::ProgressState& s) override {
    if (shown) shown->Close(s);
    Emit(TAVZMD_PROGRESS_CLOSE, s);
  }
  // Reaches the built-in display alone; the callback has no event for it.
  void Interrupt() override {
    if (shown) shown->Interrupt();
  }

  std::unique_ptr<host::ProgressSink> shown;  // the library's own display, if any
  TavZmdProgressFn callback = nullptr;
  void* user = nullptr;

 private:
  static win::Nanos Now() { return win::Loop::Get().GetClock().Now(); }
  void Begin(const host::ProgressState& s) {
    started_ = Now();
    // Bytes already counted when the file begins must not inflate the rate: starting at 1000 and
    // reaching 5000 after 2 s gives 2000 per second, not 2500.
    startDone_ = s.done;
  }
  void Emit(int event, const host::ProgressState& s) {
    if (!callback) return;
    const double seconds = std::chrono::duration<double>(Now() - started_).count();
    // The record lives on the stack and its texts point into the state's strings, so a callback
    // must copy whatever it keeps.
    TavZmdProgress p{};
    p.event = event;
    p.caption = s.caption.c_str();
    p.file = s.file.c_str();
    p.protocol = s.protocol.c_str();
    p.done = s.done;
    p.size = s.size;
    // With no time elapsed, as can happen at open, the rate is 0 instead of a division by zero.
    p.rate = seconds > 0 ? static_cast<double>(s.done - startDone_) / seconds : 0;
    p.filesBefore = s.batch.filesBefore;
    p.filesTotal = s.batch.filesTotal;
    p.batchDone = s.batch.bytesBefore + s.done;
    p.batchSize = s.batch.bytesTotal;
    callback(user, &p);
  }
  win::Nanos started_{0};
  std::int64_t startDone_ = 0;
};
CallerSink callerSink;

// Must run after every change to the display or callback; with neither set, it registers a null
// sink.
void Install() {
  const bool needed = callerSink.shown != nullptr || callerSink.callback != nullptr;
  host::SetProgressSink(needed ? &callerSink : nullptr);
}

}  // namespace

extern "C" {

void TavZmdSetProgress(TavZmdProgressFn progress, void* user) {
  callerSink.callback = progress;
  callerSink.user = user;
  Install();
}

void TavZmdShowProgress(int style, FILE* out) {
  // A null stream or an unknown style therefore leaves no built-in display, while the callback
  // stays in place.
  callerSink.shown.reset();
  if (out && style == TAVZMD_SHOW_BAR) {
    callerSink.shown = host::MakeProgressSink(host::ProgressStyle::Bar, out);
  } else if (out && style == TAVZMD_SHOW_LINES) {
    callerSink.shown = host::MakeProgressSink(host::ProgressStyle::Plain, out);
  }
  Install();
}

void TavZmdProgressBreak(void) { host::InterruptProgress(); }

}  // extern "C"
