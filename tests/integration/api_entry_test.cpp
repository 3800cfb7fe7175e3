// The XMODEM entry points: refusal while a transfer runs, the file dialogs,
// the hand-over of an already open file, and the texts of each mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "api/entry_points.h"
#include "framework/alloc_faults.h"
#include "resources/resources.h"
#include "session/incoming_file.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"

namespace itest {
namespace {

using EntryTest = TransferFixture;

// Every exported entry point, each called with the caller window and the
// temp directory.
struct AnyEntry {
  const char* name;
  std::function<int(win::HWND, const char*)> start;
};

// The lambdas pin the trailing option arguments to 0, so entry points taking two, three or four
// arguments can be run through one loop with one signature.
const AnyEntry kAllEntries[] = {
    {"ZMODEM_R", [](win::HWND w, const char* d) { return TavZmdZMODEM_R(w, d, 0, 0); }},
    {"ZMODEM_S", [](win::HWND w, const char* d) { return TavZmdZMODEM_S(w, d); }},
    {"XR_SUM", [](win::HWND w, const char* d) { return TavZmdXR_SUM(w, d, 0); }},
    {"XR_CRC", [](win::HWND w, const char* d) { return TavZmdXR_CRC(w, d, 0); }},
    {"XR_1K", [](win::HWND w, const char* d) { return TavZmdXR_1K(w, d, 0); }},
    {"XS_SUM", [](win::HWND w, const char* d) { return TavZmdXS_SUM(w, d, 0); }},
    {"XS_CRC", [](win::HWND w, const char* d) { return TavZmdXS_CRC(w, d, 0); }},
    {"XS_1K", [](win::HWND w, const char* d) { return TavZmdXS_1K(w, d, 0); }},
};

// Three things are compared around each refused start: the bytes of the shared record, the number
// of dialogs asked, and what reached the peer.
TEST_F(EntryTest, SecondStartIsRefusedByEveryEntryPointAndLeavesTheTransferAlone) {
  ASSERT_EQ(StartXmodem(kXmodemEntries[1]), 1);
  // Takes the running receive's own start byte off the line first, so that anything the peer sees
  // later must come from a refused start.
  ASSERT_TRUE(ExpectPeerReceives({'C'}));
  TAVZMD_DATA before;
  std::memcpy(&before, &TavZmdData, sizeof before);
  // Starting the receive already asked for a file, so the check below is against this count and
  // not against zero.
  const std::size_t asked = ui_.Asked().size();
  for (const AnyEntry& e : kAllEntries) {
    SCOPED_TRACE(e.name);
    // A usable answer is queued for every entry point, so one that did open its dialog would get a
    // path and go on, and the checks would show it.
    ui_.PushPath(TempPath("other.bin"));
    EXPECT_EQ(e.start(caller_, dir_.c_str()), 0);
    EXPECT_EQ(std::memcmp(&before, &TavZmdData, sizeof before), 0) << "the record changed";
  }
  EXPECT_EQ(ui_.Asked().size(), asked) << "a refused start asked the user";
  RunTicks(3);
  EXPECT_TRUE(PeerReceived().empty()) << "a refused start sent " << Hex(PeerReceived());
  // The running receive goes on: a good block is still accepted.
  PeerSend(XmodemBlock(1, Bytes(128, 'a'), true));
  EXPECT_TRUE(ExpectPeerReceives({ACK}));
}

TEST_F(EntryTest, ReceiveStartsWithItsOneStartByteAndCreatesTheChosenFile) {
  // Entries 0 to 2 of the table are the receives (checksum, CRC, 1K); 3 to 5 are the sends in the
  // same order.
  for (int i = 0; i < 3; ++i) {
    const XmodemEntry& e = kXmodemEntries[i];
    SCOPED_TRACE(e.name);
    ASSERT_EQ(StartXmodem(e, "in.bin"), 1);
    EXPECT_EQ(TavZmdData.nPrtMode, e.mode);
    EXPECT_STREQ(TavZmdData.szFilePath, TempPath("in.bin").c_str());
    EXPECT_GT(TavZmdData.hFile, 0);
    EXPECT_TRUE(ExpectPeerReceives({e.startByte}));
    RunTicks(20);
    EXPECT_TRUE(PeerReceived().empty()) << "the start byte was repeated";
    // Only one transfer can run at a time, so each round must close its window and run to the end
    // before the next start is accepted.
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
    ASSERT_TRUE(RunUntilTransferEnds());
    EXPECT_TRUE(ReadFile(TempPath("in.bin")).empty());
  }
}

TEST_F(EntryTest, ReceiveKeepsItsOptionAndAsksWithTheSaveDialog) {
  ui_.PushPath(TempPath("in.bin"));
  ASSERT_EQ(TavZmdXR_CRC(caller_, dir_.c_str(), 2), 1);
  EXPECT_EQ(TavZmdData.nXOption, 2);
  ASSERT_EQ(ui_.Asked().size(), 1u);
  const win::Question& q = ui_.Asked()[0];
  EXPECT_EQ(q.kind, win::QuestionKind::SaveFile);
  EXPECT_EQ(q.owner, caller_);
  EXPECT_EQ(q.title, "受信ファイル名の指定");
  // The overwrite question belongs to the save dialog itself, through OFN_OVERWRITEPROMPT; the
  // option passed to the entry point is only kept in the record.
  EXPECT_EQ(q.flags, win::OFN_PATHMUSTEXIST | win::OFN_OVERWRITEPROMPT);
  EXPECT_EQ(q.initialDir, dir_);
  EXPECT_EQ(q.initialName, "");
  EXPECT_EQ(q.maxPath, 256u);
  // Filter indexes count from 1, so this preselects the first pair, all files.
  EXPECT_EQ(q.filterIndex, 1u);
  const std::vector<std::pair<std::string, std::string>> filters = {{"全ファイル", "*.*"},
                                                                    {"LHAファイル", "*.LZH"}};
  EXPECT_EQ(q.filters, filters);
}

TEST_F(EntryTest, SendAsksWithTheOpenDialogAndMeasuresTheFile) {
  for (int i = 3; i < 6; ++i) {
    const XmodemEntry& e = kXmodemEntries[i];
    SCOPED_TRACE(e.name);
    // Forgets the dialogs of the round before, so that the count of 1 and index 0 below refer to
    // this start.
    ui_.Clear();
    ASSERT_EQ(StartXmodem(e, "out.bin", Bytes(1000, 1)), 1);
    EXPECT_EQ(TavZmdData.nPrtMode, e.mode);
    EXPECT_EQ(TavZmdData.lFileSize, 1000);
    ASSERT_EQ(ui_.Asked().size(), 1u);
    const win::Question& q = ui_.Asked()[0];
    EXPECT_EQ(q.kind, win::QuestionKind::OpenFile);
    EXPECT_EQ(q.flags, win::OFN_PATHMUSTEXIST | win::OFN_FILEMUSTEXIST);
    EXPECT_EQ(q.title, "");
    // In XMODEM the receiver speaks first, so a sender that has heard no start byte must stay
    // silent however many ticks pass.
    RunTicks(20);
    EXPECT_TRUE(PeerReceived().empty()) << "a send spoke before the receiver";
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
    ASSERT_TRUE(RunUntilTransferEnds());
  }
}

TEST_F(EntryTest, CancelledDialogStartsNothingAndKeepsTheFileHandle) {
  for (const XmodemEntry& e : kXmodemEntries) {
    SCOPED_TRACE(e.name);
    ui_.Push(0);
    EXPECT_EQ(e.start(caller_, dir_.c_str(), 0), 0);
    EXPECT_EQ(TavZmdData.hWnd, nullptr);
    EXPECT_EQ(TavZmdData.hFile, 0);
    // A cancelled receive leaves its own mode in the record, while a cancelled send leaves 0. The
    // sends follow the receives here, so the 0 also shows that a send wipes the mode the last
    // receive left.
    EXPECT_EQ(TavZmdData.nPrtMode,
              e.mode == PRT_XMODEM_SUM_S || e.mode == PRT_XMODEM_CRC_S || e.mode == PRT_XMODEM_1K_S
                  ? 0
                  : e.mode);
  }
  RunTicks(3);
  EXPECT_TRUE(PeerReceived().empty());
  EXPECT_EQ(FinalNotifications(), 0);
}

TEST_F(EntryTest, FileThatCannotBeOpenedLeavesMinusOne) {
  for (const XmodemEntry& e : kXmodemEntries) {
    SCOPED_TRACE(e.name);
    // The parent directories do not exist, so opening fails both for a send, which needs the file,
    // and for a receive, which would create it.
    ui_.PushPath(dir_ + "/missing/dir/file.bin");
    EXPECT_EQ(e.start(caller_, dir_.c_str(), 0), 0);
    EXPECT_EQ(TavZmdData.hWnd, nullptr);
    // HFILE_ERROR tells a failed open from a cancelled dialog, which leaves 0 in the same field.
    EXPECT_EQ(TavZmdData.hFile, win::HFILE_ERROR);
  }
}

TEST_F(EntryTest, SendOfAFileWhoseLengthCannotBeToldIsRefused) {
  // 4 GiB: one byte past what the record's 32-bit count can hold (sparse, so cheap).
  const std::string big = TempPath("big.bin");
  // The low 32 bits of this length are all zero, so a length cut to 32 bits would pass for that of
  // an empty file.
  ASSERT_EQ(truncate(WriteTempFile("big.bin", {}).c_str(), 0x100000000LL), 0);
  for (int i = 3; i < 6; ++i) {
    const XmodemEntry& e = kXmodemEntries[i];
    SCOPED_TRACE(e.name);
    ui_.PushPath(big);
    EXPECT_EQ(e.start(caller_, dir_.c_str(), 0), 0);
    EXPECT_EQ(TavZmdData.hWnd, nullptr);
    EXPECT_EQ(TavZmdData.hFile, 0);
    // The file was opened to be measured, so a zero handle in the record is not enough: the count
    // proves it was closed and not just forgotten.
    EXPECT_EQ(win::OpenFileCount(), 0);
  }
  EXPECT_EQ(FinalNotifications(), 0);
}

TEST_F(EntryTest, ChecksumAndCrcSendTakeAnOpenFileOverWithoutAsking) {
  const Bytes contents(200, 0x42);
  const std::string path = WriteTempFile("open.bin", contents);
  struct Case {
    int (*start)(win::HWND, const char*, int);
    int mode;
  };
  for (const Case& c :
       {Case{TavZmdXS_SUM, PRT_XMODEM_SUM_S}, Case{TavZmdXS_CRC, PRT_XMODEM_CRC_S}}) {
    // Starts each round from an empty record, then fills in what a take-over relies on: the path
    // and an open handle above 0.
    std::memset(&TavZmdData, 0, sizeof TavZmdData);
    std::strcpy(TavZmdData.szFilePath, path.c_str());
    win::OFSTRUCT of{};
    TavZmdData.hFile = win::OpenFile(path.c_str(), &of, win::OF_READ);
    ASSERT_GT(TavZmdData.hFile, 0);
    win::_llseek(TavZmdData.hFile, 77, win::FILE_BEGIN);  // sent from its start all the same
    TavZmdData.nXOption = 5;                              // the record is not cleared
    // No owner window and no directory are given, since both serve the dialog that a take-over
    // skips.
    ASSERT_EQ(c.start(nullptr, "", 0), 1);
    EXPECT_TRUE(ui_.Asked().empty());
    EXPECT_EQ(TavZmdData.nPrtMode, c.mode);
    // The whole file is measured, whatever the handle's position: 200, not the 123 bytes left
    // after offset 77.
    EXPECT_EQ(TavZmdData.lFileSize, 200);
    EXPECT_EQ(TavZmdData.nXOption, 5);
    EXPECT_STREQ(TavZmdData.szFilePath, path.c_str());
    // The receiver's first byte picks the check: NAK asks for the one-byte checksum, 0x43 ('C')
    // for the CRC.
    const unsigned char start = c.mode == PRT_XMODEM_SUM_S ? NAK : 0x43;
    PeerSend({start});
    // Block 1 must carry bytes 0 to 127, which holds only if the handle was moved back from offset
    // 77. The contents are uniform, so the full 128-byte length and the block number are what is
    // compared here along with the value.
    ASSERT_TRUE(ExpectPeerReceives(XmodemBlock(1, Bytes(contents.begin(), contents.begin() + 128),
                                               c.mode != PRT_XMODEM_SUM_S)));
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
    ASSERT_TRUE(RunUntilTransferEnds());
  }
}

TEST_F(EntryTest, OneKSendNeverTakesAFileOver) {
  const std::string held = WriteTempFile("held.bin", Bytes(50, 1));
  win::OFSTRUCT of{};
  const win::HFILE old = win::OpenFile(held.c_str(), &of, win::OF_READ);
  ASSERT_GT(old, 0);
  // Sets up the same state that makes the checksum and CRC sends take a file over; the 5 below is
  // a marker that survives only if the record is not cleared.
  TavZmdData.hFile = old;
  TavZmdData.nXOption = 5;
  ui_.PushPath(WriteTempFile("chosen.bin", Bytes(2000, 2)));
  ASSERT_EQ(TavZmdXS_1K(caller_, dir_.c_str(), 0), 1);
  ASSERT_EQ(ui_.Asked().size(), 1u);
  EXPECT_EQ(ui_.Asked()[0].kind, win::QuestionKind::OpenFile);
  EXPECT_EQ(TavZmdData.nXOption, 0) << "the record was not cleared";
  EXPECT_EQ(TavZmdData.lFileSize, 2000);
  // The old handle is still open, so its number cannot have been reused and a different value
  // means a newly opened file.
  EXPECT_NE(TavZmdData.hFile, old);
  win::_lclose(old);  // the caller's handle: the record forgot it
  win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
  ASSERT_TRUE(RunUntilTransferEnds());
}

struct TextCase {
  int mode;
  const char* status;
  const char* protocol;
};

// "keep" marks a field the mode must leave untouched: the YMODEM modes set only the protocol text,
// and 0 and PRT_DUMMY set neither.
const TextCase kTexts[] = {
    {PRT_ZMODEM_R, "ダウンロード中", "ZMODEM"},
    {PRT_ZMODEM_S, "アップロード中", "ZMODEM"},
    {PRT_XMODEM_SUM_R, "ダウンロード中", "XMODEM(128Byte SUM)"},
    {PRT_XMODEM_SUM_S, "アップロード中", "XMODEM(128Byte SUM)"},
    {PRT_XMODEM_CRC_R, "ダウンロード中", "XMODEM(128Byte CRC)"},
    {PRT_XMODEM_CRC_S, "アップロード中", "XMODEM(128Byte CRC)"},
    {PRT_XMODEM_1K_R, "ダウンロード中", "XMODEM(1024Byte CRC)"},
    {PRT_XMODEM_1K_S, "アップロード中", "XMODEM(1024Byte CRC)"},
    {PRT_YMODEM, "keep", "YMODEM"},
    {PRT_YMODEM_G, "keep", "YMODEM-G"},
    {0, "keep", "keep"},
    {PRT_DUMMY, "keep", "keep"},
};

TEST_F(EntryTest, DisplayTextsFollowTheMode) {
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.mode);
    std::memset(&TavZmdData, 0, sizeof TavZmdData);
    // Filled beforehand, so that a text left alone can be told from one written as empty.
    std::strcpy(TavZmdData.szStatus, "keep");
    std::strcpy(TavZmdData.szProtocol, "keep");
    TavZmdData.nPrtMode = c.mode;
    TavZmdSetDispText();
    EXPECT_STREQ(TavZmdData.szStatus, c.status);
    EXPECT_STREQ(TavZmdData.szProtocol, c.protocol);
    // Expected on every row, even for modes that have no texts of their own.
    EXPECT_EQ(TavZmdData.nCancelMsg, 0x401u);
  }
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
}

