/*
 * Plays one transfer in a single thread: the library talks to a port on one end of a link pair,
 * and the test reads and writes the other end. Bytes and time move through RunOne, which shifts
 * peer bytes, dispatches one message and shifts again; the other run methods and
 * ExpectPeerReceives repeat it. TavZmdData, the loop, the current port, the Ui and the progress
 * sink are global, so SetUp installs them and TearDown takes them out. InstallPort needs the
 * caller window to exist and comes after any loop reset.
 */
#include "transfer_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "api/entry_points.h"
#include "lockstep.h"
#include "platform/loop.h"
#include "session/tavzmd_data.h"
#include "xmodem/checksum.h"

namespace itest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCallerClass = "TavZmdTestCaller";
// The loop is woken at least this often, so that a run with nothing else
// due still returns to check its stop condition.
constexpr auto kHeartbeat = 10ms;
// Shared by the port's tick and RunTicks, so RunTicks(5) runs 50 ms, five ticks of the port.
constexpr unsigned kTickMs = 10;

// Static, so that TearDown can leave the loop a clock that outlives the fixture's own.
win::RealClock realClock;
// Null outside a test: CallerProc then records nothing.
std::vector<Notification>* recorded = nullptr;

win::LRESULT CallerProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  // The window is looked at when the message is handled, not when it was posted.
  if (msg == tavhpt::MSG_DATA && recorded) {
    recorded->push_back({wp, lp, TavZmdData.hWnd != nullptr});
  }
  return win::DefWindowProcA(hwnd, msg, wp, lp);
}

win::HWND MakeCallerWindow() { return testsupport::MakeCallerWindow(kCallerClass, CallerProc); }

// At file scope because CallerProc gets no pointer to the fixture.
std::vector<Notification> notifications;

}  // namespace

Bytes Repeat(unsigned char byte, std::size_t count) { return Bytes(count, byte); }

// `from` must not pass b.size(), as only the end is clamped: 10 bytes, from 8, count 5 gives an
// end of min(10, 13) and so 2 bytes.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t count) {
  return Bytes(b.begin() + static_cast<long>(from),
               b.begin() + static_cast<long>(std::min(b.size(), from + count)));
}

std::string Hex(const Bytes& bytes) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i) out += ' ';
    out += buf;
  }
  return out;
}

Bytes YmodemBlock0(const std::string& text) {
  Bytes d(128, 0);
  // Text beyond 128 bytes is cut; no second block is made.
  std::copy_n(text.begin(), std::min(text.size(), d.size()), d.begin());
  return XmodemBlock(0, d, true);
}

Bytes XmodemBlock(unsigned number, const Bytes& data, bool crc, bool large) {
  const std::size_t size = large ? 1024 : 128;
  // The filler goes in first and the data over it: 44 bytes in a 128-byte block leave 84 of
  // filler. Data longer than the block is cut.
  Bytes block(3 + size, 0x1A);
  block[0] = large ? 0x02 : 0x01;
  // The number wraps at a byte: block 256 goes out as 0x00 with the complement 0xFF.
  block[1] = static_cast<unsigned char>(number & 0xFF);
  block[2] = static_cast<unsigned char>(~number & 0xFF);
  std::copy_n(data.begin(), std::min(size, data.size()), block.begin() + 3);
  const Bytes payload(block.begin() + 3, block.end());
  // A large block carries a CRC even when `crc` is false.
  if (crc || large) {
    // TavZmdCrc16 returns the CRC with its bytes exchanged: its low byte is
    // the CRC's high byte, which goes first.
    const std::uint16_t c = TavZmdCrc16(payload.data(), static_cast<int>(size));
    block.push_back(static_cast<unsigned char>(c & 0xFF));
    block.push_back(static_cast<unsigned char>(c >> 8));
  } else {
    unsigned char sum = 0;
    for (unsigned char b : payload) sum = static_cast<unsigned char>(sum + b);
    block.push_back(sum);
  }
  return block;
}

// The order is fixed: XrSum() to Xs1K() pick their rows by index.
const XmodemEntry kXmodemEntries[6] = {
    {"XR_SUM", PRT_XMODEM_SUM_R, TavZmdXR_SUM, false, NAK},
    {"XR_CRC", PRT_XMODEM_CRC_R, TavZmdXR_CRC, false, 'C'},
    {"XR_1K", PRT_XMODEM_1K_R, TavZmdXR_1K, false, 'C'},
    {"XS_SUM", PRT_XMODEM_SUM_S, TavZmdXS_SUM, true, NAK},
    {"XS_CRC", PRT_XMODEM_CRC_S, TavZmdXS_CRC, true, 'C'},
    {"XS_1K", PRT_XMODEM_1K_S, TavZmdXS_1K, true, 'C'},
};

int TransferFixture::StartXmodem(const XmodemEntry& entry, const std::string& file,
                                 const Bytes& contents) {
  const std::string path = entry.sends ? WriteTempFile(file, contents) : TempPath(file);
  // The answer is queued before the start, since the entry point may ask for its file during the
  // call.
  ui_.PushPath(path);
  return entry.start(caller_, dir_.c_str(), 0);
}

