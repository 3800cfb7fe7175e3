// A whole transfer for the session fuzz targets, driven the way a caller
// drives the library: a virtual clock on the loop, a fresh in-memory line
// per input with our port on one end, a caller window that owns the port
// outside the transfer, a Ui that answers every question at once (or after
// a while), a silent progress display and a receive directory of our own.
// The input is what the peer sends; what we send is thrown away.
//
// The first input byte says how the rest arrives (it also seeds the piece
// sizes), the second how the session is set up:
//   byte 0 bits 0-2  0: one byte at a time, 1-3: pieces of 1 to 64 bytes,
//                    4-7: all at once (one byte at a time is the dearest, a
//                    pass of the loop per byte, so it gets the smallest share)
//          bit 3     a tick of virtual time passes after each piece (a slow line)
//          bit 4     after each piece the peer waits up to 1.15 s for an
//                    answer, as an interactive sender does (the XMODEM
//                    receiver answers a bad block after a second of quiet)
//   byte 1 bits 0-2  a choice for the target (ZMODEM option, XMODEM form)
//          bit 3     after 2 s of quiet the line stays open and silent until
//                    the engine's time-outs have run out; otherwise it is closed
//          bit 4     the Ui answers 12 s late, so time-outs fire under a dialog
//          bit 5     the receive recreates the sender's directories
//                    (TAVZMD_OPT_DIRS); the receive directory always holds
//                    "link", a symbolic link to its parent, which no file
//                    may be written through
// Between pieces the loop runs until nothing is due at the present virtual
// instant, so each piece is taken in before the next one comes.
//
// The transfer ends when the caller window receives the final data
// notification (0x502, wParam 0). One still running after the input is ended
// by carrier loss (the peer's end closed), and failing that by destroying the
// caller window, so each input starts on a clean slate. After each input the
// port must be back with the caller as it had it, no file may be open, the
// receive directory is emptied (its subdirectories too), and its parent
// must still hold nothing but it: a file written anywhere else aborts the
// run, and so does any other link in the receive tree.
// With TAVZMD_FUZZ_STATS set, a tally of the ends is printed at exit.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_line.h"
#include "host/port/link.h"
#include "host/port/port.h"
#include "host/progress/progress.h"
#include "platform/clock.h"
#include "platform/loop.h"
#include "platform/ui.h"
#include "platform/win.h"
#include "support/caller_side.h"
#include "tavzmd/tavzmd.h"

namespace fuzzsession {

using namespace std::chrono_literals;

struct Options {
  enum Delivery { kOneByte, kPieces, kWhole } delivery;
  bool slowLine;
  bool waitForAnswers;
  int choice;  // 0..7
  bool waitForTimeOuts;
  bool lateAnswers;
  bool dirs;
};

inline Options ReadOptions(std::uint8_t arrival, std::uint8_t session) {
  const int how = arrival & 7;
  return {how == 0  ? Options::kOneByte
          : how < 4 ? Options::kPieces
                    : Options::kWhole,
          (arrival & 8) != 0,
          (arrival & 16) != 0,
          session & 7,
          (session & 8) != 0,
          (session & 16) != 0,
          (session & 32) != 0};
}

// The existing-file dialog's buttons: 1 overwrite, 2 continue, 3 change the
// name, 4 skip the file.
constexpr int kSkipFile = 4;

class Ui final : public win::Ui {
 public:
  win::Answer Ask(const win::Question& q) override {
    win::Answer a;
    if (delay > 0ms) {
      // The wait in one jump but its last moment: what fell due meanwhile
      // fires once in the dialog's nested loop, without a tick every 10 ms.
      clock->Advance(delay - 10ms);
      a.after = 10ms;
    }
    switch (q.kind) {
      case win::QuestionKind::OpenFile:
      case win::QuestionKind::SaveFile:
        // Always a file in the receive directory; none means cancel.
        if (!path.empty()) {
          a.result = 1;
          a.path = path;
        }
        break;
      case win::QuestionKind::Dialog:
        a.result = existingFile;
        break;
      case win::QuestionKind::MessageBox:
        a.result = win::IDOK;
        break;
    }
    return a;
  }
  std::string path;
  int existingFile = kSkipFile;
  std::chrono::milliseconds delay{0};
  win::VirtualClock* clock = nullptr;
};

class Session {
 public:
  Session() {
    char tmpl[] = "/tmp/tavzmd-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) Fail("cannot make the temporary directory");
    parent_ = tmpl;
    dir_ = parent_ + "/recv";
    if (mkdir(dir_.c_str(), 0700) != 0) Fail("cannot make the receive directory");
    MakeLink();
    win::Loop::Get().SetClock(&clock_);
    caller_ = MakeCallerWindow();
    ui_.clock = &clock_;
    win::SetUi(&ui_);
    host::SetProgressSink(nullptr);
  }

