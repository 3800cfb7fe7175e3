// YMODEM send, with YMODEM-g streaming (PRT_YMODEM and PRT_YMODEM_G).
//
// Theory of operation: nothing goes out until the receiver asks. Its "C"
// (or "G", which turns the transfer into YMODEM-g) draws block 0 of the
// file: the name without its directory, NUL, the size in decimal and the
// modification time in octal. Once block 0 is acknowledged the receiver's
// next "C" starts the data: 1K blocks while more than seven 128-byte
// blocks' worth is left, then 128-byte blocks, each waiting for its ACK
// (NAK sends it again). Under "G" the blocks stream without waiting, paced
// by the port's send queue, and only a cancel is listened for. After the
// data an EOT, repeated on NAK or silence, until its ACK ends the file;
// the receiver's next "C" draws the next file's block 0, or an empty
// block 0 that ends the batch. Start bytes that repeat while a block is
// unanswered ask for it again only once the receiver's own time-out can
// have passed, so that an answer is always taken for the block it answers.
// Two CANs in a row are the receiver's cancel; ours goes out at once and
// again at the receiver's next answer. Files after the first that
// cannot be opened are counted refused and passed over.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/port/port.h"
#include "host/progress/progress.h"
#include "session/services.h"
#include "session/tree_names.h"
#include "xmodem/checksum.h"
#include "xmodem/xmodem.h"
#include "xmodem/ymodem.h"

