// The in-memory line for tests: two endpoints over one shared record.
//
// Theory of operation: each direction is a byte queue. A write applies the
// writer's faults byte by byte (drop, corrupt, cut) from a PRNG seeded by the
// test, so every run sees the same damage. A write is taken only while the
// queue towards the peer holds less than kLineBuffer, so a slow reader holds
// the writer back instead of losing bytes. There are no descriptors: an
// endpoint calls its wake-up function when bytes arrive for it, when room
// opens for its writes, and when the line dies (a cut, or the other
// endpoint going away); both ends then see hang-up.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "host/port/link.h"

namespace host {
namespace {

// What the line itself holds per direction, like a kernel socket buffer:
// enough to keep a fast sender busy while the reader's queue is full.
constexpr std::size_t kLineBuffer = std::size_t{64} * 1024;

// splitmix64: small, fast and the same on every platform, so that a seed
// means the same damage everywhere.
struct Prng {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

struct Direction {
  std::deque<unsigned char> bytes;
  MemoryFaults faults;
  Prng prng;
  std::uint64_t sent = 0;
};

struct Line {
  Direction toward[2];  // toward[s]: bytes written by side s
  bool dead = false;
  std::function<void()> wake[2];
};

void Wake(Line& line, int side) {
  if (line.wake[side]) line.wake[side]();
}

void Kill(Line& line) {
  if (line.dead) return;
  line.dead = true;
  Wake(line, 0);
  Wake(line, 1);
}

class MemoryEndpoint final : public Link {
 public:
  MemoryEndpoint(std::shared_ptr<Line> line, int side) : line_(std::move(line)), side_(side) {}
  ~MemoryEndpoint() override {
    line_->wake[side_] = nullptr;
    Kill(*line_);
  }

  ssize_t Read(void* buffer, std::size_t size) override {
    Direction& in = line_->toward[1 - side_];
    if (in.bytes.empty()) return line_->dead ? -1 : 0;
    const bool wasFull = in.bytes.size() >= kLineBuffer;
    const std::size_t n = std::min(size, in.bytes.size());
    auto* out = static_cast<unsigned char*>(buffer);
    std::copy(in.bytes.begin(), in.bytes.begin() + static_cast<std::ptrdiff_t>(n), out);
    in.bytes.erase(in.bytes.begin(), in.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    if (wasFull && !line_->dead) Wake(*line_, 1 - side_);
    return static_cast<ssize_t>(n);
  }

  ssize_t Write(const void* data, std::size_t size) override {
    if (line_->dead) return -1;
    Direction& out = line_->toward[side_];
    if (out.bytes.size() >= kLineBuffer) return 0;
    const std::size_t n = std::min(size, kLineBuffer - out.bytes.size());
    const auto* in = static_cast<const unsigned char*>(data);
    const MemoryFaults& f = out.faults;
    std::size_t taken = 0;
    bool cut = false;
    if (f.dropRate == 0 && f.corruptRate == 0 && f.cutAfter == 0) {
      out.bytes.insert(out.bytes.end(), in, in + n);
      taken = n;
    } else {
      while (taken < n && !cut) {
        unsigned char b = in[taken++];
        cut = f.cutAfter != 0 && ++out.sent >= f.cutAfter;
        if (f.dropRate > 0 && out.prng.Unit() < f.dropRate) continue;
        // The xor with 1..255 always changes the byte.
        if (f.corruptRate > 0 && out.prng.Unit() < f.corruptRate) {
          b ^= static_cast<unsigned char>(1 + out.prng.Next() % 255);
        }
        out.bytes.push_back(b);
      }
    }
    if (!out.bytes.empty()) Wake(*line_, 1 - side_);
    if (cut) Kill(*line_);
    return static_cast<ssize_t>(taken);
  }

  void SetWakeup(std::function<void()> wake) override { line_->wake[side_] = std::move(wake); }
  std::string Describe() const override { return side_ == 0 ? "memory:a" : "memory:b"; }

 private:
  std::shared_ptr<Line> line_;
  int side_;
};

}  // namespace

std::pair<std::unique_ptr<Link>, std::unique_ptr<Link>> MemoryLinkPair(MemoryFaults aToB,
                                                                       MemoryFaults bToA) {
  auto line = std::make_shared<Line>();
  line->toward[0].faults = aToB;
  line->toward[0].prng.state = aToB.seed;
  line->toward[1].faults = bToA;
  line->toward[1].prng.state = bToA.seed;
  return {std::make_unique<MemoryEndpoint>(line, 0), std::make_unique<MemoryEndpoint>(line, 1)};
}

}  // namespace host
