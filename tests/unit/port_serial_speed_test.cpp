// A serial line opens at any rate from 50 to 4000000: the table's rates and
// the others alike (a pty keeps whatever rate it is given, as a driver
// that can make the rate does).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/port/link.h"
#include "host/port/serial_speed.h"

namespace {

class SerialSpeed : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    path_ = ptsname(master_);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
  }
  int master_ = -1;
  std::string path_;
};

TEST_P(SerialSpeed, TheLineRunsAtTheRateAsked) {
  host::SerialOptions options;
  options.baud = GetParam();
  std::string error;
  const auto link = host::OpenSerialLink(path_, options, &error);
  ASSERT_TRUE(link) << error;
  EXPECT_EQ(host::ReadSpeed(link->ReadFd()), GetParam());
}

// A line another program left at a rate off the table, in both
// directions, runs at the rate asked in both.
TEST_P(SerialSpeed, ALineLeftAtAnotherRateRunsAtTheRateAsked) {
  const int other = open(path_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(host::SetOtherSpeed(other, 31337), 0);
  host::SerialOptions options;
  options.baud = GetParam();
  std::string error;
  const auto link = host::OpenSerialLink(path_, options, &error);
  ASSERT_TRUE(link) << error;
  EXPECT_EQ(host::ReadSpeed(link->ReadFd()), GetParam());
  close(other);
}

// Table rates at both ends and between, and rates the table lacks: a 3D
// printer's, MIDI's, DMX's neighbours and odd ones.
INSTANTIATE_TEST_SUITE_P(Rates, SerialSpeed,
                         ::testing::Values(50u, 9600u, 115200u, 4000000u, 250000u, 31250u, 100000u,
                                           74880u, 123457u, 3999999u));

TEST(SerialSpeedRefusal, ADescriptorThatIsNoTerminalGivesTheReason) {
  const int fd = open("/dev/null", O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_NE(host::SetOtherSpeed(fd, 250000), 0);
  EXPECT_EQ(host::ReadSpeed(fd), 0u);
  close(fd);
}

}  // namespace