TEST_F(EntryTest, NoScratchMemoryMeansNoDialogAndNoTexts) {
  // From here the first allocation already fails; -1 further down turns the failures off again,
  // before the checks.
  KupDpmFailAllocationsAfter(0);
  ui_.PushPath(TempPath("in.bin"));
  IncomingFile incoming;
  EXPECT_EQ(TavZmdSelectRecvFile(caller_, dir_.c_str(), &incoming), 0);
  ui_.PushPath(WriteTempFile("out.bin", Bytes(10, 1)));
  EXPECT_EQ(TavZmdSelectSendFile(caller_, dir_.c_str()), 0);
  std::strcpy(TavZmdData.szProtocol, "keep");
  // A mode that normally sets both texts, so an unchanged "keep" can only come from the failed
  // allocation.
  TavZmdData.nPrtMode = PRT_XMODEM_CRC_R;
  TavZmdSetDispText();
  KupDpmFailAllocationsAfter(-1);
  EXPECT_TRUE(ui_.Asked().empty());
  EXPECT_EQ(TavZmdData.hFile, 0);
  EXPECT_STREQ(TavZmdData.szProtocol, "keep");
  // The cancel message stays unset too, although it is otherwise set for every mode in the table:
  // without memory the function changes nothing checked here.
  EXPECT_EQ(TavZmdData.nCancelMsg, 0u);
  std::memset(&TavZmdData, 0, sizeof TavZmdData);
}

