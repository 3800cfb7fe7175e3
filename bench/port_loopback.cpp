// Throughput of the port and its notification policy: one port streams
// into a socketpair the way the ZMODEM sender does (topping its send queue
// up whenever it falls to the low-water mark), the other port's engine
// takes everything waiting at each data notification. Both ports share the
// one loop; each engine makes its own port the current one.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <vector>

#include "host/port/port.h"
#include "platform/loop.h"

namespace {

// Bytes per iteration: enough for many queue fills at either end.
constexpr std::size_t kStream = 32 << 20;
// The sender's top-up: what the ZMODEM sender adds per step is of this order.
constexpr std::size_t kChunk = 8192;

struct Ends {
  host::Port* sender;
  host::Port* receiver;
  std::size_t sent = 0;
  std::size_t received = 0;
  std::vector<unsigned char> data = std::vector<unsigned char>(kChunk, 0x5A);
  std::vector<unsigned char> sink = std::vector<unsigned char>(host::kReceiveQueueLimit);
};

Ends* ends = nullptr;

void TopUp() {
  host::Port::SetCurrent(ends->sender);
  while (ends->sent < kStream && ends->sender->SendQueued() <= host::kSendLowWater) {
    tavhpt::SendBytes(ends->data.data(), kChunk);
    ends->sent += kChunk;
  }
}

win::LRESULT SenderProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg != tavhpt::MSG_DATA) return win::DefWindowProcA(hwnd, msg, wp, lp);
  TopUp();
  return 0;
}

win::LRESULT ReceiverProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg != tavhpt::MSG_DATA) return win::DefWindowProcA(hwnd, msg, wp, lp);
  host::Port::SetCurrent(ends->receiver);
  const int n = tavhpt::ReadBytes(ends->sink.data(), static_cast<win::DWORD>(ends->sink.size()));
  if (n > 0) ends->received += static_cast<std::size_t>(n);
  if (ends->received >= kStream) win::PostQuitMessage(0);
  return 0;
}

win::HWND MakeWindow(const char* name, win::WNDPROC proc) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  win::RegisterClassA(&wc);
  return win::CreateWindowExA(0, name, "", win::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
}

void BM_PortLoopback(benchmark::State& state) {
  win::Loop::Get().Reset();
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  host::Port sender(host::FdLink(sv[0], sv[0], true, "a"));
  host::Port receiver(host::FdLink(sv[1], sv[1], true, "b"));
  const win::HWND senderWindow = MakeWindow("BenchSender", SenderProc);
  const win::HWND receiverWindow = MakeWindow("BenchReceiver", ReceiverProc);
  host::Port::SetCurrent(&sender);
  tavhpt::SetNotifyWindow(senderWindow, 0);
  tavhpt::SetTransferMode(2);
  host::Port::SetCurrent(&receiver);
  tavhpt::GetSettings()->Flags &= ~tavhpt::DCB_fNull;
  tavhpt::ApplySettings();
  tavhpt::SetNotifyWindow(receiverWindow, 0);
  tavhpt::SetTransferMode(1);
  for (auto _ : state) {
    Ends e{&sender, &receiver};
    ends = &e;
    TopUp();
    win::MSG m;
    while (win::GetMessageA(&m, nullptr, 0, 0)) win::DispatchMessageA(&m);
    ends = nullptr;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStream));
  host::Port::SetCurrent(nullptr);
  win::DestroyWindow(senderWindow);
  win::DestroyWindow(receiverWindow);
}

}  // namespace

BENCHMARK(BM_PortLoopback)->Unit(benchmark::kMillisecond)->MinTime(0.5);

BENCHMARK_MAIN();
