// Dropping what waits unsent: the queued bytes go, what the line already
// took still arrives, and what is sent afterwards leaves at once.
#include <gtest/gtest.h>

#include "host/port/port.h"
#include "support/memory_port.h"

namespace {

TEST(PortDropUnsent, DropsOnlyWhatWaitsAndLetsTheNextBytesOut) {
  testsupport::MemoryPort line;
  EXPECT_EQ(tavhpt::DropUnsent(), 0u);
  // The peer reads nothing: the line's own buffer fills, the rest waits here.
  const testsupport::Bytes lots(200 * 1024, 0x55);
  tavhpt::SendBytes(lots.data(), static_cast<tavhpt::DWORD>(lots.size()));
  const std::size_t waiting = line.port().SendQueued();
  ASSERT_GT(waiting, 0u);
  EXPECT_EQ(tavhpt::DropUnsent(), waiting);
  EXPECT_EQ(line.port().SendQueued(), 0u);
  const unsigned char end[2] = {0x18, 0x08};
  tavhpt::SendBytes(end, 2);
  const testsupport::Bytes got = line.PeerReceives();
  ASSERT_EQ(got.size(), lots.size() - waiting + 2);
  EXPECT_EQ(testsupport::Bytes(got.end() - 3, got.end()), (testsupport::Bytes{0x55, 0x18, 0x08}));
}

TEST(PortDropUnsent, WithoutAPortDropsNothing) {
  host::Port::SetCurrent(nullptr);
  EXPECT_EQ(tavhpt::DropUnsent(), 0u);
}

}  // namespace
