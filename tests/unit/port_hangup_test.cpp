// The peer's end closing while bytes are still on their way: everything that
// was sent arrives, and then the line is reported gone.
#include <gtest/gtest.h>

#include "host/port/port.h"
#include "platform/loop.h"
#include "support/memory_port.h"

namespace {

TEST(PortHangUp, BytesInFlightArriveAndThenTheCarrierIsLost) {
  testsupport::MemoryPort line;
  line.KeepNuls();
  // More than the receive queue holds, so part waits in the line itself.
  const std::size_t total = 3 * host::kReceiveQueueLimit;
  const testsupport::Bytes data(total, 0x55);
  ASSERT_EQ(line.peer().Write(data.data(), data.size()), static_cast<ssize_t>(total));
  line.PeerHangsUp();
  std::size_t got = 0;
  unsigned char buffer[4096];
  for (int spins = 0; spins < 1000 && !line.port().CarrierLost(); ++spins) {
    win::Loop::Get().Pump();
    int n;
    while ((n = tavhpt::ReadBytes(buffer, sizeof buffer)) > 0) got += static_cast<std::size_t>(n);
  }
  EXPECT_TRUE(line.port().CarrierLost());
  EXPECT_EQ(got, total);
}

}  // namespace
