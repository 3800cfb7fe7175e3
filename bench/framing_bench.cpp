// Throughput of the subpacket framing on the in-memory line: building and
// sending 1024-byte subpackets of random data, and reading them back; of the
// escape rule both ways over a buffer; and of the two subpacket CRCs.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "host/port/port.h"
#include "platform/loop.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"

namespace {

// The data size the sender streams with.
constexpr int kDataSize = 1024;
// Subpackets moved per round: enough to amortise a loop pass, few enough
// that a round stays well inside the 16 KiB receive queue.
constexpr int kPerRound = 8;

std::vector<unsigned char> RandomData(int size = kDataSize) {
  std::mt19937 random(42);
  std::vector<unsigned char> data(static_cast<std::size_t>(size));
  for (auto& b : data) b = static_cast<unsigned char>(random());
  return data;
}

class Line {
 public:
  Line() {
    win::Loop::Get().Reset();
    auto [ours, theirs] = host::MemoryLinkPair();
    peer_ = std::move(theirs);
    port_ = std::make_unique<host::Port>(std::move(ours));
    host::Port::SetCurrent(port_.get());
    // As in a transfer: NUL bytes are data, not line noise to drop.
    tavhpt::GetSettings()->Flags &= ~tavhpt::DCB_fNull;
    tavhpt::ApplySettings();
  }
  ~Line() {
    host::Port::SetCurrent(nullptr);
    port_.reset();
    win::Loop::Get().Reset();
  }
  // Lets the loop move what we sent and takes it off the peer's end.
  std::size_t DrainToPeer(std::vector<unsigned char>* into) {
    std::size_t total = 0;
    unsigned char buffer[16384];  // one round (8 subpackets) in a read or two
    for (int quiet = 0; quiet < 2;) {
      win::Loop::Get().Pump();
      const ssize_t n = peer_->Read(buffer, sizeof buffer);
      if (n > 0) {
        if (into != nullptr) into->insert(into->end(), buffer, buffer + n);
        total += static_cast<std::size_t>(n);
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    return total;
  }
  // Writes the peer's bytes and lets the loop put them in our receive queue.
  void FeedFromPeer(const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    const std::size_t target = port_->ReceiveQueued() + bytes.size();
    while (port_->ReceiveQueued() < target) {
      if (done < bytes.size()) {
        const ssize_t n = peer_->Write(bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
      }
      win::Loop::Get().Pump();
    }
  }
  std::size_t Queued() const { return port_->ReceiveQueued(); }

 private:
  std::unique_ptr<host::Port> port_;
  std::unique_ptr<host::Link> peer_;
};

void BM_SendDataSub(benchmark::State& state) {
  Line line;
  const auto data = RandomData();
  for (auto _ : state) {
    for (int i = 0; i < kPerRound; ++i) {
      benchmark::DoNotOptimize(TavZmdSendDataSub(data.data(), kDataSize, PKT_ZCRCG));
    }
    line.DrainToPeer(nullptr);
  }
  state.SetBytesProcessed(state.iterations() * kPerRound * kDataSize);
}
BENCHMARK(BM_SendDataSub);

void BM_DataSub(benchmark::State& state) {
  Line line;
  const auto data = RandomData();
  std::vector<unsigned char> round;
  for (int i = 0; i < kPerRound; ++i) TavZmdSendDataSub(data.data(), kDataSize, PKT_ZCRCG);
  line.DrainToPeer(&round);
  std::vector<unsigned char> destination(kMaxSubpacketData);
  TavZmdDataSub(nullptr, 0, nullptr, nullptr);
  for (auto _ : state) {
    // Moving the bytes through the link is the port's work, not the reader's.
    state.PauseTiming();
    line.FeedFromPeer(round);
    state.ResumeTiming();
    for (int i = 0; i < kPerRound; ++i) {
      int kind = 0;
      KupDpmMsg note{nullptr, nullptr, tavhpt::MSG_DATA, 1,
                     static_cast<win::LPARAM>(line.Queued())};
      if (TavZmdDataSub(destination.data(), kMaxSubpacketData, &note, &kind) != kDataSize) {
        state.SkipWithError("subpacket not read back");
        return;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * kPerRound * kDataSize);
}
BENCHMARK(BM_DataSub);

// The escape rule alone: 1 KiB of random data escaped, and its wire form
// unescaped as the subpacket reader takes a data run.
void BM_EscapeInto(benchmark::State& state) {
  const auto data = RandomData();
  std::vector<unsigned char> out(2 * kDataSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(TavZmdEscapeInto(data.data(), kDataSize, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kDataSize);
}
BENCHMARK(BM_EscapeInto);

void BM_UnescapeRun(benchmark::State& state) {
  const auto data = RandomData();
  std::vector<unsigned char> wire(2 * kDataSize);
  wire.resize(static_cast<std::size_t>(TavZmdEscapeInto(data.data(), kDataSize, wire.data())));
  std::vector<unsigned char> out(wire.size());
  int written = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        TavZmdUnescapeRun(wire.data(), static_cast<int>(wire.size()), out.data(), &written));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kDataSize);
}
BENCHMARK(BM_UnescapeRun);

// The CRCs over one subpacket's data: 1 KiB, what the sender streams with,
// and 8 KiB, the largest a subpacket may carry.
void BM_Crc16Buffer(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const auto data = RandomData(size);
  for (auto _ : state) benchmark::DoNotOptimize(TavZmdCrc16(data.data(), size));
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_Crc16Buffer)->Arg(1024)->Arg(8192);

void BM_Crc32Buffer(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const auto data = RandomData(size);
  for (auto _ : state) benchmark::DoNotOptimize(TavZmdCrc32Buffer(data.data(), size, 0xFFFFFFFFu));
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_Crc32Buffer)->Arg(1024)->Arg(8192);

}  // namespace

BENCHMARK_MAIN();