  // Runs at exit (the targets hold their session in a static).
  ~Session() {
    if (std::getenv("TAVZMD_FUZZ_STATS")) PrintStats();
    host::Port::SetCurrent(nullptr);
    RemoveDirs();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string Path(const char* name) const { return dir_ + "/" + name; }
  Ui& GetUi() { return ui_; }
  // When set, the only name a file in the receive directory may have (or
  // the partial file it grows in).
  std::string onlyFile;

  // Runs one input through the entry point `start(callerWindow, dir, choice)`.
  template <typename Start>
  void Run(const std::uint8_t* data, std::size_t size, Start start) {
    if (size < 2) return;
    const Options o = ReadOptions(data[0], data[1]);
    NewLine();
    ui_.delay = o.lateAnswers ? 12000ms : 0ms;
    Ended() = false;
    TavZmdSetOptions(o.dirs ? unsigned{TAVZMD_OPT_DIRS} : 0u);
    if (start(caller_, dir_.c_str(), o.choice) != 1) {
      ++stats_.notStarted;
    } else {
      Deliver(data + 2, size - 2, o, data[0]);
      // Two seconds see the answer to the last byte (the XMODEM receiver
      // waits for a second of quiet before it refuses a block); the engines'
      // longest give-up is ten 10-second XMODEM time-outs.
      RunFor(200ms);
      RunSilent(1800ms, 100ms);
      if (o.waitForTimeOuts) RunSilent(130s, 1s);
      if (Ended()) ++stats_.byEngine;
      if (!Ended()) {
        ClosePeer();
        RunFor(10s);
        if (Ended()) ++stats_.byCarrier;
      }
      if (!Ended()) {
        // Carrier loss did not end it: its parent's destruction does.
        ++stats_.byDestroy;
        win::DestroyWindow(caller_);
        caller_ = MakeCallerWindow();
      } else {
        CheckPortHandedBack();
      }
      ++stats_.outcomes[TavZmdGetResult(nullptr)];
    }
    AfterInput();
  }

 private:
  static bool& Ended() {
    static bool ended = false;
    return ended;
  }

  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "fuzz session: %s\n", what);
    std::abort();
  }

