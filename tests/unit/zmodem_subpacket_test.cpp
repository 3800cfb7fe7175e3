// Data subpackets: what the sender puts on the wire, and the reader taking
// them back across notifications, damaged, oversized and back to back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "host/port/port.h"
#include "support/bytes.h"
#include "support/memory_port.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"

namespace {

using testsupport::Bytes;
using testsupport::Concat;

// Room the callers give the reader: the largest data we ever accept.
constexpr int kRoom = kMaxSubpacketData;

// Our port on the in-memory line, keeping NULs as a transfer does.
class Line : public testing::Test {
 protected:
  void SetUp() override {
    line_.KeepNuls();
    TavZmdDataSubReset();
  }
  void TearDown() override { TavZmdDataSubReset(); }
  // The peer's bytes, all in our receive queue.
  void Feed(const Bytes& bytes) {
    const std::size_t target = line_.port().ReceiveQueued() + bytes.size();
    line_.PeerSends(bytes);
    ASSERT_EQ(line_.port().ReceiveQueued(), target);
  }
  // Everything we have sent since last asked.
  Bytes PeerGets() { return line_.PeerReceives(); }
  // One reader call with the notification counting `waiting` bytes (all
  // that are queued when negative).
  int Read(Bytes* data, int* kind, int capacity = kRoom, long waiting = -1) {
    KupDpmMsg note{nullptr, nullptr, tavhpt::MSG_DATA, 1,
                   static_cast<win::LPARAM>(waiting < 0 ? line_.port().ReceiveQueued() : waiting)};
    data->assign(kMaxSubpacketData + 16, 0xEE);
    const int r = TavZmdDataSub(data->data(), capacity, &note, kind);
    data->resize(r >= 0 ? r : 0);
    return r;
  }

