// The user's "rename" answer: the new name follows the rules of any
// received name (its last component, in the receive directory), and an
// existing file is never taken for it: the dialog comes again.
#include <gtest/gtest.h>

#include <filesystem>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

namespace fs = std::filesystem;
using zwire::Pos;
using ZrRename = ZReceiveTest;

const Bytes kOld = zwire::Pattern(30, 7);

TEST_F(ZrRename, NewNameGoesIntoTheReceiveDirectory) {
  WriteTempFile("DATA.TXT", kOld);
  const std::string elsewhere = dir_ + ".elsewhere";
  fs::create_directory(elsewhere);
  ui_.Push(3);
  ui_.PushPath(elsewhere + "/OTHER.TXT");
  Start(ZOPT_ASK);
  PeerSend(zwire::Offer("DATA.TXT", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  EXPECT_TRUE(fs::exists(PartPath("OTHER.TXT")));
  EXPECT_FALSE(fs::exists(elsewhere + "/OTHER.TXT"));
  EXPECT_EQ(std::string(TavZmdData.szWorkPath), TempPath("OTHER.TXT"));
  EXPECT_EQ(ReadFile(TempPath("DATA.TXT")), kOld);
  fs::remove_all(elsewhere);
}

TEST_F(ZrRename, ExistingNameIsNotTakenTheDialogComesAgain) {
  WriteTempFile("DATA.TXT", kOld);
  WriteTempFile("TAKEN.TXT", kOld);
  ui_.Push(3);
  ui_.PushPath(TempPath("TAKEN.TXT"));
  ui_.PushPath(TempPath("FREE.TXT"));
  Start(ZOPT_ASK);
  PeerSend(zwire::Offer("DATA.TXT", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  EXPECT_EQ(ui_.Asked().size(), 3u);
  EXPECT_EQ(ReadFile(TempPath("TAKEN.TXT")), kOld);
  EXPECT_TRUE(fs::exists(PartPath("FREE.TXT")));
}

}  // namespace
}  // namespace itest
