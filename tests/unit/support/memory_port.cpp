/*
 * Plays both ends of an in-memory line by pumping the shared loop: the test writes or reads the
 * peer's end directly, and the pump moves bytes to or from the port. Sending and receiving both
 * end after kQuietPasses passes in a row without progress. The loop and the current port are
 * global, so one MemoryPort can be in use at a time.
 */
#include "memory_port.h"

#include "platform/loop.h"

namespace testsupport {
namespace {

// Pump passes without a byte moving before the line counts as quiet; one
// pass moves everything that can move, a few more cover wake-up chains.
constexpr int kQuietPasses = 3;

}  // namespace

MemoryPort::MemoryPort(host::MemoryFaults toPeer, host::MemoryFaults fromPeer,
                       host::PortOptions options) {
  win::Loop& loop = win::Loop::Get();
  loop.Reset();
  loop.SetClock(&clock_);
  auto [ours, theirs] = host::MemoryLinkPair(toPeer, fromPeer);
  peer_ = std::move(theirs);
  port_ = std::make_unique<host::Port>(std::move(ours), options);
  host::Port::SetCurrent(port_.get());
}

MemoryPort::~MemoryPort() {
  // The order matters: the current pointer is cleared before the port dies, and the loop lets go
  // of clock_ before that member is destroyed.
  host::Port::SetCurrent(nullptr);
  port_.reset();
  peer_.reset();
  win::Loop& loop = win::Loop::Get();
  loop.Reset();
  loop.SetClock(nullptr);
}

void MemoryPort::KeepNuls() {
  tavhpt::GetSettings()->Flags &= ~tavhpt::DCB_fNull;
  tavhpt::ApplySettings();
}

void MemoryPort::PeerSends(const Bytes& bytes) {
  std::size_t done = 0;
  for (int quiet = 0; quiet < kQuietPasses;) {
    ssize_t n = 0;
    // Write may take part of the bytes, so the rest is offered again on the next pass; a result of
    // 0 or below counts as no progress.
    if (done < bytes.size()) n = peer_->Write(bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    const std::size_t before = port_->ReceiveQueued();
    win::Loop::Get().Pump();
    quiet = n > 0 || port_->ReceiveQueued() != before ? 0 : quiet + 1;
  }
}

Bytes MemoryPort::PeerReceives() {
  Bytes got;
  unsigned char buffer[4096];
  for (int quiet = 0; quiet < kQuietPasses;) {
    win::Loop::Get().Pump();
    const ssize_t n = peer_->Read(buffer, sizeof buffer);
    if (n > 0) {
      got.insert(got.end(), buffer, buffer + n);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return got;
}

}  // namespace testsupport