namespace {

enum : int {
  YS_WAIT_HEADER_ASK = 0,  // a "C" or "G" draws block 0 (or the batch's end)
  YS_HEADER_SENT,          // block 0 waits for its ACK
  YS_WAIT_DATA_ASK,        // the receiver opens the data with "C" or "G"
  YS_DATA,                 // a data block waits for its ACK
  YS_STREAM,               // YMODEM-g: blocks go out without waiting
  YS_EOT_SENT,             // the EOT waits for its ACK
  YS_END_SENT,             // the empty block 0 waits for its ACK
  YS_CANCELLED,            // our cancel waits for the receiver's next answer
  YS_END,
};

constexpr int kBlockRoom = 1029;  // STX, number, complement, 1024 data, CRC
constexpr int kFillByte = 0x1A;
// Retries of one block or EOT before giving up: the published protocol's ten.
constexpr int kMaxRetries = 10;
// Silent waits for the receiver's ask: a minute, as long as a person
// takes to start the other side (a receiver asks again every few seconds).
constexpr int kStartWaits = 6;
// A start byte sooner than this after a block went out was sent before
// the block can have arrived (the XMODEM sender's rule).
constexpr win::DWORD kStaleStartMs = 5000;
// YMODEM-g: blocks are added while no more than this waits unsent, so the
// line never runs dry between notifications and a cancel is soon heard.
constexpr win::DWORD kStreamQueueLimit = 3 * 1029;
// A file of more than this many bytes left goes in 1K blocks.
constexpr std::int64_t kLargeBlockAbove = std::int64_t{7} * 128;

struct YsEngine {
  bool fActive = false;
  std::vector<std::string> batch;  // the files after the first
  std::size_t nNext = 0;
  std::int64_t llBatchTotal = 0;  // the bytes of all the files, for the display
  bool fFileOpen = false;         // hFile holds the file being sent
  bool fStream = false;           // the receiver asked with "G"
  unsigned char* pBlock = nullptr;
  int nBlockLen = 0;          // the block in pBlock, 0 when none
  int nBlockData = 0;         // file bytes in it
  int nRetries = 0;           // NAKs or time-outs for the block in pBlock
  int nWaits = 0;             // silent waits before the receiver's first word
  int nCans = 0;              // CANs in a row
  win::DWORD tSent = 0;       // when the block in pBlock last went out
  win::DWORD tCancelled = 0;  // when our cancel went out (state YS_CANCELLED)
  bool fClosed = false;
};
YsEngine ys;

void SetState(int state) { TavZmdData.nStateSwitch = state; }

void End(int outcome) {
  TavZmdKillTimeOut();
  TavZmdRecordEnd(outcome);
  SetState(YS_END);
}

void GiveUp(int outcome) {
  TavZmdSendCode(CAN);
  TavZmdSendCode(CAN);
  End(outcome);
}

void Listen() { TavZmdSetTimeOut(kYmodemAnswerSec, kYmodemSendTimer); }

void SendBlock() {
  tavhpt::SendBytes(ys.pBlock, static_cast<win::DWORD>(ys.nBlockLen));
  ys.tSent = win::GetTickCount();
}

// Header, number and CRC around the data already in place.
void Frame(int dataSize, unsigned char number) {
  ys.pBlock[0] = dataSize == 1024 ? STX : SOH;
  ys.pBlock[1] = number;
  ys.pBlock[2] = static_cast<unsigned char>(~number);
  const std::uint16_t crc = TavZmdCrc16(ys.pBlock + 3, dataSize);
  ys.pBlock[3 + dataSize] = static_cast<unsigned char>(crc & 0xFF);
  ys.pBlock[4 + dataSize] = static_cast<unsigned char>(crc >> 8);
  ys.nBlockLen = 5 + dataSize;
}

// Block 0 of the open file, or the empty one that ends the batch: the name
// as the receiver will see it, never the local path; a 1K block where the
// name and fields do not fit 128 bytes.
void MakeHeader() {
  std::memset(ys.pBlock, 0, kBlockRoom);
  int used = 0;
  if (ys.fFileOpen) {
    const char* name = TavZmdAnnouncedName(TavZmdData.szFilePath);
    const TavZmdResult& r = TavZmdCurrentResult();
    const auto filesLeft = static_cast<unsigned>(ys.batch.size() - ys.nNext) + 1;
    char fields[96];
    const int n = TavZmdOfferFields(TavZmdData.hFile, TavZmdData.lFileSize, filesLeft,
                                    ys.llBatchTotal - r.bytes, fields, sizeof fields);
    const std::size_t nameLength = std::strlen(name);
    std::memcpy(ys.pBlock + 3, name, nameLength);
    std::memcpy(ys.pBlock + 3 + nameLength + 1, fields, static_cast<std::size_t>(n));
    used = static_cast<int>(nameLength) + 1 + n;
  }
  Frame(used < 128 ? 128 : 1024, 0);
  ys.nBlockData = 0;
}

// The next data block into pBlock: its length, 0 at the end of the file,
// -1 when the file could not be read.
int MakeData() {
  const std::int64_t left = static_cast<std::int64_t>(TavZmdData.lFileSize) - TavZmdData.lDoneSize;
  if (left <= 0) return 0;
  const int dataSize = left > kLargeBlockAbove ? 1024 : 128;
  std::memset(ys.pBlock + 3, kFillByte, static_cast<std::size_t>(dataSize));
  const win::UINT got =
      win::_lread(TavZmdData.hFile, ys.pBlock + 3, static_cast<win::UINT>(dataSize));
  if (got == static_cast<win::UINT>(-1)) return -1;
  if (got == 0) return 0;
  ys.nBlockData = static_cast<int>(got);
  TavZmdData.lDoneSize += got;
  Frame(dataSize, static_cast<unsigned char>(TavZmdData.wWork & 0xFF));
  return ys.nBlockLen;
}

void UpdateProgress() {
  lemcmn::Update(TavZmdData.hProgress, TavZmdData.lDoneSize, lemcmn::kSizeUnchanged, 0, 0, 0);
}

void CountBlock() {
  TavZmdResult& r = TavZmdCurrentResult();
  r.blocks += 1;
  r.bytes += ys.nBlockData;
}

void SendEot() {
  ys.nBlockLen = 0;
  TavZmdSendCode(EOT);
  SetState(YS_EOT_SENT);
  Listen();
}

// The next data block out, or the EOT after the last; false when the file
// could not be read (the transfer is over).
bool SendNextData() {
  ys.nRetries = 0;
  const int made = MakeData();
  if (made < 0) {
    GiveUp(TAVZMD_FILE_ERROR);
    return false;
  }
  if (made == 0) {
    SendEot();
    return true;
  }
  TavZmdData.wWork += 1;
  UpdateProgress();
  SendBlock();
  return true;
}

// The receiver asked with "G": from now on the transfer is YMODEM-g.
void TurnStreaming() {
  if (ys.fStream) return;
  ys.fStream = true;
  TavZmdData.nPrtMode = PRT_YMODEM_G;
  TavZmdCurrentResult().mode = PRT_YMODEM_G;
  TavZmdSetDispText();
}

void StartData(bool streaming) {
  if (streaming) TurnStreaming();
  ys.nWaits = 0;
  TavZmdData.wWork = 1;
  TavZmdData.lDoneSize = 0;
  if (ys.fStream) {
    TavZmdKillTimeOut();
    SetState(YS_STREAM);
    return;
  }
  SetState(YS_DATA);
  if (SendNextData() && TavZmdData.nStateSwitch == YS_DATA) Listen();
}

// The receiver's ask for block 0: the file's, or the end of the batch.
void SendHeader() {
  ys.nWaits = 0;
  MakeHeader();
  ys.nRetries = 0;
  SendBlock();
  SetState(ys.fFileOpen ? YS_HEADER_SENT : YS_END_SENT);
  Listen();
}

void ShowFile() {
  TavZmdShowSendPlace(static_cast<unsigned>(ys.batch.size()) + 1, ys.llBatchTotal);
  std::strcpy(TavZmdCurrentResult().lastFile, TavZmdAnnouncedName(TavZmdData.szFilePath));
  lemcmn::NewFile(TavZmdData.hProgress, TavZmdData.szStatus, TavZmdData.szFilePath,
                  TavZmdData.szProtocol, 0, TavZmdData.lFileSize);
}

// The file just acknowledged is done; the next one of the batch that opens
// takes its place in the record.
void NextFile() {
  TavZmdCurrentResult().filesDone += 1;
  win::_lclose(TavZmdData.hFile);
  TavZmdData.hFile = 0;
  ys.fFileOpen = false;
  while (ys.nNext < ys.batch.size()) {
    const std::string& path = ys.batch[ys.nNext++];
    const win::HFILE file = TavZmdOpenBatchFile(path.c_str());
    if (file == 0) continue;
    TavZmdData.hFile = file;
    std::strcpy(TavZmdData.szFilePath, path.c_str());
    const std::int64_t size = TavZmdFileSeek(file, 0, win::FILE_END);
    TavZmdFileSeek(file, 0, win::FILE_BEGIN);
    TavZmdData.lFileSize = static_cast<win::DWORD>(size);
    TavZmdData.lDoneSize = 0;
    ys.fFileOpen = true;
    ShowFile();
    return;
  }
}

// The batch is over: completed when a file went (the refused ones are
// counted beside it).
void Settle() {
  const TavZmdResult& r = TavZmdCurrentResult();
  TavZmdRecordEnd(r.filesDone > 0 || r.filesRefused == 0 ? TAVZMD_COMPLETED : TAVZMD_REFUSED);
}

bool IsStartByte(unsigned char c) { return c == 'C' || c == 'G'; }

// A start byte while the block in pBlock is unanswered: a receiver that
// missed it repeats its ask after its own time-out; sooner, the ask
// crossed the block on the line and answers nothing.
void OnStaleAsk() {
  if (win::GetTickCount() - ys.tSent < kStaleStartMs) return;
  if (++ys.nRetries >= kMaxRetries) return GiveUp(TAVZMD_FAILED);
  TavZmdCurrentResult().retries += 1;
  SendBlock();
  Listen();
}

void OnNak() {
  if (++ys.nRetries >= kMaxRetries) return GiveUp(TAVZMD_FAILED);
  TavZmdCurrentResult().retries += 1;
  SendBlock();
  Listen();
}

void OnReply(unsigned char c) {
  ys.nCans = c == CAN ? ys.nCans + 1 : 0;
  if (ys.nCans >= 2) return End(TAVZMD_PEER_CANCELLED);
  switch (TavZmdData.nStateSwitch) {
    case YS_WAIT_HEADER_ASK:
      if (c == 'G') TurnStreaming();
      if (IsStartByte(c)) SendHeader();
      break;
    case YS_HEADER_SENT:
      if (c == ACK) {
        SetState(YS_WAIT_DATA_ASK);
        Listen();
      } else if (c == NAK) {
        OnNak();
      } else if (c == 'G' && ys.fStream) {
        // A streaming receiver may open the data without the ACK.
        StartData(true);
      } else if (IsStartByte(c)) {
        OnStaleAsk();
      }
      break;
    case YS_WAIT_DATA_ASK:
      if (IsStartByte(c)) StartData(c == 'G');
      break;
    case YS_DATA:
      if (c == ACK) {
        CountBlock();
        if (SendNextData() && TavZmdData.nStateSwitch == YS_DATA) Listen();
      } else if (c == NAK) {
        OnNak();
      } else if (IsStartByte(c) && TavZmdData.wWork == 2) {
        OnStaleAsk();
      }
      break;
    case YS_EOT_SENT:
      if (c == ACK) {
        NextFile();
        SetState(YS_WAIT_HEADER_ASK);
        Listen();
      } else if (c == NAK) {
        if (++ys.nRetries >= kMaxRetries) return GiveUp(TAVZMD_FAILED);
        SendEot();
      }
      break;
    case YS_END_SENT:
      if (c == ACK) {
        TavZmdKillTimeOut();
        Settle();
        SetState(YS_END);
      } else if (c == NAK || IsStartByte(c)) {
        OnStaleAsk();
      }
      break;
    default:
      break;
  }
}

// YMODEM-g: as many blocks as the send queue takes, then the EOT.
void Stream() {
  win::DWORD unsent = 0;
  tavhpt::QueueSize(&unsent, tavhpt::KND_TAVHPT_SENDQUE);
  while (unsent <= kStreamQueueLimit && TavZmdData.nStateSwitch == YS_STREAM) {
    if (!SendNextData()) return;
    if (TavZmdData.nStateSwitch != YS_STREAM) return;
    // No ACK is awaited: a block is counted once it is out.
    CountBlock();
    tavhpt::QueueSize(&unsent, tavhpt::KND_TAVHPT_SENDQUE);
  }
}

void Release() {
  std::free(ys.pBlock);
  const bool closed = ys.fClosed;
  ys = YsEngine{};
  ys.fClosed = closed;
}

}  // namespace

