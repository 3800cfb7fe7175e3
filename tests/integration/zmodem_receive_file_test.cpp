// The incoming file: file information, the existing-file choices, the
// rename and create dialogs, and what arrives while the file is set up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

namespace fs = std::filesystem;
using zwire::Bin;
using zwire::Pos;
using zwire::Sub;
using ZrFile = ZReceiveTest;

// Offers files to the receiver and checks how it settles where each one goes: created,
// overwritten, continued, backed up, renamed, skipped or aborted. The answers to its dialogs are
// queued in ui_ before the offer, since a dialog opens while the offer is being handled. The
// answer on the line, ZRPOS, ZSKIP or ZABORT, shows the decision, and the disk, the counts in the
// result and the progress events show its effects. The 1000 bytes of kOld stand for the file
// already there, so a continued transfer asks for position 1000.
const Bytes kOld = zwire::Pattern(1000, 7);

// Adds each comparison as 0 or 1. A count of 1 after a repeated offer shows that the file was
// announced once.
int NewFileEvents(const host::RecordingProgressSink& sink) {
  int n = 0;
  for (const auto& e : sink.events) n += e.kind == host::RecordingProgressSink::Event::NewFile;
  return n;
}

// Returns null when no file was announced. The pointer leads into the sink's own events, so it is
// to be used before more of them are recorded.
const host::ProgressState* LastNewFile(const host::RecordingProgressSink& sink) {
  const host::ProgressState* last = nullptr;
  for (const auto& e : sink.events) {
    if (e.kind == host::RecordingProgressSink::Event::NewFile) last = &e.state;
  }
  return last;
}

