// The in-memory line the fuzz targets feed: our port on one end made
// current, the peer's end written by the target. The first byte of a fuzz
// input seeds the sizes of the pieces the rest arrives in, so the parsers
// see the same bytes split at ever different places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/port/port.h"
#include "platform/loop.h"

namespace fuzzline {

class Line {
 public:
  Line() {
    auto [ours, theirs] = host::MemoryLinkPair();
    peer_ = std::move(theirs);
    port_ = std::make_unique<host::Port>(std::move(ours));
    host::Port::SetCurrent(port_.get());
    // As in a transfer: NUL bytes are data, not line noise to drop.
    tavhpt::GetSettings()->Flags &= ~tavhpt::DCB_fNull;
    tavhpt::ApplySettings();
  }

  // Moves bytes into our receive queue; pieces are kept small enough for it.
  void Feed(const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    for (int spins = 0; spins < 1000 && done < size; ++spins) {
      const ssize_t n = peer_->Write(data + done, size - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      win::Loop::Get().Pump();
    }
    for (int spins = 0; spins < 4; ++spins) win::Loop::Get().Pump();
  }

  // Throws away what we sent (ZNAK answers), so nothing piles up.
  void DropSent() {
    unsigned char sink[4096];  // any size: a loop empties the line
    win::Loop::Get().Pump();
    while (peer_->Read(sink, sizeof sink) > 0) {
    }
  }

  // Empties our receive queue between inputs.
  void DropQueued() {
    unsigned char sink[4096];  // any size: a loop empties the queue
    while (port_->ReceiveQueued() > 0 && tavhpt::ReadBytes(sink, sizeof sink) > 0) {
    }
  }

  std::size_t Queued() const { return port_->ReceiveQueued(); }

 private:
  std::unique_ptr<host::Port> port_;
  std::unique_ptr<host::Link> peer_;
};

// Sizes of the pieces, 1 to 64 bytes, from a small generator seeded by the
// input's first byte.
class Pieces {
 public:
  explicit Pieces(std::uint8_t seed) : state_(seed * 2654435761u + 1) {}
  std::size_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return 1 + (state_ >> 16) % 64;
  }

 private:
  std::uint32_t state_;
};

}  // namespace fuzzline