  testsupport::MemoryPort line_;
};

struct WireCase {
  const char* name;
  Bytes data;
  int kind;
  Bytes wire;
};

const WireCase kWireCases[] = {
    {"zcrcw_escapes_crc_high",
     {0x01, 0x02, 0x03},
     PKT_ZCRCW,
     {0x01, 0x02, 0x03, 0x18, 0x6B, 0x18, 0xD0, 0x4A}},
    {"empty_zcrce", {}, PKT_ZCRCE, {0x18, 0x68, 0xED, 0xAE}},
    {"zcrcg", {0x61, 0x62, 0x63}, PKT_ZCRCG, {0x61, 0x62, 0x63, 0x18, 0x69, 0x79, 0x9B}},
    {"zcrcq_escaped_data",
     {0x18, 0x10},
     PKT_ZCRCQ,
     {0x18, 0x58, 0x18, 0x50, 0x18, 0x6A, 0x24, 0x5D}},
    {"rubout_and_ff_plain", {0x7F, 0xFF}, PKT_ZCRCE, {0x7F, 0xFF, 0x18, 0x68, 0x1A, 0x68}},
    {"cr_after_at", {0x40, 0x0D}, PKT_ZCRCG, {0x40, 0x18, 0x4D, 0x18, 0x69, 0x96, 0x7E}},
};

class WireTable : public Line, public testing::WithParamInterface<WireCase> {};

TEST_P(WireTable, SenderPutsItOnTheWire) {
  const WireCase& c = GetParam();
  EXPECT_EQ(TavZmdSendDataSub(c.data.data(), static_cast<int>(c.data.size()), c.kind),
            static_cast<int>(c.wire.size()));
  EXPECT_EQ(PeerGets(), c.wire);
}

TEST_P(WireTable, ReaderTakesItBack) {
  const WireCase& c = GetParam();
  Feed(c.wire);
  Bytes data;
  int kind = 0;
  EXPECT_EQ(Read(&data, &kind), static_cast<int>(c.data.size()));
  EXPECT_EQ(data, c.data);
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(line_.port().ReceiveQueued(), 0u);
}

// The wire split at every chunk size: the call that reads the last CRC byte
// returns the data, every earlier one -1.
TEST_P(WireTable, ReaderTakesItInPieces) {
  const WireCase& c = GetParam();
  for (std::size_t chunk : {1u, 2u, 3u, 5u}) {
    int kind = 0;
    Bytes data;
    int result = -1;
    for (std::size_t at = 0; at < c.wire.size(); at += chunk) {
      ASSERT_EQ(result, -1) << "returned before the last byte, chunk " << chunk;
      const std::size_t n = std::min(chunk, c.wire.size() - at);
      Feed(Bytes(c.wire.begin() + at, c.wire.begin() + at + n));
      result = Read(&data, &kind);
    }
    EXPECT_EQ(result, static_cast<int>(c.data.size())) << "chunk " << chunk;
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(kind, c.kind);
  }
}

INSTANTIATE_TEST_SUITE_P(Vectors, WireTable, testing::ValuesIn(kWireCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
  const char* name;
  Bytes wire;
  Bytes data;
  int kind;
};

const ReadCase kReadCases[] = {
    {"zrub0_zrub1_in_data",
     {0x18, 0x6C, 0x18, 0x6D, 0x18, 0x68, 0x1A, 0x68},
     {0x7F, 0xFF},
     PKT_ZCRCE},
    // 01 02 03 with ZCRCW and its CRC high byte sent without escape: still good.
    {"unescaped_crc_byte",
     {0x01, 0x02, 0x03, 0x18, 0x6B, 0x90, 0x4A},
     {0x01, 0x02, 0x03},
     PKT_ZCRCW},
    // ZDLE 'A' in the data is an escaped 0x01, not an end.
    {"zdle_other_does_not_end",
     {0x18, 0x41, 0x02, 0x03, 0x18, 0x6B, 0x18, 0xD0, 0x4A},
     {0x01, 0x02, 0x03},
     PKT_ZCRCW},
};

TEST_F(Line, ReadVectors) {
  for (const ReadCase& c : kReadCases) {
    Feed(c.wire);
    Bytes data;
    int kind = 0;
    EXPECT_EQ(Read(&data, &kind), static_cast<int>(c.data.size())) << c.name;
    EXPECT_EQ(data, c.data) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
  }
}

const Bytes kGood = {0x01, 0x02, 0x03, 0x18, 0x6B, 0x18, 0xD0, 0x4A};

TEST_F(Line, BadCrcThenAGoodSubpacket) {
  Bytes bad = kGood;
  bad[1] = 0x07;
  Feed(Concat({bad, kGood}));
  Bytes data;
  int kind = 0;
  EXPECT_EQ(Read(&data, &kind), -2);
  EXPECT_EQ(line_.port().ReceiveQueued(), kGood.size());
  EXPECT_EQ(Read(&data, &kind), 3);
  EXPECT_EQ(data, (Bytes{0x01, 0x02, 0x03}));
}

TEST_F(Line, TwoInOneNotificationTakeOneAtATime) {
  const Bytes second = {0x18, 0x68, 0xED, 0xAE};
  Feed(Concat({kGood, second}));
  Bytes data;
  int kind = 0;
  EXPECT_EQ(Read(&data, &kind), 3);
  EXPECT_EQ(kind, PKT_ZCRCW);
  EXPECT_EQ(line_.port().ReceiveQueued(), second.size());
  EXPECT_EQ(Read(&data, &kind), 0);
  EXPECT_EQ(kind, PKT_ZCRCE);
}

TEST_F(Line, NotificationCountBoundsTheReading) {
  Feed(kGood);
  Bytes data;
  int kind = 0;
  EXPECT_EQ(Read(&data, &kind, kRoom, 5), -1);
  EXPECT_EQ(line_.port().ReceiveQueued(), 3u);
  EXPECT_EQ(Read(&data, &kind, kRoom, 3), 3);
}

TEST_F(Line, CountAboveTheQueueReadsOnlyWhatIsThere) {
  Feed(Bytes(kGood.begin(), kGood.begin() + 4));
  Bytes data;
  int kind = 0;
  EXPECT_EQ(Read(&data, &kind, kRoom, 60000), -1);
  Feed(Bytes(kGood.begin() + 4, kGood.end()));
  EXPECT_EQ(Read(&data, &kind), 3);
}

TEST_F(Line, ResetDropsAPartialSubpacket) {
  Feed(Bytes(kGood.begin(), kGood.begin() + 3));
  Bytes data;
  int kind = 0;
  EXPECT_EQ(Read(&data, &kind), -1);
  EXPECT_EQ(TavZmdDataSub(nullptr, 0, nullptr, nullptr), 0);
  Feed(kGood);
  EXPECT_EQ(Read(&data, &kind), 3);
}

TEST_F(Line, LongerThanTheCallersRoomIsRefused) {
  Feed(kGood);
  Bytes data;
  int kind = 0;
  EXPECT_EQ(Read(&data, &kind, 2), SUB_TOO_LONG);
  Feed(kGood);
  EXPECT_EQ(Read(&data, &kind, 3), 3);
}

class RoundTrip : public Line {
 protected:
  Bytes Send(const Bytes& data, int kind) {
    EXPECT_GT(TavZmdSendDataSub(data.data(), static_cast<int>(data.size()), kind), 0);
    return PeerGets();
  }
  // Feeds a long wire in pieces the receive queue can hold, reading between.
  int FeedAndRead(const Bytes& wire, Bytes* data, int* kind) {
    int r = -1;
    for (std::size_t at = 0; at < wire.size() && r == -1; at += 4096) {
      Feed(Bytes(wire.begin() + at, wire.begin() + std::min(wire.size(), at + 4096)));
      r = Read(data, kind);
    }
    return r;
  }
};

TEST_F(RoundTrip, EverySizeAndKind) {
  std::mt19937 random(7);
  for (int size : {0, 1, 2, 100, 1024, 3000, kMaxSubpacketData}) {
    for (int kind = PKT_ZCRCE; kind <= PKT_ZCRCW; ++kind) {
      Bytes plain(size);
      for (auto& b : plain) b = static_cast<unsigned char>(random());
      Bytes data;
      int got = 0;
      EXPECT_EQ(FeedAndRead(Send(plain, kind), &data, &got), size) << size << " " << kind;
      EXPECT_EQ(data, plain);
      EXPECT_EQ(got, kind);
    }
  }
}

TEST_F(RoundTrip, LargestFullyEscapedIsAccepted) {
  const Bytes plain(kMaxSubpacketData, 0x18);
  const Bytes wire = Send(plain, PKT_ZCRCW);
  // Every data byte doubled, ZDLE and end, two CRC bytes escaped or not.
  EXPECT_GE(wire.size(), 2u * kMaxSubpacketData + 4);
  EXPECT_LE(wire.size(), 2u * kMaxSubpacketData + 6);
  Bytes data;
  int kind = 0;
  EXPECT_EQ(FeedAndRead(wire, &data, &kind), kMaxSubpacketData);
  EXPECT_EQ(data, plain);
}

// A subpacket of one byte more than we accept is refused; so is one too long
// for the reader's buffer, which is refused before its end and never stored
// past the buffer. A good one behind them is read.
TEST_F(RoundTrip, OversizedAreRefused) {
  Bytes data;
  int kind = 0;
  // 8193 data bytes with a correct CRC: refused for its length alone.
  Bytes covered(kMaxSubpacketData + 1, 0x41);
  covered.push_back(ZCRCW);
  const std::uint16_t crc = TavZmdCrc16(covered.data(), static_cast<int>(covered.size()));
  const unsigned char crcBytes[2] = {static_cast<unsigned char>(crc & 0xFF),
                                     static_cast<unsigned char>(crc >> 8)};
  Bytes crcWire(4);
  crcWire.resize(TavZmdEscapeInto(crcBytes, 2, crcWire.data()));
  covered.pop_back();
  EXPECT_EQ(FeedAndRead(Concat({covered, {0x18, 0x6B}, crcWire}), &data, &kind), SUB_TOO_LONG);
  EXPECT_EQ(line_.port().ReceiveQueued(), 0u);

  Bytes flood;  // escaped ZDLE: ZDLE 'X' each
  for (int i = 0; i < kMaxSubpacketData + 50; ++i) flood.insert(flood.end(), {0x18, 0x58});
  EXPECT_EQ(FeedAndRead(flood, &data, &kind), SUB_TOO_LONG);
  Bytes rest(line_.port().ReceiveQueued());
  if (!rest.empty()) tavhpt::ReadBytes(rest.data(), static_cast<win::DWORD>(rest.size()));
  TavZmdDataSubReset();
  Feed(kGood);
  EXPECT_EQ(Read(&data, &kind), 3);
}

TEST_F(Line, SenderRefusesWhatItCannotBuild) {
  const Bytes big(kMaxSubpacketData + 1, 0x41);
  EXPECT_EQ(TavZmdSendDataSub(big.data(), static_cast<int>(big.size()), PKT_ZCRCG), -1);
  EXPECT_EQ(TavZmdSendDataSub(big.data(), 10, 0), -1);
  EXPECT_EQ(TavZmdSendDataSub(big.data(), 10, 5), -1);
  EXPECT_EQ(TavZmdSendDataSub(big.data(), -1, PKT_ZCRCG), -1);
  EXPECT_TRUE(PeerGets().empty());
}

TEST(SendDataSubWithoutPort, ReportsTheFailure) {
  host::Port::SetCurrent(nullptr);
  const unsigned char data[3] = {1, 2, 3};
  EXPECT_EQ(TavZmdSendDataSub(data, 3, PKT_ZCRCW), -1);
}

}  // namespace