TEST_F(ZrFile, InformationGivesNameSizeAndPath) {
  Start();
  PeerSend(Concat(
      {Bin(ZFILE), Sub(zwire::Info("DATA.TXT", "12345 14717345632 100644 0 1 12345"), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  EXPECT_STREQ(TavZmdData.szFilePath, "DATA.TXT");
  EXPECT_EQ(std::string(TavZmdData.szWorkPath), dir_ + "/DATA.TXT");
  EXPECT_EQ(TavZmdData.lFileSize, 12345);
  EXPECT_TRUE(fs::exists(PartPath("DATA.TXT")));
  EXPECT_FALSE(fs::exists(TempPath("DATA.TXT")));
  EXPECT_TRUE(ui_.Asked().empty());
  const host::ProgressState* shown = LastNewFile(progress_);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->file, "DATA.TXT");
  EXPECT_EQ(shown->done, 0);
  EXPECT_EQ(shown->size, 12345);
}

TEST_F(ZrFile, EmptyLengthFieldGivesSizeZero) {
  Start();
  PeerSend(Concat({Bin(ZFILE), Sub(zwire::Info("E.TXT", ""), 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  // A missing length does not refuse the file; it is opened and asked for from 0 like any other.
  EXPECT_EQ(TavZmdData.lFileSize, 0);
}

TEST_F(ZrFile, SecondFileOfABatchGoesIntoTheDirectoryToo) {
  Start();
  OfferAndExpect("first.bin", 3);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub({1, 2, 3}, 'h'), zwire::Hex(ZEOF, Pos(3))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  OfferAndExpect("second.bin", 2);
  // The path is built from the directory again and not from the path of the first file.
  EXPECT_EQ(std::string(TavZmdData.szWorkPath), dir_ + "/second.bin");
  EXPECT_EQ(ReadFile(TempPath("first.bin")), Bytes({1, 2, 3}));
}

TEST_F(ZrFile, DamagedInformationSendsNothingAndWaitsForTheNextHeader) {
  Start();
  Bytes sub = Sub(zwire::Info("bad.bin", "5"), 'k');
  // Turns the 'a' of bad.bin into 'A': the name would still be readable, and only the CRC tells
  // that it is damaged.
  sub[1] ^= 0x20;
  PeerSend(Concat({Bin(ZFILE), sub}));
  // Seeing ZR_ZFILE first proves that the header was taken; the return to ZR_HEADER then comes
  // from the damaged subpacket.
  ASSERT_TRUE(RunUntilState(ZR_ZFILE));
  ExpectSilence();
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
  EXPECT_FALSE(fs::exists(TempPath("bad.bin")));
  OfferAndExpect("good.bin", 5);
}

// One existing-file behaviour: the standing choice (or the user's answer)
// with or without a file of that name.
struct ChoiceCase {
  const char* label;
  int nZOption;
  bool exists;
  int answer;          // the user's button when asked (nZOption 0)
  bool skipped;        // ZSKIP instead of ZRPOS
  std::uint32_t from;  // ZRPOS position
  bool keepsOld;       // DATA.TXT still holds the old content (a resume moves it to DATA.TXT.part)
  bool backup;         // DATA.TXT.1.BAK holds the old content (made only at the file's end)
  int questions;       // dialogs asked
};

const ChoiceCase kChoices[] = {
    {"new_ask", 0, false, 0, false, 0, false, false, 0},
    {"new_overwrite", 1, false, 0, false, 0, false, false, 0},
    {"new_continue", 2, false, 0, false, 0, false, false, 0},
    {"new_backup", 3, false, 0, false, 0, false, false, 0},
    {"new_skip", 4, false, 0, false, 0, false, false, 0},
    {"overwrite", 1, true, 0, false, 0, true, false, 0},  // replaced at the ZEOF
    {"continue", 2, true, 0, false, 1000, false, false, 0},
    {"backup", 3, true, 0, false, 0, true, false, 0},  // kept as a backup at the ZEOF
    {"skip", 4, true, 0, true, 0, true, false, 0},
    {"ask_overwrite", 0, true, 1, false, 0, true, false, 1},
    {"ask_continue", 0, true, 2, false, 1000, false, false, 1},
    {"ask_cancel", 0, true, 4, true, 0, true, false, 1},
    // Ours: the answers beyond the dialog's buttons.
    {"ask_backup", 0, true, 5, false, 0, true, false, 1},
    {"ask_skip", 0, true, 6, true, 0, true, false, 1},
    {"out_of_range", 5, true, 0, true, 0, true, false, 0},
};

class ZrChoice : public ZReceiveTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ZrChoice, ActsOnTheExistingFile) {
  const ChoiceCase& c = GetParam();
  if (c.exists) WriteTempFile("DATA.TXT", kOld);
  WriteTempFile("DATA.BAK", {9, 9});  // an older backup, kept: the new one is numbered
  if (c.questions) ui_.Push(c.answer);
  Start(c.nZOption);
  PeerSend(zwire::Offer("DATA.TXT", 5000));
  if (c.from > 0) {
    // The local bytes are checked first; the sender says they are its own.
    ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZCRC, Pos(c.from))));
    AnswerCrcOf(kOld, c.from);
  }
  const Bytes answer = c.skipped ? zwire::Hex(ZSKIP) : zwire::Hex(ZRPOS, Pos(c.from));
  ASSERT_TRUE(ExpectPeerReceives(answer));
  EXPECT_EQ(static_cast<int>(ui_.Asked().size()), c.questions);
  EXPECT_EQ(ReadFile(TempPath("DATA.TXT")), c.keepsOld ? kOld : Bytes{});
  if (c.from > 0) {
    EXPECT_EQ(ReadFile(PartPath("DATA.TXT")), kOld);
  }
  EXPECT_EQ(ReadFile(TempPath("DATA.BAK")), Bytes({9, 9}));
  EXPECT_EQ(fs::exists(TempPath("DATA.TXT.1.BAK")), c.backup);
  if (!c.skipped) {
    EXPECT_EQ(TavZmdData.lDoneSize, static_cast<win::DWORD>(c.from));
  }
  const host::ProgressState* shown = LastNewFile(progress_);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->file, "DATA.TXT");
  EXPECT_EQ(shown->done, c.from);
  RunTicks(2);
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZrChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ZrFile, RenameAnswerAsksForANameAndMakesNoBackup) {
  WriteTempFile("DATA.TXT", kOld);
  ui_.Push(3);
  ui_.PushPath(TempPath("OTHER.TXT"));
  Start(0);
  PeerSend(zwire::Offer("DATA.TXT", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  ASSERT_EQ(ui_.Asked().size(), 2u);
  const win::Question& q = ui_.Asked()[1];
  EXPECT_EQ(q.kind, win::QuestionKind::SaveFile);
  EXPECT_EQ(q.initialDir, dir_);
  EXPECT_EQ(q.initialName, "DATA.TXT");
  EXPECT_EQ(q.title, "受信ファイル名の指定");
  EXPECT_EQ(q.flags, 0x802u);
  EXPECT_EQ(q.filterIndex, 1u);
  ASSERT_EQ(q.filters.size(), 2u);
  EXPECT_EQ(q.filters[0], std::make_pair(std::string("全ファイル"), std::string("*.*")));
  EXPECT_EQ(q.filters[1], std::make_pair(std::string("LHAファイル"), std::string("*.LZH")));
  EXPECT_EQ(std::string(TavZmdData.szWorkPath), TempPath("OTHER.TXT"));
  EXPECT_EQ(ReadFile(TempPath("DATA.TXT")), kOld);
  EXPECT_TRUE(fs::exists(PartPath("OTHER.TXT")));
  EXPECT_FALSE(fs::exists(TempPath("DATA.BAK")));
}

TEST_F(ZrFile, CancelledRenameSkipsTheFile) {
  WriteTempFile("DATA.TXT", kOld);
  ui_.Push(3);
  // This 0 answers the save dialog and cancels it.
  ui_.Push(0);
  Start(0);
  PeerSend(zwire::Offer("DATA.TXT", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZSKIP)));
  EXPECT_EQ(ReadFile(TempPath("DATA.TXT")), kOld);
  // The user's own decision counts as skipped; a file the disk will not let be written counts as
  // refused.
  EXPECT_EQ(TavZmdCurrentResult().filesSkipped, 1u);
}

// An immutable file can be read but neither written nor renamed, even by
// root; false where the file system has no such flag.
bool SetImmutable(const std::string& path, bool on) {
  // Reading is all that is needed to change the flags, and an immutable file can still be opened
  // that way. This is what lets the same function clear the flag again.
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // The other flags of the file are kept. If they could not be read, ok is already false and
  // nothing is set.
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
}

class ZrLockedFile : public ZReceiveTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    // The flag has to go before the fixture cleans up, because an immutable file cannot be
    // deleted, not even by root. Where the test was skipped this changes nothing.
    SetImmutable(TempPath("DATA.TXT"), false);
    ZReceiveTest::TearDown();
  }
};

TEST_P(ZrLockedFile, FileThatCannotBeWrittenOrKeptIsSkippedUntouched) {
  WriteTempFile("DATA.TXT", kOld);
  // Setting the flag needs both a file system that has it and the right to change it, so the test
  // is skipped where either is lacking.
  if (!SetImmutable(TempPath("DATA.TXT"), true)) GTEST_SKIP() << "no immutable files here";
  Start(GetParam());
  PeerSend(zwire::Offer("DATA.TXT", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZSKIP)));
  EXPECT_EQ(ReadFile(TempPath("DATA.TXT")), kOld);
  EXPECT_FALSE(fs::exists(TempPath("DATA.BAK")));
  EXPECT_EQ(TavZmdCurrentResult().filesRefused, 1u);
  // No file may be left open after a refusal.
  EXPECT_EQ(TavZmdData.hFile, 0);
}

