// Dropping what waits unsent: the queued bytes go (on a terminal device
// also what its driver holds), what the line already took still arrives,
// and what is sent afterwards leaves at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "host/port/port.h"
#include "platform/loop.h"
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

// Nobody reads the pty: its output queue fills, and the drop empties it too.
TEST(PortDropUnsent, OnATerminalDeviceDropsWhatItsDriverHolds) {
  win::Loop::Get().Reset();
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string error;
  auto link = host::OpenSerialLink(ptsname(master), host::SerialOptions{}, &error);
  ASSERT_TRUE(link) << error;
  {
    host::Port port(std::move(link));
    host::Port::SetCurrent(&port);
    const testsupport::Bytes lots(64 * 1024, 0x55);
    tavhpt::SendBytes(lots.data(), static_cast<tavhpt::DWORD>(lots.size()));
    const std::uint64_t taken = port.BytesOut();
    ASSERT_GT(taken, 0u);
    tavhpt::DropUnsent();
    const unsigned char end[2] = {0x18, 0x08};
    tavhpt::SendBytes(end, 2);
    std::uint64_t got = 0;
    unsigned char last = 0;
    for (int i = 0; i < 2000 && last != 0x08; ++i) {
      win::Loop::Get().Pump();
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 1) <= 0) continue;
      unsigned char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) continue;
      got += static_cast<std::uint64_t>(n);
      last = buffer[n - 1];
    }
    EXPECT_EQ(last, 0x08);
    EXPECT_LT(got, taken + 2);  // some of what the driver held never came
    host::Port::SetCurrent(nullptr);
  }
  close(master);
  win::Loop::Get().Reset();
}

}  // namespace