void TavZmdYS_Begin(const char* const* paths, int count) {
  ys = YsEngine{};
  ys.fActive = true;
  ys.fFileOpen = true;
  for (int i = 0; i < count; ++i) ys.batch.emplace_back(paths[i] ? paths[i] : "");
  ys.llBatchTotal = TavZmdData.lFileSize + TavZmdBatchBytes(paths, count);
}

bool TavZmdYS_Running() { return ys.fActive; }

// Our cancel is out; the receiver's next answer shows it is between
// blocks, where it surely reads the second one.
void AwaitCancelAnswer() {
  win::DWORD waiting = 0;
  if (tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE) && waiting > 0) {
    TavZmdSendCanRun();
    TavZmdWaitForSendQueue();
    SetState(YS_END);
  } else if (win::GetTickCount() - ys.tCancelled >= kCancelAnswerMs) {
    SetState(YS_END);
  }
}

win::LRESULT TavZmdYS_OnNotify(KupDpmMsg* msg, void*) {
  if (ys.fClosed) return 0;
  if (TavZmdData.nStateSwitch == YS_CANCELLED) {
    AwaitCancelAnswer();
    if (TavZmdData.nStateSwitch == YS_CANCELLED) return 0;
  }
  if (!ys.pBlock) {
    ys.pBlock = static_cast<unsigned char*>(std::malloc(kBlockRoom));
    if (!ys.pBlock) return 0;
    // The display was opened on the first file.
    std::strcpy(TavZmdCurrentResult().lastFile, TavZmdAnnouncedName(TavZmdData.szFilePath));
    TavZmdShowSendPlace(static_cast<unsigned>(ys.batch.size()) + 1, ys.llBatchTotal);
    Listen();
  }
  // Every answer waiting is read: each is one byte, and under "G" the
  // stream must hear a cancel while it sends.
  unsigned char replies[64];
  while (TavZmdData.nStateSwitch != YS_END) {
    const int got = tavhpt::ReadBytes(replies, sizeof replies);
    if (got <= 0) break;
    for (int i = 0; i < got && TavZmdData.nStateSwitch != YS_END; ++i) OnReply(replies[i]);
    if (TavZmdData.nStateSwitch != YS_STREAM && TavZmdData.nStateSwitch != YS_END) break;
  }
  if (TavZmdData.nStateSwitch == YS_STREAM) Stream();
  if (TavZmdData.nStateSwitch == YS_END) {
    Release();
    ys.fClosed = true;
    win::PostMessageA(msg->hWnd, win::WM_CLOSE, 0, 0);
  }
  return 0;
}

