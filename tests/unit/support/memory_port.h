// A port on the in-memory line, for tests that play the remote side.
//
// MemoryPort resets the loop and puts a virtual clock on it, makes a
// MemoryLinkPair, builds a Port over one end and makes it the current port
// (so the tavhpt:: operations act on it), and keeps the other end, `peer()`,
// for the test. The port starts as a terminal's port does, dropping NULs;
// KeepNuls() switches that off as a transfer's take-over does. The
// destructor clears the current port and resets the loop.
//
//   testsupport::MemoryPort line;
//   line.KeepNuls();
//   line.PeerSends({0x18, 0x18});          // now in the port's receive queue
//   tavhpt::SendBytes("C", 1);
//   EXPECT_EQ(line.PeerReceives(), testsupport::Bytes{'C'});
#pragma once

#include <memory>
#include <vector>

#include "host/port/link.h"
#include "host/port/port.h"
#include "platform/clock.h"
#include "support/bytes.h"

namespace testsupport {

class MemoryPort {
 public:
  explicit MemoryPort(host::MemoryFaults toPeer = {}, host::MemoryFaults fromPeer = {},
                      host::PortOptions options = {});
  ~MemoryPort();
  MemoryPort(const MemoryPort&) = delete;
  MemoryPort& operator=(const MemoryPort&) = delete;

  host::Port& port() { return *port_; }
  host::Link& peer() { return *peer_; }
  win::VirtualClock& clock() { return clock_; }

  // Clears fNull and applies it: NUL bytes are kept from then on.
  void KeepNuls();
  // Writes the bytes from the peer's end and pumps the loop until the port
  // has them all in its receive queue (or a fault lost some: it gives up
  // after the line has been quiet for a while).
  void PeerSends(const Bytes& bytes);
  // Pumps the loop and returns everything the port has sent since last time.
  Bytes PeerReceives();
  // Ends the peer's side of the line (the port then sees hang-up).
  void PeerHangsUp() { peer_.reset(); }

 private:
  win::VirtualClock clock_;
  std::unique_ptr<host::Link> peer_;
  std::unique_ptr<host::Port> port_;
};

}  // namespace testsupport
