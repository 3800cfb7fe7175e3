// Theory of operation: the caller's window is a plain platform window whose
// procedure watches for one message, the data notification with wParam 0
// that the transfer window sends to the port's previous notification window
// when it is destroyed. The port itself posts 0x502 with the transfer mode,
// which is 0 outside a transfer, so a wParam of 0 alone proves nothing: the
// end is taken from the outcome record, which the library settles before it
// notifies. An outcome of "handed over to XMODEM" means the ZMODEM send is
// over but its XMODEM continuation starts right after the notification; the
// loop goes on while that transfer runs and stops if none did start.
//
// The idle watch is a one-second loop timer comparing the clock with the
// port's last byte in either direction; when the line has been silent too
// long it cancels the transfer the way the user's cancel does.
#include "caller.h"

#include <algorithm>
#include <chrono>

#include "api/entry_points.h"
#include "host/progress/progress.h"
#include "notices.h"
#include "platform/loop.h"

namespace cli {
namespace {

constexpr const char* kClassName = "TavZmdCliCaller";
// How often the idle watch looks: a second is fine-grained enough for a
// time-out counted in whole seconds.
constexpr std::chrono::seconds kIdleCheckPeriod{1};

struct CallerState {
  bool ended = false;
  bool handedOver = false;
};
CallerState state;

win::LRESULT CallerProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == tavhpt::MSG_DATA && wp == 0) {
    const int outcome = TavZmdGetResult(nullptr);
    if (outcome == TAVZMD_HANDED_OVER) {
      state.handedOver = true;
    } else if (outcome != TAVZMD_NONE) {
      state.ended = true;
    }
    return 0;
  }
  return win::DefWindowProcA(hwnd, msg, wp, lp);
}

win::HWND MakeCallerWindow() {
  static const bool registered = [] {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = CallerProc;
    wc.lpszClassName = kClassName;
    return win::RegisterClassA(&wc) != 0;
  }();
  if (!registered) return nullptr;
  return win::CreateWindowExA(0, kClassName, "tavzmd", win::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
}

// The C strings of a batch entry point's path list.
std::vector<const char*> PathTexts(const std::vector<std::string>& paths) {
  std::vector<const char*> texts;
  texts.reserve(paths.size());
  for (const std::string& p : paths) texts.push_back(p.c_str());
  return texts;
}

int Start(const Options& opts, win::HWND hwnd, const std::string& dir,
          const std::vector<std::string>& sendPaths) {
  const bool send = opts.direction == Direction::Send;
  // File times always: a copy that keeps its date is what users expect;
  // and the library's texts in the user's language.
  TavZmdSetOptions(unsigned{TAVZMD_OPT_FILE_TIMES} | unsigned{TAVZMD_OPT_LOCALE_TEXTS} |
                   (opts.crc32 ? unsigned{TAVZMD_OPT_CRC32} : 0u) |
                   (opts.escapeAll ? unsigned{TAVZMD_OPT_ESCAPE_ALL} : 0u));
  switch (opts.protocol) {
    case Protocol::Zmodem: {
      if (!send) return TavZmdZMODEM_R(hwnd, dir.c_str(), static_cast<int>(opts.onExists), 0);
      if (sendPaths.size() <= 1) return TavZmdZMODEM_S(hwnd, "");
      const std::vector<const char*> paths = PathTexts(sendPaths);
      return TavZmdZMODEM_SBatch(hwnd, paths.data(), static_cast<int>(paths.size()));
    }
    case Protocol::XmodemSum:
      // A checksum sender would answer a CRC receiver's "C" with checksum
      // blocks it cannot take; the CRC sender serves both openings.
      return send ? TavZmdXS_CRC(hwnd, "", 0) : TavZmdXR_SUM(hwnd, "", 0);
    case Protocol::XmodemCrc:
      return send ? TavZmdXS_CRC(hwnd, "", 0) : TavZmdXR_CRC(hwnd, "", 0);
    case Protocol::Xmodem1k:
      return send ? TavZmdXS_1K(hwnd, "", 0) : TavZmdXR_1K(hwnd, "", 0);
    case Protocol::Ymodem:
    case Protocol::YmodemG: {
      const int onExists = static_cast<int>(opts.onExists);
      if (!send) {
        return opts.protocol == Protocol::YmodemG ? TavZmdYR_G(hwnd, dir.c_str(), onExists)
                                                  : TavZmdYR(hwnd, dir.c_str(), onExists);
      }
      // The sender streams whenever the receiver asks with "G".
      const std::vector<const char*> paths = PathTexts(sendPaths);
      return TavZmdYS(hwnd, paths.data(), static_cast<int>(paths.size()));
    }
  }
  return 0;
}

// Starts the idle watch; returns its timer id, or -1 when it is turned off.
int WatchIdle(const Options& opts, host::Port& port, TransferReport* report) {
  if (opts.idleTimeoutSec == 0) return -1;
  win::Loop& loop = win::Loop::Get();
  const win::Nanos limit = std::chrono::seconds(opts.idleTimeoutSec);
  const win::Nanos started = loop.GetClock().Now();
  return loop.AddTimer(
      kIdleCheckPeriod, kIdleCheckPeriod,
      [&port, &loop, limit, started, report, secs = opts.idleTimeoutSec] {
        if (report->idleTimedOut) return;
        const win::Nanos last = std::max(port.LastActivity(), started);
        if (loop.GetClock().Now() - last < limit) return;
        report->idleTimedOut = true;
        Notice("nothing received or sent for " + std::to_string(secs) + " s; cancelling");
        host::RequestCancel();
      });
}

}  // namespace

TransferReport RunTransfer(const Options& opts, host::Port& port, const std::string& dir,
                           const std::vector<std::string>& sendPaths) {
  TransferReport report;
  state = CallerState{};
  const win::HWND hwnd = MakeCallerWindow();
  if (!hwnd) return report;
  tavhpt::SetNotifyWindow(hwnd, 0);

  const auto begin = std::chrono::steady_clock::now();
  report.started = Start(opts, hwnd, dir, sendPaths) == 1;
  if (report.started) {
    const int idleTimer = WatchIdle(opts, port, &report);
    win::MSG msg{};
    while (!state.ended && win::GetMessageA(&msg, nullptr, 0, 0)) {
      win::DispatchMessageA(&msg);
      // A hand-over that did not start its XMODEM transfer is the end too.
      if (state.handedOver && !TavZmdData.hWnd) state.ended = true;
      state.handedOver = false;
    }
    if (idleTimer >= 0) win::Loop::Get().CancelTimer(idleTimer);
    const win::Nanos now = win::Loop::Get().GetClock().Now();
    report.silentSeconds = std::chrono::duration<double>(now - port.LastActivity()).count();
    // The last answer (an ACK, a cancel) must leave before the line closes;
    // 5 s carries the few kilobytes an engine queues even at 9600 baud.
    port.DrainSend(std::chrono::seconds(5));
  }
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  TavZmdGetResult(&report.result);
  tavhpt::SetNotifyWindow(nullptr, 0);
  win::DestroyWindow(hwnd);
  return report;
}

}  // namespace cli
