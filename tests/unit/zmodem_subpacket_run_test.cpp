// The subpacket reader takes the data waiting in the port's queue in one
// piece, escaped pairs and all: here with escapes close together, partners
// that look like plain data, and whatever follows the subpacket waiting
// behind it, which must stay in the queue untouched.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/port/port.h"
#include "support/memory_port.h"
#include "zmodem/zmodem_frame.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct RunCase {
  const char* name;
  Bytes data;
  int kind;
};

Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<unsigned char>(gen());
  return b;
}

const RunCase kRunCases[] = {
    // Escaped bytes whose plain neighbours are the end bytes' values.
    {"ends_as_plain_data", {0x18, 'h', 0x10, 'k', 0x18, 0x18, 'i', 0x13, 'j'}, PKT_ZCRCG},
    {"every_byte_escaped", Bytes(600, 0x18), PKT_ZCRCQ},
    {"escape_last", {0x41, 0x42, 0x91}, PKT_ZCRCW},
    {"random_1k", Random(1024, 3), PKT_ZCRCG},
    {"random_8k", Random(kMaxSubpacketData, 5), PKT_ZCRCE},
};

class SubpacketRun : public testing::TestWithParam<RunCase> {
 protected:
  void SetUp() override {
    line_.KeepNuls();
    TavZmdDataSubReset();
  }
  void TearDown() override { TavZmdDataSubReset(); }
  // The wire of `data` as our sender builds it.
  Bytes Wire(const Bytes& data, int kind) {
    const int n = TavZmdSendDataSub(data.data(), static_cast<int>(data.size()), kind);
    Bytes wire = line_.PeerReceives();
    EXPECT_EQ(static_cast<std::size_t>(n), wire.size());
    return wire;
  }
  int Read(Bytes* data, int* kind, std::size_t waiting) {
    KupDpmMsg note{nullptr, nullptr, tavhpt::MSG_DATA, 1, static_cast<win::LPARAM>(waiting)};
    data->assign(kMaxSubpacketData, 0xEE);
    const int r = TavZmdDataSub(data->data(), kMaxSubpacketData, &note, kind);
    data->resize(r >= 0 ? r : 0);
    return r;
  }
  testsupport::MemoryPort line_;
};

// The whole subpacket and a header after it in the queue: one call takes
// the subpacket and leaves every byte of the header.
TEST_P(SubpacketRun, TakesTheSubpacketAndNothingAfterIt) {
  const RunCase& c = GetParam();
  Bytes wire = Wire(c.data, c.kind);
  const Bytes after = {ZPAD, ZPAD, ZDLE, 'B', '0', '1'};
  const std::size_t subpacketSize = wire.size();
  wire.insert(wire.end(), after.begin(), after.end());
  line_.PeerSends(wire);
  ASSERT_EQ(line_.port().ReceiveQueued(), wire.size());
  Bytes data;
  int kind = 0;
  EXPECT_EQ(Read(&data, &kind, wire.size()), static_cast<int>(c.data.size()));
  EXPECT_EQ(data, c.data);
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(line_.port().ReceiveQueued(), after.size()) << "of " << subpacketSize;
}

// Notifications that end anywhere, also between a ZDLE and its partner:
// only the call that sees the last CRC byte returns the data.
TEST_P(SubpacketRun, TakesItAcrossNotificationsOfEveryCut) {
  const RunCase& c = GetParam();
  const Bytes wire = Wire(c.data, c.kind);
  for (std::size_t chunk : {1u, 2u, 7u, 37u, 1000u}) {
    line_.PeerSends(wire);
    Bytes data;
    int kind = 0;
    int result = -1;
    std::size_t allowed = 0;
    while (result == -1 && allowed < wire.size()) {
      allowed = std::min(allowed + chunk, wire.size());
      const std::size_t taken = wire.size() - line_.port().ReceiveQueued();
      result = Read(&data, &kind, allowed - taken);
    }
    EXPECT_EQ(result, static_cast<int>(c.data.size())) << "chunk " << chunk;
    EXPECT_EQ(data, c.data) << "chunk " << chunk;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(line_.port().ReceiveQueued(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SubpacketRun, testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