void TransferFixture::SetUp() {
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  win::Loop& loop = win::Loop::Get();
  loop.Reset();
  loop.SetClock(&clock_);
  notifications.clear();
  recorded = &notifications;
  caller_ = MakeCallerWindow();
  // After a fatal failure in SetUp, gtest skips the test body but still runs TearDown, which
  // therefore has to cope with a null caller_ and an empty dir_.
  ASSERT_NE(caller_, nullptr);
  auto [ours, theirs] = host::MemoryLinkPair();
  peer_ = std::move(theirs);
  InstallPort(std::move(ours));
  win::SetUi(&ui_);
  host::SetProgressSink(&progress_);

  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/tavzmd-it-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
}

void TransferFixture::InstallPort(std::unique_ptr<host::Link> ours) {
  win::Loop& loop = win::Loop::Get();
  // The old port stops being current before it is destroyed, so the global pointer never refers to
  // a dead port.
  host::Port::SetCurrent(nullptr);
  port_.reset();
  port_ = std::make_unique<host::Port>(std::move(ours), host::PortOptions{kTickMs, nullptr});
  host::Port::SetCurrent(port_.get());
  testsupport::SetUpCallerPort(caller_);
  // A thread message has no window, so dispatching it runs no window procedure; it only makes
  // GetMessageA return in RunOne. UseFaults needs the id to cancel the timer.
  heartbeat_ = loop.AddTimer(kHeartbeat, kHeartbeat, [] {
    win::PostThreadMessageA(win::GetCurrentThreadId(), win::WM_NULL, 0, 0);
  });
}

void TransferFixture::TearDown() {
  // A transfer still running is ended the way its parent's destruction would.
  if (TavZmdData.hWnd) win::DestroyWindow(TavZmdData.hWnd);
  // Counted only after a running transfer has been ended, as it may hold its file until then.
  EXPECT_EQ(win::OpenFileCount(), 0) << "a file was left open";
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
  if (caller_) win::DestroyWindow(caller_);
  caller_ = nullptr;
  recorded = nullptr;
  // The current port, Ui, sink and clock all point into this fixture, so each global is replaced
  // before the object goes.
  host::Port::SetCurrent(nullptr);
  port_.reset();
  peer_.reset();
  win::SetUi(nullptr);
  host::SetProgressSink(nullptr);
  win::Loop& loop = win::Loop::Get();
  loop.Reset();
  loop.SetClock(&realClock);
  if (!dir_.empty()) fs::remove_all(dir_);
}

void TransferFixture::UseFaults(host::MemoryFaults toPeer, host::MemoryFaults fromPeer) {
  // InstallPort adds a heartbeat without removing the last, and no loop reset does it here.
  win::Loop::Get().CancelTimer(heartbeat_);
  auto [ours, theirs] = host::MemoryLinkPair(toPeer, fromPeer);
  peer_ = std::move(theirs);
  peerOutbox_.clear();
  peerReceived_.clear();
  InstallPort(std::move(ours));
}

void TransferFixture::MovePeerBytes() {
  if (!peer_) return;
  if (!peerOutbox_.empty()) {
    const ssize_t n = peer_->Write(peerOutbox_.data(), peerOutbox_.size());
    // A write may take only part; the rest stays in front, in order, for the next call.
    if (n > 0) peerOutbox_.erase(peerOutbox_.begin(), peerOutbox_.begin() + n);
  }
  unsigned char buf[4096];
  for (;;) {
    std::size_t want = sizeof buf;
    if (peerRate_) {
      // A quiet spell does not save up a burst: at most 10 ms' worth.
      peerReadFrom_ = std::max(peerReadFrom_, Now() - win::Nanos(10ms));
      // At 1000 bytes a second, 3.7 ms since peerReadFrom_ allow 3 bytes. The rate must be at
      // least 100, or the 10 ms window never earns a whole byte.
      const auto allowed = static_cast<std::size_t>(
          static_cast<std::uint64_t>((Now() - peerReadFrom_).count()) * peerRate_ / 1000000000u);
      want = std::min(want, allowed);
      if (want == 0) break;
    }
    const ssize_t n = peer_->Read(buf, want);
    if (n <= 0) break;
    peerReceived_.insert(peerReceived_.end(), buf, buf + n);
    if (peerRate_) {
      // Moves on by the time the bytes read cost, not to the present, so fractions are kept: 3
      // bytes at 1000 a second use 3 ms of 3.7, and 0.7 ms count towards the next byte.
      peerReadFrom_ += win::Nanos(
          static_cast<std::int64_t>(static_cast<std::uint64_t>(n) * 1000000000u / peerRate_));
    }
  }
}

void TransferFixture::SetPeerReadRate(std::size_t bytesPerSecond) {
  peerRate_ = bytesPerSecond;
  peerReadFrom_ = Now();
}

void TransferFixture::PeerSend(const Bytes& bytes) {
  peerOutbox_.insert(peerOutbox_.end(), bytes.begin(), bytes.end());
  MovePeerBytes();
}

