/*
 * Forks a receiver and a sender over lockstep, and in each process drives one transfer from a
 * window's message loop. RunTransferSide installs the clock, port, notify window and Ui before the
 * start call, and clears the port and Ui again before its locals die. CallerProc reports
 * completion through a flag that the loop tests between messages.
 */
#include "side_runner.h"

#include <chrono>

#include "host/port/port.h"
#include "host/progress/progress.h"
#include "platform/loop.h"
#include "platform/ui.h"
#include "support/caller_side.h"
#include "tavzmd/tavzmd.h"

namespace sides {

lockstep::PairResult RunReceiverAndSender(const SideRun& receiver, const SideRun& sender,
                                          host::MemoryFaults toSender,
                                          host::MemoryFaults toReceiver) {
  // The receiver is the parent, so toSender goes in as toChild. The child's result passes through
  // an exit code: -2 arrives in childStatus as 254.
  return lockstep::RunPair(
      [&](std::unique_ptr<host::Link> link, win::Clock& clock) {
        return RunTransferSide(std::move(link), clock, receiver);
      },
      [&](std::unique_ptr<host::Link> link, win::Clock& clock) {
        return RunTransferSide(std::move(link), clock, sender);
      },
      toSender, toReceiver);
}

namespace {

bool finalSeen = false;

win::LRESULT CallerProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == tavhpt::MSG_DATA && wp == 0) finalSeen = true;
  return win::DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int RunTransferSide(std::unique_ptr<host::Link> link, win::Clock& clock, const SideRun& run) {
  win::Loop& loop = win::Loop::Get();
  loop.Reset();
  loop.SetClock(&clock);
  host::Port port(std::move(link));
  host::Port::SetCurrent(&port);
  win::HWND caller = testsupport::MakeCallerWindow("SideRunnerCaller", CallerProc);
  tavhpt::SetNotifyWindow(caller, 0);
  win::ScriptedUi ui;
  ui.PushPath(run.dialogPath);
  win::SetUi(&ui);
  host::SetProgressSink(nullptr);

  finalSeen = false;
  bool expired = false;
  const int limit = loop.AddTimer(std::chrono::seconds(run.limitSeconds), win::Nanos(0), [&] {
    expired = true;
    // Setting the flag alone would not end a waiting GetMessageA; this message makes it return, so
    // the loop condition is tested again.
    win::PostMessageA(caller, win::WM_NULL, 0, 0);
  });
  int outcome = -1;
  if (run.start(caller)) {
    win::MSG m;
    while (!finalSeen && !expired && win::GetMessageA(&m, nullptr, 0, 0)) win::DispatchMessageA(&m);
    port.DrainSend(std::chrono::seconds(5));
    TavZmdResult r{};
    TavZmdGetResult(&r);
    // If both flags are set, the final notification wins and the transfer's own outcome is kept.
    outcome = expired && !finalSeen ? -2 : r.outcome;
  }
  loop.CancelTimer(limit);
  win::DestroyWindow(caller);
  win::SetUi(nullptr);
  host::Port::SetCurrent(nullptr);
  return outcome;
}

const XmodemForm kXmodemForms[3] = {
    {"sum", TavZmdXR_SUM, TavZmdXS_SUM, 128},
    {"crc", TavZmdXR_CRC, TavZmdXS_CRC, 128},
    {"1k", TavZmdXR_1K, TavZmdXS_1K, 1024},
};

}  // namespace sides
