// The incoming file: the ZFILE state.
//
// Theory of operation: ZR_ZFILE reads the file-information subpacket (it
// may take several notifications), reduces the offered name to a plain name
// in the receive directory, checks the free space, settles the destination
// (session/incoming_file.cpp: the caller's standing choice or the user's
// answer when the file exists), drops whatever the sender sent meanwhile
// and asks for the data with ZRPOS from the position where writing begins.
// A refused or skipped file leaves through ZR_ZSKIP (one that cannot be
// created here too), one larger than the free space through ZR_ZABORT.
// While a question is open the notifications that arrive return at once
// (incoming.fUserCheck). Local bytes that a resume would continue are first
// checked: a ZCRC header asks the sender for the CRC-32 of as many of its
// first bytes, and only a matching answer lets them stand; a different
// answer, none, or a damaged one brings the file whole. The answer comes
// back here, as ZR_ZFILE with nCrcAsk 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/common/common.h"
#include "host/port/port.h"
#include "host/progress/progress.h"
#include "resources/resources.h"
#include "session/incoming_file.h"
#include "session/services.h"
#include "session/tree_names.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zr_engine.h"

namespace {

// Room for the file information: name, NUL and the decimal fields, which
// the published layout keeps far below this.
constexpr int kInfoRoom = 3072;

// The file is not taken: by choice (skipped) or because it cannot be taken
// safely (refused).
void Skip() {
  TavZmdData.nStateSwitch = ZR_ZSKIP;
  TavZmdCurrentResult().filesSkipped += 1;
}

// `name` as offered, for the outcome record's list, with the reason
// already recorded.
void Refuse(const char* name) {
  TavZmdData.nStateSwitch = ZR_ZSKIP;
  TavZmdNoteUntaken(name, TavZmdCurrentResult().reason);
}

// The sender offers the file it offered last and nothing has been written:
// its offer crossed our ZRPOS (or the ZRPOS was lost).
bool RepeatedOffer(const char* name) {
  return TavZmdData.hFile != 0 && zr.fWritten == 0 && std::strcmp(name, zr.szOpenName) == 0;
}

void CloseUnfinished() {
  TavZmdZR_LeavePart();
  zr.szOpenName[0] = '\0';
  zr.fWritten = 0;
  zr.nCrcAsk = 0;
}

void Abort() {
  TavZmdRecordEnd(TAVZMD_FILE_ERROR);
  TavZmdData.nStateSwitch = ZR_ZABORT;
}

void AskCrc(const char* name);
void TakeCrcAnswer(const unsigned char* bRxHeader);
bool Settle(int verdict, const char* name);
void AskForData(const char* name);

}  // namespace

void TavZmdZR_ZFile(KupDpmMsg* msg, unsigned char* bRxHeader) {
  if (zr.incoming.fUserCheck) return;
  if (zr.nCrcAsk == 2) return TakeCrcAnswer(bRxHeader);
  TempBlockList blocks;
  auto* bytes = blocks.TakeAs<unsigned char>(4);
  auto* info = blocks.TakeAs<unsigned char>(kInfoRoom + 1);
  if (!bytes || !info) return;
  std::memcpy(bytes, bRxHeader + 4, 4);
  int kind = 0;
  int length = TavZmdDataSub(info, kInfoRoom, msg, &kind);
  if (length == SUB_INCOMPLETE) return;
  if (length == SUB_PEER_CANCEL) return TavZmdZR_PeerCancelled();
  if (length == SUB_DAMAGED) {
    // The silence that follows brings our ZRINIT again, and the offer.
    if (TavZmdZR_Error()) return;
    TavZmdData.nStateSwitch = ZR_HEADER;
    return;
  }
  // Intact but too long for any name we keep: refused at once, as an offer
  // without a name, since the sender would only offer it again.
  if (length == SUB_TOO_LONG) length = 0;
  info[length] = 0;
  char name[kMaxNameLength + 1];
  const int nameReason = TavZmdOfferedName(info, length, name);
  const bool named = nameReason == TAVZMD_REASON_NONE;
  if (named && RepeatedOffer(name)) {
    // Offered again instead of an answer to our ZCRC: this sender does not
    // take the request.
    if (zr.nCrcAsk == 1) return TavZmdZR_CrcUnanswered();
    TavZmdZR_SendPosition(ZRPOS, zr.lOffset);
    TavZmdData.nStateSwitch = ZR_HEADER;
    return;
  }
  CloseUnfinished();
  zr.lOffset = 0;

  const win::HWND hWnd = msg->hWnd;
  const int untaken = named ? TavZmdTakeOffer(&zr.incoming, name, info, length) : nameReason;
  if ((TavZmdOptions() & TAVZMD_OPT_FILE_TIMES) == 0) zr.incoming.fTimeGiven = false;
  if (untaken != TAVZMD_REASON_NONE) {
    TavZmdData.szFilePath[0] = '\0';
    TavZmdCurrentResult().reason = untaken;
    Refuse(named ? name : reinterpret_cast<const char*>(info));
  } else {
    std::strcpy(TavZmdCurrentResult().lastFile, name);
    TavZmdShowIncomingPlace(&zr.incoming);
    if (tavcmn::RoomCheck(TavZmdData.szWorkPath, TavZmdData.lFileSize) == 0) {
      TavZmdCurrentResult().reason = TAVZMD_REASON_NO_ROOM;
      return Abort();
    }
    zr.incoming.waitingState = ZR_ZFILE;
    zr.incoming.canResume = true;
    const int verdict = TavZmdOpenIncoming(&zr.incoming, hWnd);
    if (verdict == kIncomingOpen && zr.incoming.llVerify > 0) return AskCrc(name);
    if (!Settle(verdict, name)) return;
  }
  AskForData(name);
}