TEST_F(EntryTest, ProgressDisplayOpensWithTheRecordsTexts) {
  // Entry 5 is the 1K send, which gives the upload caption and the 1024-byte protocol text
  // expected below.
  ASSERT_EQ(StartXmodem(kXmodemEntries[5], "up.bin", Bytes(4096, 9)), 1);
  ASSERT_FALSE(progress_.events.empty());
  const host::ProgressState& s = progress_.events[0].state;
  EXPECT_EQ(progress_.events[0].kind, host::RecordingProgressSink::Event::Open);
  EXPECT_EQ(s.caption, "アップロード中");
  EXPECT_EQ(s.protocol, "XMODEM(1024Byte CRC)");
  EXPECT_EQ(s.file, TempPath("up.bin"));
  EXPECT_EQ(s.size, 4096);
  // The display opens before any block is acknowledged, so the size is known while the progress is
  // still 0.
  EXPECT_EQ(s.done, 0);
}

TEST_F(EntryTest, SendCodeSendsTheLowByte) {
  // Of 0x1243 only 0x43 goes out; the high byte 0x12 is dropped. The tick below gives the byte
  // time to reach the peer.
  EXPECT_NE(TavZmdSendCode(0x1243), 0);
  RunTicks(1);
  EXPECT_EQ(TakePeerReceived(), Bytes{0x43});
}

TEST_F(EntryTest, ProcessDetachDoesNothing) {
  EXPECT_EQ(WEP(0), 1);
  // Loading a string after the detach call shows that the module and its resources remain usable.
  EXPECT_NE(TavZmdModule(), nullptr);
  char text[64];
  EXPECT_GT(win::LoadStringA(TavZmdModule(), IDS_PROTO_ZMODEM, text, sizeof text), 0);
  EXPECT_STREQ(text, "ZMODEM");
}

}  // namespace
}  // namespace itest
