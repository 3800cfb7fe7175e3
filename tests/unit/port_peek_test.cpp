// Looking at the receive queue without taking from it, and taking what was
// looked at without copying it.
#include <gtest/gtest.h>

#include "host/port/port.h"
#include "support/memory_port.h"

namespace {

TEST(PortPeek, ShowsTheWaitingBytesInOrderAndTakesNothing) {
  testsupport::MemoryPort line;
  const unsigned char* ahead = nullptr;
  EXPECT_EQ(tavhpt::PeekBytes(&ahead), 0u);

  line.PeerSends({1, 2, 3, 4});
  ASSERT_EQ(tavhpt::PeekBytes(&ahead), 4u);
  // Comparing through the returned pointer shows that the four bytes lie side by side in arrival
  // order.
  EXPECT_EQ(testsupport::Bytes(ahead, ahead + 4), (testsupport::Bytes{1, 2, 3, 4}));

  unsigned char two[2];
  ASSERT_EQ(tavhpt::ReadBytes(two, 2), 2);
  EXPECT_EQ(two[0], 1);
  // The read took bytes 1 and 2, so the pointer is fetched again and now starts at 3; had the
  // first peek consumed anything, two bytes would not remain.
  ASSERT_EQ(tavhpt::PeekBytes(&ahead), 2u);
  EXPECT_EQ(ahead[0], 3);
  // A null pointer yields 0 even though two bytes still wait.
  EXPECT_EQ(tavhpt::PeekBytes(nullptr), 0u);
}

TEST(PortPeek, SkipTakesAtMostWhatWaitsInOrder) {
  testsupport::MemoryPort line;
  EXPECT_EQ(tavhpt::SkipBytes(3), 0u);
  line.PeerSends({1, 2, 3, 4, 5});
  EXPECT_EQ(tavhpt::SkipBytes(3), 3u);
  const unsigned char* ahead = nullptr;
  ASSERT_EQ(tavhpt::PeekBytes(&ahead), 2u);
  EXPECT_EQ(ahead[0], 4);
  // Asking for ten with two left skips just those two and reports 2, leaving the queue empty.
  EXPECT_EQ(tavhpt::SkipBytes(10), 2u);
  EXPECT_EQ(line.port().ReceiveQueued(), 0u);
}

}  // namespace