bool TransferFixture::ExpectPeerReceives(const Bytes& bytes, win::Nanos limit) {
  // Ends the wait at the first wrong byte instead of letting the whole limit run out.
  const auto prefixDiffers = [&] {
    const std::size_t n = std::min(bytes.size(), peerReceived_.size());
    return !std::equal(bytes.begin(), bytes.begin() + n, peerReceived_.begin());
  };
  RunUntil([&] { return peerReceived_.size() >= bytes.size() || prefixDiffers(); }, limit);
  const std::size_t n = std::min(bytes.size(), peerReceived_.size());
  const Bytes got(peerReceived_.begin(), peerReceived_.begin() + n);
  // Also catches a short receipt, since `got` then has fewer bytes. Nothing is consumed on
  // failure, so the bytes remain for later checks.
  if (got != bytes) {
    ADD_FAILURE() << "the peer did not receive what was expected\n  expected: " << Hex(bytes)
                  << "\n  received: " << Hex(got)
                  << (n < bytes.size() ? " (then nothing within the limit)" : "");
    return false;
  }
  // Bytes beyond the expected ones stay for the next check.
  peerReceived_.erase(peerReceived_.begin(), peerReceived_.begin() + n);
  return true;
}

const Bytes& TransferFixture::PeerReceived() {
  MovePeerBytes();
  return peerReceived_;
}

Bytes TransferFixture::TakePeerReceived() {
  MovePeerBytes();
  Bytes taken;
  taken.swap(peerReceived_);
  return taken;
}

// Bytes the link has not yet taken are dropped, while those already received stay readable.
void TransferFixture::ClosePeer() {
  peer_.reset();
  peerOutbox_.clear();
}

void TransferFixture::RunOne() {
  MovePeerBytes();
  win::MSG m{};
  if (win::GetMessageA(&m, nullptr, 0, 0)) {
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
  // Collects what the message just handled sent, so a stop condition sees it at once.
  MovePeerBytes();
}

win::Nanos TransferFixture::Now() const { return win::Loop::Get().GetClock().Now(); }

bool TransferFixture::RunUntil(const std::function<bool()>& done, win::Nanos limit) {
  // The limit is checked between messages only: a handler that runs its own loop, such as an open
  // message box, can overrun it.
  const win::Nanos end = Now() + limit;
  while (!done() && Now() < end) RunOne();
  return done();
}

void TransferFixture::RunFor(win::Nanos duration) {
  const win::Nanos end = Now() + duration;
  while (Now() < end) RunOne();
}

void TransferFixture::RunTicks(int ticks) { RunFor(std::chrono::milliseconds(kTickMs) * ticks); }

bool TransferFixture::RunUntilTransferEnds(win::Nanos limit) {
  return RunUntil([] { return TavZmdData.hWnd == nullptr; }, limit);
}

int TransferFixture::RunPeerProcess(std::function<int()> child, std::function<int()> here,
                                    int* hereResult, host::MemoryFaults toChild,
                                    host::MemoryFaults toHere) {
  win::Loop& loop = win::Loop::Get();
  // Runs once in each process. The reset clears the loop before lockstep's clock goes on, and
  // peer_ is dropped because the far end is now the other process; PeerSend reaches nobody there.
  const auto side = [&](const std::function<int()>& body) {
    return [&](std::unique_ptr<host::Link> link, win::Clock& clock) {
      loop.Reset();
      loop.SetClock(&clock);
      peer_.reset();
      InstallPort(std::move(link));
      return body ? body() : 0;
    };
  };
  const lockstep::PairResult r = lockstep::RunPair(side(here), side(child), toChild, toHere);
  if (hereResult) *hereResult = r.parentStatus;
  // Back to the fixture's own line and clock for the rest of the test.
  loop.Reset();
  loop.SetClock(&clock_);
  auto [ours, theirs] = host::MemoryLinkPair();
  peer_ = std::move(theirs);
  peerOutbox_.clear();
  peerReceived_.clear();
  InstallPort(std::move(ours));
  return r.childStatus;
}

std::string TransferFixture::TempPath(const std::string& name) const { return dir_ + "/" + name; }

std::string TransferFixture::WriteTempFile(const std::string& name, const Bytes& contents) const {
  const std::string path = TempPath(name);
  // The temporary stream closes at the end of this statement, so the contents are written before
  // the path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(contents.data()),
             static_cast<std::streamsize>(contents.size()));
  return path;
}

Bytes TransferFixture::ReadFile(const std::string& path) {
  win::FlushOpenFiles();  // the engine may still hold the file open, its last bytes unwritten
  // A file that cannot be opened reads as empty, just like one of no bytes.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<Notification>& TransferFixture::CallerNotifications() const {
  return notifications;
}

int TransferFixture::FinalNotifications() const {
  int finals = 0;
  for (const Notification& n : notifications) finals += n.wParam == 0 && n.duringTransfer;
  return finals;
}

void TransferFixture::ExpectPortHandedBack() const {
  const char* fault = testsupport::PortHandBackFault(caller_);
  // The message is streamed only on failure, when `fault` is not null.
  EXPECT_EQ(fault, nullptr) << fault;
}

}  // namespace itest