  static win::LRESULT CallerProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    // Outside a transfer the port's own notifications carry mode 0 too, but
    // none reach this window between the entry point and the transfer's end.
    if (msg == tavhpt::MSG_DATA && wp == 0) {
      const int outcome = TavZmdGetResult(nullptr);
      if (outcome <= TAVZMD_NONE || outcome > TAVZMD_ABORTED) Fail("ended without an outcome");
      Ended() = true;
      return 0;
    }
    return win::DefWindowProcA(hwnd, msg, wp, lp);
  }

  static win::HWND MakeCallerWindow() {
    const win::HWND w = testsupport::MakeCallerWindow("TavZmdFuzzCaller", CallerProc);
    if (!w) Fail("cannot make the caller window");
    return w;
  }

  // A fresh line and port on an empty loop: nothing from the last input
  // (queued messages, timers, bytes) reaches this one.
  void NewLine() {
    host::Port::SetCurrent(nullptr);
    port_.reset();
    peer_.reset();
    win::Loop& loop = win::Loop::Get();
    loop.Reset();
    loop.SetClock(&clock_);
    auto [ours, theirs] = host::MemoryLinkPair();
    peer_ = std::move(theirs);
    port_ = std::make_unique<host::Port>(std::move(ours));
    host::Port::SetCurrent(port_.get());
    // The caller's own settings, which the transfer changes and puts back.
    testsupport::SetUpCallerPort(caller_);
    // Wakes GetMessageA now and then, so that the time limits are looked at
    // even when nothing else is due.
    loop.AddTimer(1s, 1s,
                  [] { win::PostThreadMessageA(win::GetCurrentThreadId(), win::WM_NULL, 0, 0); });
  }

  void Deliver(const std::uint8_t* data, std::size_t size, const Options& o, std::uint8_t seed) {
    fuzzline::Pieces pieces(seed);
    const win::Nanos limit = Now() + 300s;
    // The waits for answers stop after a minute in all; a long input would
    // otherwise spend its time on them.
    win::Nanos waited{0};
    for (std::size_t at = 0; at < size && !Ended() && Now() < limit;) {
      std::size_t n = size - at;
      if (o.delivery == Options::kOneByte) n = 1;
      if (o.delivery == Options::kPieces) n = std::min(n, pieces.Next());
      const std::uint64_t before = sent_;
      Push(data + at, n, limit);
      at += n;
      RunIdle();
      if (o.slowLine) RunFor(10ms);
      if (o.waitForAnswers && waited < 60s) {
        // The receivers answer at once, or after the quiet they wait for:
        // 100 ms after an end byte, a second after a bad XMODEM block.
        const win::Nanos from = Now();
        for (const win::Nanos step : {win::Nanos(150ms), win::Nanos(1s)}) {
          if (sent_ != before || Ended()) break;
          clock_.Advance(step);
          RunIdle();
        }
        waited += Now() - from;
      }
    }
  }

  // Puts the bytes on the line; while it is full the loop runs (and virtual
  // time passes when the engine takes nothing now).
  void Push(const std::uint8_t* data, std::size_t size, win::Nanos limit) {
    std::size_t done = 0;
    while (done < size && !Ended() && Now() < limit) {
      const ssize_t n = peer_->Write(data + done, size - done);
      if (n < 0) return;
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        RunIdle();
        RunOne();
      }
    }
  }

  // Runs everything due at the present virtual instant.
  void RunIdle() {
    win::MSG m{};
    for (long n = 0; win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE); ++n) {
      // Millions of messages without time moving on: a busy loop.
      if (n > 5000000) Fail("the loop never falls idle");
      if (m.message == win::WM_QUIT) Fail("the loop quit");
      win::DispatchMessageA(&m);
      DropSent();
    }
    DropSent();
  }

  void RunOne() {
    win::MSG m{};
    if (!win::GetMessageA(&m, nullptr, 0, 0)) Fail("the loop quit");
    win::DispatchMessageA(&m);
    DropSent();
  }

  void RunFor(win::Nanos duration) {
    const win::Nanos end = Now() + duration;
    while (!Ended() && Now() < end) RunOne();
  }

  // A long silence in coarse steps: each step fires what fell due in it
  // once (a periodic tick does not catch up on the ones it missed), so the
  // time-outs run out at a fraction of the cost of every 10 ms tick.
  void RunSilent(win::Nanos duration, win::Nanos step) {
    const win::Nanos end = Now() + duration;
    while (!Ended() && Now() < end) {
      clock_.Advance(step);
      RunIdle();
    }
  }

  win::Nanos Now() const { return clock_.Now(); }

  // The peer takes what we sent and counts it.
  void DropSent() {
    if (!peer_) return;
    unsigned char sink[4096];  // any size: a loop empties the line
    for (ssize_t n; (n = peer_->Read(sink, sizeof sink)) > 0;) {
      sent_ += static_cast<std::uint64_t>(n);
    }
  }

  void ClosePeer() { peer_.reset(); }

  // However it ended, the transfer gave the port back as the caller had it.
  void CheckPortHandedBack() {
    if (const char* fault = testsupport::PortHandBackFault(caller_)) Fail(fault);
  }

  void AfterInput() {
    if (win::OpenFileCount() != 0) Fail("a file was left open");
    EmptyDir();
    CheckParent();
  }

  static bool IsDots(const dirent* e) {
    return std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
  }

  void MakeLink() {
    if (symlink("..", (dir_ + "/link").c_str()) != 0) Fail("cannot make the link");
  }

  // Removes the files and directories below `dir`; the link stays where
  // it was put, and any other is a fault.
  void EmptyTree(const std::string& dir, bool top) {
    DIR* d = opendir(dir.c_str());
    if (!d) Fail("the receive directory is gone");
    while (const dirent* e = readdir(d)) {
      if (IsDots(e)) continue;
      const std::string p = dir + "/" + e->d_name;
      struct stat st {};
      if (lstat(p.c_str(), &st) != 0) Fail("an entry vanished from the receive tree");
      if (S_ISLNK(st.st_mode)) {
        if (!top || std::strcmp(e->d_name, "link") != 0) Fail("a link in the receive tree");
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        EmptyTree(p, false);
        if (rmdir(p.c_str()) != 0) Fail("a directory in the receive tree cannot be removed");
        continue;
      }
      if (top && !onlyFile.empty() && !OnlyFileOrItsPart(e->d_name)) {
        Fail("a file of a name nobody gave");
      }
      if (unlink(p.c_str()) != 0) Fail("something other than a file in the receive directory");
    }
    closedir(d);
  }

  void EmptyDir() { EmptyTree(dir_, true); }

  // The given file, or the partial file it grows in until it is complete.
  bool OnlyFileOrItsPart(const char* name) const {
    return onlyFile == name || onlyFile + ".part" == name;
  }

  // The receive directory's parent holds the directory and nothing else.
  void CheckParent() {
    DIR* d = opendir(parent_.c_str());
    if (!d) Fail("the temporary directory is gone");
    int others = 0;
    bool sawDir = false;
    while (const dirent* e = readdir(d)) {
      if (IsDots(e)) continue;
      if (std::strcmp(e->d_name, "recv") == 0) {
        sawDir = true;
      } else {
        std::fprintf(stderr, "fuzz session: %s/%s appeared outside the receive directory\n",
                     parent_.c_str(), e->d_name);
        ++others;
      }
    }
    closedir(d);
    if (others != 0 || !sawDir) Fail("a file was written outside the receive directory");
  }

  void RemoveDirs() {
    if (DIR* d = opendir(dir_.c_str())) {
      while (const dirent* e = readdir(d)) {
        if (!IsDots(e)) unlink((dir_ + "/" + e->d_name).c_str());
      }
      closedir(d);
    }
    rmdir(dir_.c_str());
    rmdir(parent_.c_str());
  }

  void PrintStats() const {
    std::fprintf(stderr,
                 "fuzz session: %ld not started, %ld ended by the engine, %ld by carrier loss, "
                 "%ld by destroying the caller window\n",
                 stats_.notStarted, stats_.byEngine, stats_.byCarrier, stats_.byDestroy);
    for (int i = 1; i <= TAVZMD_ABORTED; ++i) {
      if (stats_.outcomes[i]) {
        std::fprintf(stderr, "fuzz session:   %ld %s\n", stats_.outcomes[i], TavZmdOutcomeText(i));
      }
    }
  }

  struct Stats {
    long notStarted = 0, byEngine = 0, byCarrier = 0, byDestroy = 0;
    long outcomes[TAVZMD_ABORTED + 1] = {};
  };

  win::VirtualClock clock_;
  Ui ui_;
  Stats stats_;
  win::HWND caller_ = nullptr;
  std::unique_ptr<host::Port> port_;
  std::unique_ptr<host::Link> peer_;
  std::uint64_t sent_ = 0;  // bytes we have sent, all inputs together
  std::string parent_;
  std::string dir_;
};

}  // namespace fuzzsession
