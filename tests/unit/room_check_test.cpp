// The room check measures the destination's directory.
#include "host/common/room_check.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "host/common/common.h"

namespace {

class RoomCheck : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/tavzmd-room-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::uint64_t Free() const {
    struct statvfs fs {};
    EXPECT_EQ(statvfs(dir_.c_str(), &fs), 0);
    // Blocks open to unprivileged users times the fragment size; widening first keeps the product
    // from overflowing a narrower type.
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  }
  std::string dir_;
};

TEST_F(RoomCheck, SmallCountFitsInAFileOrADirectory) {
  const std::string file = dir_ + "/new.bin";  // need not exist yet
  EXPECT_EQ(tavcmn::RoomCheck(file.c_str(), 1000), 1);
  EXPECT_EQ(tavcmn::RoomCheck(dir_.c_str(), 1000), 1);
  EXPECT_EQ(tavcmn::RoomCheck((dir_ + "/").c_str(), 0), 1);
}

TEST_F(RoomCheck, CountAboveTheFreeSpaceDoesNotFit) {
  const std::string file = dir_ + "/new.bin";
  // Other processes may change the free space between this reading and the checks, so half and
  // double leave a margin; the added 1 << 40 keeps the second count above zero on a full disk.
  const std::uint64_t free = Free();
  EXPECT_TRUE(tavcmn::RoomFor(file.c_str(), free / 2));
  EXPECT_FALSE(tavcmn::RoomFor(file.c_str(), free * 2 + (1ull << 40)));
  EXPECT_FALSE(tavcmn::RoomFor(file.c_str(), UINT64_MAX));
}

TEST_F(RoomCheck, MissingDirectoryHasNoRoom) {
  const std::string file = dir_ + "/absent/new.bin";
  EXPECT_EQ(tavcmn::RoomCheck(file.c_str(), 1), 0);
  EXPECT_EQ(tavcmn::RoomCheck(nullptr, 1), 0);
}

}  // namespace