void TavZmdYS_OnTimeOut() {
  switch (TavZmdData.nStateSwitch) {
    case YS_WAIT_HEADER_ASK:
    case YS_WAIT_DATA_ASK:
      if (++ys.nWaits < kStartWaits) return Listen();
      return GiveUp(TAVZMD_TIMED_OUT);
    case YS_HEADER_SENT:
    case YS_DATA:
      return OnNak();
    case YS_EOT_SENT:
      if (++ys.nRetries >= kMaxRetries) return GiveUp(TAVZMD_FAILED);
      TavZmdCurrentResult().retries += 1;
      return SendEot();
    case YS_END_SENT:
      // Every file was acknowledged; the batch's end is a formality.
      Settle();
      return SetState(YS_END);
    default:
      return;
  }
}

void TavZmdYS_End(int outcome) {
  TavZmdRecordEnd(outcome);
  if (outcome == TAVZMD_CARRIER_LOST) {
    win::PostMessageA(TavZmdData.hWnd, win::WM_CLOSE, 0, 0);
    return;
  }
  if (outcome == TAVZMD_CANCELLED) {
    // A stream's queue may hold many blocks; one block waiting for its
    // answer leaves whole, so that the cancel follows it.
    if (ys.fStream) tavhpt::DropUnsent();
    TavZmdKillTimeOut();
    TavZmdSendCanRun();
    TavZmdWaitForSendQueue();
    ys.tCancelled = win::GetTickCount();
    return SetState(YS_CANCELLED);
  }
  SetState(YS_END);
}

void TavZmdYS_Reset() {
  std::free(ys.pBlock);
  ys = YsEngine{};
}