void TavZmdZR_CrcUnanswered() {
  zr.nCrcAsk = 0;
  TavZmdData.nStateSwitch = ZR_ZFILE;
  if (Settle(TavZmdCheckedIncoming(&zr.incoming, false), zr.szOpenName)) {
    AskForData(zr.szOpenName);
  }
  TavZmdZR_Listen();
}

namespace {

// Asks the sender about the local bytes; the answer settles the file.
void AskCrc(const char* name) {
  std::strcpy(zr.szOpenName, name);
  zr.fWritten = 0;
  if (!TavZmdPrefixCrc32(TavZmdData.hFile, zr.incoming.llVerify, &zr.dwLocalCrc)) {
    zr.nCrcAsk = 0;
    if (Settle(TavZmdCheckedIncoming(&zr.incoming, false), name)) AskForData(name);
    return;
  }
  TavZmdDropInput();
  zr.nCrcAsk = 1;
  TavZmdZR_SendPosition(ZCRC, static_cast<std::uint32_t>(zr.incoming.llVerify));
  TavZmdData.nStateSwitch = ZR_HEADER;
  TavZmdZR_Listen();
}

// The sender's CRC-32 of its first bytes, compared with ours.
void TakeCrcAnswer(const unsigned char* bRxHeader) {
  std::uint32_t theirs = 0;
  TavZmdBytesToLong(&theirs, bRxHeader + 4);
  zr.nCrcAsk = 0;
  if (Settle(TavZmdCheckedIncoming(&zr.incoming, theirs == zr.dwLocalCrc), zr.szOpenName)) {
    AskForData(zr.szOpenName);
  }
}

// The settled destination of the offered `name` in the receiver's state;
// false when the transfer has ended meanwhile (nothing more to do).
bool Settle(int verdict, const char* name) {
  switch (verdict) {
    case kIncomingOpen:
      return true;
    case kIncomingSkipped:
      Skip();
      return true;
    case kIncomingRefused:
      Refuse(name);
      return true;
    default:
      return false;  // the transfer ended while a question was open
  }
}

// Asks for the file's data from the end of the open (partial) file, or
// leaves a file not taken to ZR_ZSKIP.
void AskForData(const char* name) {
  TavZmdDropInput();
  if (TavZmdData.nStateSwitch == ZR_ZFILE) {
    const std::int64_t end = TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_END);
    // A local file past what the positions carry cannot be continued.
    if (end < 0 || end > kLargestFile) {
      CloseUnfinished();
      TavZmdCurrentResult().reason = TAVZMD_REASON_TOO_LARGE;
      Refuse(name);
    } else {
      zr.lOffset = static_cast<std::uint32_t>(end);
      if (name != zr.szOpenName) std::strcpy(zr.szOpenName, name);
      zr.fWritten = 0;
      TavZmdZR_SendPosition(ZRPOS, zr.lOffset);
      TavZmdData.nStateSwitch = ZR_HEADER;
    }
  }
  TavZmdData.lDoneSize = zr.lOffset;
  lemcmn::NewFile(TavZmdData.hProgress, TavZmdData.szStatus, TavZmdData.szFilePath,
                  TavZmdData.szProtocol, TavZmdData.lDoneSize, TavZmdData.lFileSize);
}

}  // namespace
