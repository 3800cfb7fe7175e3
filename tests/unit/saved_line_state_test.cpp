// The table of saved line states: the oldest save of an open file is the one
// left behind, an entry is put back once whoever does it, and an owner's
// restore touches nothing but its own entry.
#include "platform/saved_line_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/win.h"

namespace {

bool NonBlocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

// Saves the flags as an owner does and makes the descriptor non-blocking.
int SaveAndChange(int fd) {
  int flags = 0;
  const int entry = win::SaveLineFlags(fd, &flags);
  EXPECT_GE(entry, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return entry;
}

class SavedLineState : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, a_), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, b_), 0);
  }
  void TearDown() override {
    for (const int fd : {a_[0], a_[1], b_[0], b_[1]}) close(fd);
  }
  int a_[2] = {-1, -1};
  int b_[2] = {-1, -1};
};

// stdin and stdout on one socket: the second save sees the file already
// non-blocking, so restoring in the order of saving would leave it so.
TEST_F(SavedLineState, TwoSavesOfOneOpenFileLeaveItAsTheFirstFoundIt) {
  const int second = dup(a_[0]);
  ASSERT_GE(second, 0);
  const int first = SaveAndChange(a_[0]);
  const int next = SaveAndChange(second);
  win::RestoreSavedLineStates();
  EXPECT_FALSE(NonBlocking(a_[0]));
  EXPECT_FALSE(NonBlocking(second));
  win::RestoreLineState(next);
  win::RestoreLineState(first);
  close(second);
}

TEST_F(SavedLineState, ARestoreByAllIsNotRepeatedByTheOwnerNorByAll) {
  const int entry = SaveAndChange(a_[0]);
  win::RestoreSavedLineStates();
  EXPECT_FALSE(NonBlocking(a_[0]));
  fcntl(a_[0], F_SETFL, fcntl(a_[0], F_GETFL) | O_NONBLOCK);
  win::RestoreSavedLineStates();
  EXPECT_TRUE(NonBlocking(a_[0]));
  win::RestoreLineState(entry);
  EXPECT_TRUE(NonBlocking(a_[0]));
}

TEST_F(SavedLineState, AnOwnersRestoreIsNotRepeatedByAll) {
  const int entry = SaveAndChange(a_[0]);
  win::RestoreLineState(entry);
  EXPECT_FALSE(NonBlocking(a_[0]));
  fcntl(a_[0], F_SETFL, fcntl(a_[0], F_GETFL) | O_NONBLOCK);
  win::RestoreSavedLineStates();
  EXPECT_TRUE(NonBlocking(a_[0]));
}

TEST_F(SavedLineState, AnOwnersRestoreLeavesTheOthersSaved) {
  const int first = SaveAndChange(a_[0]);
  const int second = SaveAndChange(b_[0]);
  win::RestoreLineState(first);
  EXPECT_FALSE(NonBlocking(a_[0]));
  EXPECT_TRUE(NonBlocking(b_[0]));
  win::RestoreSavedLineStates();
  EXPECT_FALSE(NonBlocking(b_[0]));
  win::RestoreLineState(second);
}

// Tests open and close many links, and a closed one's descriptor number is
// soon someone else's: a freed entry must leave it alone and make room.
TEST_F(SavedLineState, AFreedEntryForgetsItsDescriptorAndMakesRoom) {
  for (int i = 0; i < 1000; ++i) win::RestoreLineState(SaveAndChange(a_[0]));
  const int number = b_[0];
  win::RestoreLineState(SaveAndChange(b_[0]));
  close(b_[0]);
  close(b_[1]);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, b_), 0);
  ASSERT_EQ(b_[0], number);
  win::RestoreSavedLineStates();
  EXPECT_TRUE(NonBlocking(b_[0]));
}

TEST_F(SavedLineState, AFullTableRefusesTheSave) {
  std::vector<int> entries;
  int flags = 0;
  int entry = 0;
  while (entries.size() < 1000 && (entry = win::SaveLineFlags(a_[0], &flags)) >= 0) {
    entries.push_back(entry);
  }
  EXPECT_EQ(entry, -1);
  EXPECT_EQ(errno, ENOBUFS);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) win::RestoreLineState(*it);
  EXPECT_GE(entry = win::SaveLineFlags(a_[0], &flags), 0);
  win::RestoreLineState(entry);
}

TEST(SavedLineMode, TheTerminalGetsItsModeBack) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  termios mode{};
  const int entry = win::SaveLineMode(slave, &mode);
  ASSERT_GE(entry, 0);
  EXPECT_EQ(mode.c_lflag, before.c_lflag);
  cfmakeraw(&mode);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
  win::RestoreSavedLineStates();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  for (int i = 0; i < NCCS; ++i) EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << i;
  win::RestoreLineState(entry);
  close(slave);
  close(master);
}

// The fatal exit runs no destructor; a child's exit shows what it leaves on
// the open file it shares with its parent.
TEST_F(SavedLineState, TheFatalExitPutsTheLineBack) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SaveAndChange(a_[0]);
    win::FatalExit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  EXPECT_FALSE(NonBlocking(a_[0]));
}

}  // namespace