// 1 overwrite and 2 continue cannot open it, 3 cannot move it aside.
INSTANTIATE_TEST_SUITE_P(Options, ZrLockedFile, ::testing::Values(1, 2, 3));

// A backup name taken by something that is no file is passed over.
TEST_F(ZrFile, BackupNameThatIsADirectoryIsPassedOver) {
  WriteTempFile("DATA.TXT", kOld);
  fs::create_directory(TempPath("DATA.BAK"));
  WriteTempFile("DATA.BAK/inside", {1});
  Start(3);
  OfferAndExpect("DATA.TXT", 2);
  EXPECT_EQ(ReadFile(TempPath("DATA.TXT")), kOld);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub({7, 8}, 'h'), zwire::Hex(ZEOF, Pos(2))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(ReadFile(TempPath("DATA.TXT")), Bytes({7, 8}));
  EXPECT_EQ(ReadFile(TempPath("DATA.TXT.1.BAK")), kOld);
  EXPECT_EQ(ReadFile(TempPath("DATA.BAK/inside")), Bytes({1}));
}

// Every name the file system holds (255 bytes) is received under itself,
// new or replacing an old file; a backup or partial name derived from it
// that would be longer is shortened, never the file's own name.
struct LongNameCase {
  const char* name;
  std::size_t length;
  int option;           // 0: a new file; else how the existing one is met
  const char* derived;  // the old file's backup name, from the name's first length - 4 bytes
};

