// The receiver with TAVZMD_OPT_CRC32: its ZRINIT offers CANFC32, the
// subpackets of a ZBIN32 frame are checked by their CRC-32 and damage
// draws the answers CRC-16 damage draws; a CRC-16 sender is still taken.
#include <gtest/gtest.h>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

using zwire::Bin;
using zwire::Bin32;
using zwire::Hex;
using zwire::Info;
using zwire::Pattern;
using zwire::Pos;
using zwire::Sub;
using zwire::Sub32;

// The range from to from + n must lie inside b, since neither end is checked here.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t n) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

// ZF0 CANFDX | CANOVIO | CANBRK, and CANFC32 (0x20).
const Bytes kFirstZrinit32 = Hex(ZRINIT, {0x00, 0x00, 0x0C, 0x27});
// Third flag byte is 0x00 here and 0x0C in the first ZRINIT, so a test can tell an answer from the
// opening header.
const Bytes kZrinitAnswer32 = Hex(ZRINIT, {0x00, 0x00, 0x00, 0x27});

class ZrCrc32 : public ZReceiveTest {
 protected:
  // The option is set before a test starts its receive, because the ZRINIT sent at the start
  // already has to carry CANFC32.
  void SetUp() override {
    ZReceiveTest::SetUp();
    TavZmdSetOptions(TAVZMD_OPT_CRC32);
  }
  // Destroying the window ends a receive still running, so the options are reset only once no
  // transfer depends on them.
  void TearDown() override {
    if (TavZmdData.hWnd) win::DestroyWindow(TavZmdData.hWnd);
    TavZmdSetOptions(0);
    ZReceiveTest::TearDown();
  }
  void Start32() {
    ASSERT_EQ(TavZmdZMODEM_R(caller_, dir_.c_str(), 0, 0), 1);
    ASSERT_TRUE(ExpectPeerReceives(kFirstZrinit32));
  }
  // Expects ZRPOS 0, so the name must be new in the directory: Start32 passes option 0, which
  // would ask the user about an existing file.
  void Offer32(const std::string& name, std::size_t size) {
    PeerSend(Concat({Bin32(ZFILE), Sub32(Info(name, std::to_string(size) + " 0 100644"), 'k')}));
    ASSERT_TRUE(ExpectPeerReceives(Hex(ZRPOS, Pos(0))));
  }
};

// Both headers are spelled out rather than built with Hex, so a mistake in that helper cannot hide
// one here. In 0100000027fed4, 01 is the type, 00000027 the flags and fed4 the CRC-16.
TEST_F(ZrCrc32, BothZrinitsOfferCanfc32Exactly) {
  ASSERT_EQ(TavZmdZMODEM_R(caller_, dir_.c_str(), 0, 0), 1);
  const std::string first =
      "**\x18"
      "B0100000c27bbb9\r\n\x11";
  ASSERT_TRUE(ExpectPeerReceives(Bytes(first.begin(), first.end())));
  PeerSend(Hex(ZRQINIT));
  const std::string answer =
      "**\x18"
      "B0100000027fed4\r\n\x11";
  ASSERT_TRUE(ExpectPeerReceives(Bytes(answer.begin(), answer.end())));
}

// Sizes add up as 1024 + 1024 + 952 = 3000. Only the 'j' subpacket draws an answer, ZACK 2048; the
// closing 'h' draws none, so the test watches lDoneSize before it sends ZEOF.
TEST_F(ZrCrc32, Crc32FrameFillsTheFile) {
  const Bytes file = Pattern(3000);
  Start32();
  Offer32("a.bin", 3000);
  PeerSend(Concat({Bin32(ZDATA, Pos(0)), Sub32(Slice(file, 0, 1024), 'i'),
                   Sub32(Slice(file, 1024, 1024), 'j'), Sub32(Slice(file, 2048, 952), 'h')}));
  ASSERT_TRUE(ExpectPeerReceives(Hex(ZACK, Pos(2048))));
  ASSERT_TRUE(RunUntil([] { return TavZmdData.lDoneSize == 3000; }, 5s));
  PeerSend(Hex(ZEOF, Pos(3000)));
  ASSERT_TRUE(ExpectPeerReceives(kZrinitAnswer32));
  EXPECT_EQ(ReadFile(TempPath("a.bin")), file);
}

// Damage in the last CRC byte, which a CRC-16 reader would never look at,
// is damage all the same: the receiver asks again from where it stood.
TEST_F(ZrCrc32, DamagedCrc32SubpacketAsksFromItsStart) {
  const Bytes file = Pattern(3000);
  Start32();
  // Counted from the end, 1 is the last CRC byte and 600 lies among the 1000 data bytes, as the
  // end mark and CRC take ten bytes at most even when escaped.
  for (std::size_t from_end : {1u, 600u}) {
    const std::string name = "d" + std::to_string(from_end) + ".bin";
    Offer32(name, 3000);
    Bytes bad = Sub32(Slice(file, 1000, 1000), 'i');
    bad[bad.size() - from_end] ^= 0x01;
    PeerSend(Concat({Bin32(ZDATA, Pos(0)), Sub32(Slice(file, 0, 1000), 'i'), bad}));
    ASSERT_TRUE(ExpectPeerReceives(Hex(ZRPOS, Pos(1000))));
    EXPECT_EQ(ReadFile(PartPath(name)).size(), 1000u);
    // The sound first subpacket was kept, so the sender resumes at 1000 with the remaining 2000
    // bytes.
    PeerSend(Concat({Bin32(ZDATA, Pos(1000)), Sub32(Slice(file, 1000, 2000), 'h')}));
    ASSERT_TRUE(RunUntil([] { return TavZmdData.lDoneSize == 3000; }, 5s));
    PeerSend(Hex(ZEOF, Pos(3000)));
    ASSERT_TRUE(ExpectPeerReceives(kZrinitAnswer32));
    EXPECT_EQ(ReadFile(TempPath(name)), file);
  }
}

// No ZRPOS or ZSKIP goes out for information that fails its CRC; the receiver returns to
// ZR_HEADER, and the good offer that follows shows it still takes files.
TEST_F(ZrCrc32, DamagedCrc32InformationIsIgnoredAsCrc16DamageIs) {
  Start32();
  Bytes sub = Sub32(Info("bad.bin", "5"), 'k');
  sub[sub.size() - 1] ^= 0x01;
  PeerSend(Concat({Bin32(ZFILE), sub}));
  ExpectSilence();
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
  Offer32("good.bin", 5);
}

TEST_F(ZrCrc32, Crc32ZsinitIsAcknowledged) {
  Start32();
  PeerSend(Concat({Bin32(ZSINIT), Sub32(zwire::Text("attn"), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(Hex(ZACK)));
}

// The sender's own frame form decides which CRC is checked, not the option; the ZRINIT after the
// file still offers CANFC32.
TEST_F(ZrCrc32, Crc16SenderIsTakenAsBefore) {
  const Bytes file = Pattern(2000);
  Start32();
  PeerSend(zwire::Offer("b.bin", 2000));
  ASSERT_TRUE(ExpectPeerReceives(Hex(ZRPOS, Pos(0))));
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(file, 'h'), Hex(ZEOF, Pos(2000))}));
  ASSERT_TRUE(ExpectPeerReceives(kZrinitAnswer32));
  EXPECT_EQ(ReadFile(TempPath("b.bin")), file);
}

}  // namespace
}  // namespace itest
