// The integration fixture: one transfer of the library on the in-memory
// line, driven by a scripted remote side on virtual time.
//
// SetUp gives every test: a virtual clock on the loop, an in-memory link
// pair (optionally faulty) with our port on one end made current (10 ms
// tick), a caller window that owns the port before the transfer and records
// every data notification it gets, a scripted Ui, a recording progress sink
// and a temporary directory. The other end of the link is the peer: tests
// play it byte by byte with PeerSend and ExpectPeerReceives. TearDown ends
// any transfer still running, checks that no file was left open and cleans
// everything up, so tests are independent.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/port/link.h"
#include "host/port/port.h"
#include "host/progress/progress.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "platform/win.h"
#include "support/bytes.h"
#include "support/caller_side.h"

namespace itest {

using testsupport::Bytes;
using testsupport::Concat;
using namespace std::chrono_literals;

Bytes Repeat(unsigned char byte, std::size_t count);
// At most `count` bytes of `b` from `from`.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t count);
std::string Hex(const Bytes& bytes);

// One XMODEM block on the wire: start byte, number, complement, the data
// filled with 0x1A to 128 (or 1024 when `large`) bytes, then an 8-bit sum
// (when not `crc`) or the CRC-16, high byte first.
Bytes XmodemBlock(unsigned number, const Bytes& data, bool crc, bool large = false);
// YMODEM's block 0: `text` (the name, NUL, the fields) NUL-padded to 128
// bytes, with its CRC-16.
Bytes YmodemBlock0(const std::string& text);

struct Notification {
  win::WPARAM wParam;
  win::LPARAM lParam;
  bool duringTransfer;  // a transfer window existed: the final one comes from it
};

// The six XMODEM entry points, for tables of cases.
struct XmodemEntry {
  const char* name;
  int mode;
  int (*start)(win::HWND hWndParent, const char* lpszDir, int option);
  bool sends;
  unsigned char startByte;  // what a receive sends first; what a send waits for
};
extern const XmodemEntry kXmodemEntries[6];

using testsupport::kCallerEvtChar;

class TransferFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // Replaces the line with a new in-memory pair applying these faults
  // (`toPeer` to what we send, `fromPeer` to what the peer sends). Call it
  // before starting a transfer.
  void UseFaults(host::MemoryFaults toPeer, host::MemoryFaults fromPeer = {});

  // ---- the peer end ---------------------------------------------------------
  // Queues bytes for the peer to send; they go out as the loop runs.
  void PeerSend(const Bytes& bytes);
  // Runs the loop until the peer has received at least bytes.size() bytes,
  // then checks they are exactly `bytes` and consumes them. Fails (with a
  // hex dump of both) on a mismatch or when `limit` of virtual time passes.
  bool ExpectPeerReceives(const Bytes& bytes, win::Nanos limit = 10s);
  // What the peer has received and not yet consumed.
  const Bytes& PeerReceived();
  Bytes TakePeerReceived();
  // Closes the peer's end: our side sees the line go (carrier lost).
  void ClosePeer();
  // From now on the peer reads at most this many bytes a second (0: at
  // once), as a slow line would take them; the rest waits in the line.
  void SetPeerReadRate(std::size_t bytesPerSecond);

  // ---- running the loop -----------------------------------------------------
  // Takes and dispatches one message (the loop moves virtual time itself
  // when nothing is due sooner).
  void RunOne();
  void RunTicks(int ticks);
  void RunFor(win::Nanos duration);
  // Runs until `done` holds or `limit` of virtual time passes; returns `done()`.
  bool RunUntil(const std::function<bool()>& done, win::Nanos limit);
  // Until TavZmdData.hWnd is 0.
  bool RunUntilTransferEnds(win::Nanos limit = 120s);
  win::Nanos Now() const;

  // ---- two of our endpoints ----------------------------------------------------
  // Runs `child` in a forked process as a second, independent endpoint on
  // the other end of a socketpair (one process can hold one transfer), and
  // `here` in this one; both get the fixture's set-up (caller window, Ui,
  // progress sink, temp directory) on their end of the line, with time in
  // lockstep. Returns the child's exit code (its `child()` result); *hereResult
  // gets `here()`'s when given.
  int RunPeerProcess(std::function<int()> child, std::function<int()> here = {},
                     int* hereResult = nullptr, host::MemoryFaults toChild = {},
                     host::MemoryFaults toHere = {});

  // Starts an XMODEM transfer on `file` in the temp directory, answering
  // the dialog with it (a send's file is created with `contents` first).
  // Returns the entry point's result.
  int StartXmodem(const XmodemEntry& entry, const std::string& file = "file.bin",
                  const Bytes& contents = Bytes(300, 0x55));

  // ---- files -----------------------------------------------------------------
  std::string TempPath(const std::string& name) const;
  std::string WriteTempFile(const std::string& name, const Bytes& contents) const;
  static Bytes ReadFile(const std::string& path);

  // ---- the caller's view -------------------------------------------------------
  const std::vector<Notification>& CallerNotifications() const;
  // Data notifications with wParam 0 from a transfer's end. (The port's
  // own notifications also carry 0 while no transfer runs.)
  int FinalNotifications() const;
  // The port is as the caller left it: its notification window, fNull set,
  // the caller's EvtChar.
  void ExpectPortHandedBack() const;

  win::VirtualClock clock_;
  win::ScriptedUi ui_;
  host::RecordingProgressSink progress_;
  std::unique_ptr<host::Port> port_;
  std::unique_ptr<host::Link> peer_;
  win::HWND caller_ = nullptr;
  std::string dir_;

 private:
  void InstallPort(std::unique_ptr<host::Link> ours);
  void MovePeerBytes();

  Bytes peerOutbox_;
  Bytes peerReceived_;
  int heartbeat_ = 0;
  std::size_t peerRate_ = 0;
  win::Nanos peerReadFrom_{0};  // the rate's budget counts from here
};

}  // namespace itest