const LongNameCase kLongNames[] = {
    {"new_240", 240, 0, nullptr},
    {"new_255", 255, 0, nullptr},
    {"overwrite_255", 255, ZOPT_OVERWRITE, nullptr},
    {"backup_251", 251, ZOPT_BACKUP, ".BAK"},
    {"backup_255", 255, ZOPT_BACKUP, ".BAK"},
};

class ZrLongName : public ZReceiveTest, public ::testing::WithParamInterface<LongNameCase> {};

TEST_P(ZrLongName, IsReceivedUnderItsOwnName) {
  const LongNameCase& c = GetParam();
  std::string name;
  for (std::size_t i = 0; i < c.length; ++i) name += static_cast<char>('a' + i % 26);
  if (c.option != 0) WriteTempFile(name, kOld);
  Start(c.option);
  const Bytes data = zwire::Pattern(10);
  OfferAndExpect(name, 10);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub(data, 'h'), zwire::Hex(ZEOF, Pos(10))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(ReadFile(TempPath(name)), data);
  EXPECT_EQ(TavZmdCurrentResult().filesDone, 1u);
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    ++files;
    EXPECT_LE(e.path().filename().string().size(), 255u);
  }
  if (c.derived != nullptr) {
    const std::string backup = name.substr(0, std::min<std::size_t>(c.length, 251)) + c.derived;
    EXPECT_EQ(ReadFile(TempPath(backup)), kOld);
    EXPECT_EQ(files, 2u);
  } else {
    EXPECT_EQ(files, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ZrLongName, ::testing::ValuesIn(kLongNames),
                         [](const auto& info) { return std::string(info.param.name); });

// A dangling link: the name does not exist, yet it cannot be created.
TEST_F(ZrFile, FileThatCannotBeCreatedIsOfferedToTheSaveDialog) {
  ASSERT_EQ(symlink("/nonexistent-dir/x", TempPath("DATA.TXT").c_str()), 0);
  ui_.PushPath(TempPath("CHOSEN.TXT"));
  Start(0);
  PeerSend(zwire::Offer("DATA.TXT", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  EXPECT_EQ(ui_.Asked().size(), 1u);
  EXPECT_TRUE(fs::exists(PartPath("CHOSEN.TXT")));
}

// A name that cannot be created, and a save dialog that gives no other,
// pass over that file with its reason: the batch goes on.
TEST_F(ZrFile, AFileThatCannotBeCreatedIsSkippedAndTheBatchGoesOn) {
  ASSERT_EQ(symlink("/nonexistent-dir/x", TempPath("DATA.TXT").c_str()), 0);
  Start(0);
  PeerSend(zwire::Offer("DATA.TXT", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZSKIP)));
  EXPECT_EQ(ui_.Asked().size(), 1u);
  PeerSend(zwire::Offer("NEXT.TXT", 10));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  EXPECT_TRUE(fs::exists(PartPath("NEXT.TXT")));
  win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
  ASSERT_TRUE(RunUntilTransferEnds(5s));
  char name[64] = "";
  EXPECT_EQ(TavZmdGetUntaken(0, name, sizeof name), TAVZMD_REASON_NOT_WRITABLE);
  EXPECT_STREQ(name, "DATA.TXT");
  EXPECT_EQ(TavZmdGetUntaken(1, name, sizeof name), -1);
}

TEST_F(ZrFile, FailedFreeSpaceCheckAbortsTheFileAtTheNextNotification) {
  // A receive directory that is not there has no room for anything.
  const std::string missing = TempPath("missing");
  // Started by hand because this receive needs a directory other than dir_. Choice 1 also rules
  // out a question about an existing file.
  ASSERT_EQ(TavZmdZMODEM_R(caller_, missing.c_str(), 1, 0), 1);
  ASSERT_TRUE(ExpectPeerReceives(zwire::kFirstZrinit));
  const std::uint64_t before = BytesOut();
  PeerSend(zwire::Offer("DATA.TXT", 10));
  ASSERT_TRUE(RunUntilState(ZR_ZABORT));
  // Nothing has been sent when the state changes; the ZABORT goes out with the next notification.
  EXPECT_EQ(BytesOut(), before);
  EXPECT_TRUE(ExpectPeerReceives(zwire::Hex(ZABORT)));
  EXPECT_EQ(TavZmdData.hFile, 0);
  // The receiver does not create a missing directory.
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(ui_.Asked().empty());
}

TEST_F(ZrFile, NotificationsDuringADialogChangeNothing) {
  WriteTempFile("DATA.TXT", kOld);
  // Three seconds pass before the answer: some 300 ticks, each one a
  // notification to the receiver, with the sender's repeat and a ZFIN
  // waiting in the queue all the while.
  ui_.Push(2, std::chrono::milliseconds(3000));
  Start(0);
  const win::Nanos asked = Now();
  PeerSend(
      Concat({zwire::Offer("DATA.TXT", 2000), zwire::Offer("DATA.TXT", 2000), zwire::Hex(ZFIN)}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZCRC, Pos(1000))));
  EXPECT_GE(Now() - asked, 3s);
  AnswerCrcOf(kOld, 1000);
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(1000))));
  ExpectSilence();
  EXPECT_EQ(ui_.Asked().size(), 1u);
  EXPECT_EQ(TavZmdData.nStateSwitch, ZR_HEADER);
  EXPECT_NE(TavZmdData.hWnd, nullptr);
}

