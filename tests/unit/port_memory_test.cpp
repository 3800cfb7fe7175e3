// The port over the in-memory line: queues, NUL dropping, faults, and the
// operations' answers without a port.
#include <gtest/gtest.h>

#include <numeric>

#include "host/port/port.h"
#include "platform/loop.h"
#include "support/memory_port.h"

namespace {

using testsupport::Bytes;
using testsupport::MemoryPort;

// Since 131 and 251 share no factor, the values run through all of 0 to 250 before repeating: seed
// 7 starts 7, 138, 18. Lost, doubled or swapped bytes therefore show up in a comparison. Zero is
// among the values, so a test that receives a pattern whole must call KeepNuls first.
Bytes Pattern(std::size_t n, unsigned seed = 7) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 131 + seed) % 251);
  return b;
}

// Stops at the first result that is not positive, so an empty queue (0) and a lost line (-1) look
// the same to the caller.
Bytes ReadAll() {
  Bytes got;
  unsigned char buffer[1000];
  for (int n; (n = tavhpt::ReadBytes(buffer, sizeof buffer)) > 0;) {
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

TEST(PortMemory, BytesArriveInOrderBothWays) {
  MemoryPort line;
  line.KeepNuls();
  const Bytes in = Pattern(5000);
  line.PeerSends(in);
  EXPECT_EQ(ReadAll(), in);
  // A different seed keeps the outgoing bytes from matching the incoming ones, should the two
  // directions be mixed up.
  const Bytes out = Pattern(7000, 3);
  ASSERT_NE(tavhpt::SendBytes(out.data(), static_cast<win::DWORD>(out.size())), 0);
  EXPECT_EQ(line.PeerReceives(), out);
  EXPECT_EQ(line.port().BytesIn(), in.size());
  EXPECT_EQ(line.port().BytesOut(), out.size());
}

TEST(PortMemory, ReadNeverTakesMoreThanAskedAndReadByteTakesOne) {
  MemoryPort line;
  line.PeerSends({'a', 'b', 'c', 'd'});
  // Two spare zeroed places let the check on two[2] catch a read that goes past its count.
  unsigned char two[4] = {};
  EXPECT_EQ(tavhpt::ReadBytes(two, 2), 2);
  EXPECT_EQ(two[0], 'a');
  EXPECT_EQ(two[1], 'b');
  EXPECT_EQ(two[2], 0) << "read past the count asked";
  EXPECT_EQ(tavhpt::ReadByte(), 'c');
  EXPECT_EQ(tavhpt::ReadByte(), 'd');
  // ReadByte answers an empty queue with -1, while ReadBytes answers 0 and keeps -1 for a port
  // that is gone or lost.
  EXPECT_EQ(tavhpt::ReadByte(), -1);
  EXPECT_EQ(tavhpt::ReadBytes(two, 2), 0);
}

TEST(PortMemory, QueueSizesCountWaitingAndUnsentBytes) {
  MemoryPort line;
  line.KeepNuls();
  line.PeerSends(Pattern(300));
  // A starting value that is not the answer proves that the call wrote the count.
  win::DWORD count = 12345;
  ASSERT_EQ(tavhpt::QueueSize(&count, tavhpt::KND_TAVHPT_RECVQUE), 1);
  EXPECT_EQ(count, 300u);

  // The line takes 64 KiB before it holds the sender back; the rest waits.
  const Bytes big = Pattern(100000);
  ASSERT_NE(tavhpt::SendBytes(big.data(), static_cast<win::DWORD>(big.size())), 0);
  ASSERT_EQ(tavhpt::QueueSize(&count, tavhpt::KND_TAVHPT_SENDQUE), 1);
  // 100000 - 65536 leaves 34464 bytes waiting. PeerReceives then returns all 100000, so its
  // reading must also let the waiting part move on.
  EXPECT_EQ(count, 100000u - 64 * 1024);
  EXPECT_EQ(line.PeerReceives(), big);
  ASSERT_EQ(tavhpt::QueueSize(&count, tavhpt::KND_TAVHPT_SENDQUE), 1);
  EXPECT_EQ(count, 0u);
}

TEST(PortMemory, QueueSizeRefusesBadArguments) {
  MemoryPort line;
  win::DWORD count = 0;
  EXPECT_EQ(tavhpt::QueueSize(nullptr, tavhpt::KND_TAVHPT_RECVQUE), 0);
  EXPECT_EQ(tavhpt::QueueSize(&count, 2), 0);
  EXPECT_EQ(tavhpt::QueueSize(&count, -1), 0);
}

TEST(PortMemory, ReceiveQueueStopsAtItsLimitAndResumesWhenRead) {
  MemoryPort line;
  line.KeepNuls();
  const Bytes in = Pattern(50000);
  line.PeerSends(in);
  // One send of 50000 bytes overfills the queue; the excess stays behind it, neither lost nor
  // counted as received. Each turn below makes room, then lets more in, and the limit of 100 turns
  // ends the test if bytes stop coming.
  EXPECT_EQ(line.port().ReceiveQueued(), host::kReceiveQueueLimit);
  Bytes got;
  for (int spins = 0; spins < 100 && got.size() < in.size(); ++spins) {
    const Bytes part = ReadAll();
    got.insert(got.end(), part.begin(), part.end());
    line.PeerSends({});  // the peer's end writes whatever it still holds back
    win::Loop::Get().Pump();
  }
  EXPECT_EQ(got, in);
}

struct NulCase {
  const char* name;
  bool keep;
  Bytes expected;
};

class PortNul : public testing::TestWithParam<NulCase> {};

TEST_P(PortNul, NullFlagDecidesWhetherNulBytesArrive) {
  MemoryPort line;
  // The "dropped" case changes nothing, so it also checks that a new port starts with NUL dropping
  // on.
  if (GetParam().keep) line.KeepNuls();
  line.PeerSends({0, 'x', 0, 0, 'y', 0});
  EXPECT_EQ(ReadAll(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortNul,
                         testing::Values(NulCase{"dropped", false, {'x', 'y'}},
                                         NulCase{"kept", true, {0, 'x', 0, 0, 'y', 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortMemory, SettingsStartAsATerminalPortAndApplyTakesEffect) {
  MemoryPort line;
  tavhpt::DCB* dcb = tavhpt::GetSettings();
  ASSERT_NE(dcb, nullptr);
  EXPECT_EQ(dcb->DCBlength, sizeof(tavhpt::DCB));
  EXPECT_TRUE(dcb->Flags & tavhpt::DCB_fNull);
  EXPECT_EQ(dcb->EvtChar, 0);
  // This edits only the record. The port goes on dropping NULs until ApplySettings, so {0, 1}
  // first arrives as {1} and later whole.
  dcb->Flags &= ~tavhpt::DCB_fNull;
  line.PeerSends({0, 1});
  EXPECT_EQ(ReadAll(), Bytes{1}) << "an unapplied change took effect";
  ASSERT_EQ(tavhpt::ApplySettings(), 1);
  line.PeerSends({0, 1});
  EXPECT_EQ(ReadAll(), (Bytes{0, 1}));
  EXPECT_EQ(tavhpt::GetSettings(), dcb) << "the record is the port's own, always the same";
}

TEST(PortMemory, NotifyWindowReturnsThePreviousOne) {
  MemoryPort line;
  // Made-up handles, which the test only compares.
  auto* a = reinterpret_cast<win::HWND>(0x10);
  auto* b = reinterpret_cast<win::HWND>(0x20);
  EXPECT_EQ(tavhpt::SetNotifyWindow(a, 0), nullptr);
  EXPECT_EQ(tavhpt::SetNotifyWindow(b, 0), a);
  EXPECT_EQ(tavhpt::SetNotifyWindow(nullptr, 0), b);
}

TEST(PortMemory, EndCallClearsBothValues) {
  win::DWORD a = 5, b = 6;
  EXPECT_EQ(tavhpt::EndCall(&a, &b), 1);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
}

TEST(PortMemory, WithoutAPortTheOperationsFail) {
  host::Port::SetCurrent(nullptr);
  win::DWORD count = 0;
  unsigned char b = 0;
  EXPECT_EQ(tavhpt::SendBytes("x", 1), 0);
  // Here -1 means failure; with a port and nothing waiting the answer would be 0.
  EXPECT_EQ(tavhpt::ReadBytes(&b, 1), -1);
  EXPECT_EQ(tavhpt::ReadByte(), -1);
  EXPECT_EQ(tavhpt::QueueSize(&count, tavhpt::KND_TAVHPT_RECVQUE), 0);
  EXPECT_EQ(tavhpt::StartTick(reinterpret_cast<win::HWND>(1), 999, 1, 1, 1, 0, 0), 0);
  EXPECT_EQ(tavhpt::ApplySettings(), 0);
  EXPECT_NE(tavhpt::GetSettings(), nullptr) << "callers take the record as always there";
}

// ---- faults -------------------------------------------------------------------

std::size_t Differences(const Bytes& a, const Bytes& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}

TEST(PortMemoryFaults, DropRateIsObservedAndRepeatable) {
  const Bytes sent = Pattern(16000);
  Bytes first;
  for (int run = 0; run < 2; ++run) {
    // The second set of faults acts on what the peer sends, the first on what the port sends. The
    // line is built anew in each run so that its random sequence starts over from the seed.
    MemoryPort line({}, host::MemoryFaults{42, 0.01, 0, 0});
    // Without this the 60-odd zeros in the pattern would be counted as lost too.
    line.KeepNuls();
    line.PeerSends(sent);
    const Bytes got = ReadAll();
    const std::size_t lost = sent.size() - got.size();
    EXPECT_GT(lost, 100u);  // 160 expected
    EXPECT_LT(lost, 230u);
    if (run == 0)
      first = got;
    else
      EXPECT_EQ(got, first) << "the same seed must drop the same bytes";
  }
}

TEST(PortMemoryFaults, CorruptRateIsObservedAndLengthKept) {
  const Bytes sent = Pattern(30000);
  MemoryPort line(host::MemoryFaults{9, 0, 0.02, 0});
  line.KeepNuls();
  ASSERT_NE(tavhpt::SendBytes(sent.data(), static_cast<win::DWORD>(sent.size())), 0);
  const Bytes got = line.PeerReceives();
  ASSERT_EQ(got.size(), sent.size());
  const std::size_t changed = Differences(got, sent);
  EXPECT_GT(changed, 450u);  // 600 expected
  EXPECT_LT(changed, 750u);
}

TEST(PortMemoryFaults, CutEndsTheLineForBothEnds) {
  MemoryPort line(host::MemoryFaults{1, 0, 0, 1000});
  const Bytes sent = Pattern(3000);
  // Success means that the bytes were accepted, not delivered: only the first 1000 of the 3000 get
  // through.
  ASSERT_NE(tavhpt::SendBytes(sent.data(), static_cast<win::DWORD>(sent.size())), 0);
  const Bytes got = line.PeerReceives();
  EXPECT_EQ(got, Bytes(sent.begin(), sent.begin() + 1000));
  unsigned char b;
  EXPECT_EQ(line.peer().Read(&b, 1), -1);
  // The cut was set for the port's sending direction only, yet it ends the peer's writing as well.
  EXPECT_EQ(line.peer().Write("x", 1), -1);
  EXPECT_TRUE(line.port().CarrierLost());
  EXPECT_EQ(tavhpt::SendBytes("x", 1), 0);
  EXPECT_EQ(tavhpt::ReadBytes(&b, 1), -1);
}

TEST(PortMemoryFaults, PeerGoingAwayIsAHangUp) {
  MemoryPort line;
  line.PeerSends({'a', 'b'});
  line.PeerHangsUp();
  // The loss is noticed in this pass, before anything is read. CarrierLost can thus be true while
  // ReadBytes still hands out the two queued bytes; only the read after them gives -1.
  win::Loop::Get().Pump();
  EXPECT_TRUE(line.port().CarrierLost());
  unsigned char b[4];
  EXPECT_EQ(tavhpt::ReadBytes(b, 4), 2) << "what arrived before stays readable";
  EXPECT_EQ(tavhpt::ReadBytes(b, 4), -1);
}

}  // namespace

namespace {

TEST(PortMemory, LastActivityFollowsTheBytesMoved) {
  MemoryPort line;
  line.clock().Advance(std::chrono::seconds(3));
  // Time passing alone is not activity. Receiving at 3 s and sending at 5 s each move the mark.
  EXPECT_EQ(line.port().LastActivity(), win::Nanos(0));
  line.PeerSends({'a'});
  EXPECT_EQ(line.port().LastActivity(), std::chrono::seconds(3));
  line.clock().Advance(std::chrono::seconds(2));
  tavhpt::SendBytes("b", 1);
  EXPECT_EQ(line.port().LastActivity(), std::chrono::seconds(5));
}

TEST(PortMemory, DrainSendGivesUpAtItsLimitWhenThePeerReadsNothing) {
  MemoryPort line;
  const Bytes big = Pattern(100000);
  ASSERT_NE(tavhpt::SendBytes(big.data(), static_cast<win::DWORD>(big.size())), 0);
  const win::Nanos start = line.clock().Now();
  EXPECT_FALSE(line.port().DrainSend(std::chrono::seconds(2)));
  // The limit is measured on the line's virtual clock, which DrainSend itself must move forward
  // here, so the two seconds can be compared exactly.
  EXPECT_EQ(line.clock().Now() - start, std::chrono::seconds(2));
  EXPECT_GT(line.port().SendQueued(), 0u);
}

}  // namespace

namespace {

TEST(PortMemory, AskingTheSendQueueSizePushesOutWhatCanGo) {
  // The cancel asks the send queue's size in a tight loop, with no loop
  // pass between: each ask must itself move bytes the line can take.
  MemoryPort line;
  const Bytes big = Pattern(70000);
  ASSERT_NE(tavhpt::SendBytes(big.data(), static_cast<win::DWORD>(big.size())), 0);
  win::DWORD before = 0, after = 0;
  ASSERT_EQ(tavhpt::QueueSize(&before, tavhpt::KND_TAVHPT_SENDQUE), 1);
  ASSERT_GT(before, 0u);
  Bytes room(before);
  // Of 70000 bytes 65536 fit the line and 4464 wait, so reading 4464 makes just enough room. The
  // peer is read directly because PeerReceives would get the waiting bytes moving itself and hide
  // whether QueueSize does.
  ASSERT_EQ(line.peer().Read(room.data(), room.size()), static_cast<ssize_t>(before));
  ASSERT_EQ(tavhpt::QueueSize(&after, tavhpt::KND_TAVHPT_SENDQUE), 1);
  EXPECT_EQ(after, 0u);
}

}  // namespace