TEST_F(ZrFile, InputBehindTheInformationIsDroppedBeforeZrpos) {
  Start();
  // The ZFIN would end the session if it were read after the file was opened.
  PeerSend(Concat({zwire::Offer("a.bin", 3), zwire::Hex(ZFIN), zwire::Text("noise")}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(0))));
  // What was sent before the ZRPOS cannot belong to the position it asks for, so the queue is
  // empty by the time it goes out.
  EXPECT_EQ(port_->ReceiveQueued(), 0u);
  ExpectSilence();
  EXPECT_NE(TavZmdData.hWnd, nullptr);
}

TEST_F(ZrFile, RepeatedOfferIsAnsweredWithTheSameZrpos) {
  WriteTempFile("DATA.TXT", kOld);
  ui_.Push(2);
  Start(0);
  OfferAndExpect("DATA.TXT", 1002, 1000);
  // The offer again, as a sender does whose ZRPOS crossed its repeat: the
  // bytes were checked already.
  PeerSend(zwire::Offer("DATA.TXT", 1002));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, Pos(1000))));
  EXPECT_EQ(ui_.Asked().size(), 1u);
  EXPECT_EQ(NewFileEvents(progress_), 1);
  PeerSend(Concat({Bin(ZDATA, Pos(1000)), Sub({5, 6}, 'h'), zwire::Hex(ZEOF, Pos(1002))}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
  EXPECT_EQ(ReadFile(TempPath("DATA.TXT")), Concat({kOld, {5, 6}}));
}

TEST_F(ZrFile, OfferOfAFileAlreadyWrittenToIsTakenAsNew) {
  Start(1);
  OfferAndExpect("a.bin", 4);
  PeerSend(Concat({Bin(ZDATA, Pos(0)), Sub({1, 2}, 'k')}));
  ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZACK, Pos(2))));
  // The sender starts over: the half-written file is closed and overwritten
  // once the new one is complete.
  OfferAndExpect("a.bin", 4);
  EXPECT_EQ(ReadFile(PartPath("a.bin")), Bytes({1, 2}));
  EXPECT_FALSE(fs::exists(TempPath("a.bin")));
  EXPECT_EQ(win::OpenFileCount(), 1);
}

}  // namespace
}  // namespace itest
