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
// (incoming.fUserCheck).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/common/common.h"
#include "host/port/port.h"
#include "host/progress/progress.h"
#include "resources/resources.h"
#include "session/incoming_file.h"
#include "session/services.h"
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
  win::_lclose(TavZmdData.hFile);
  TavZmdData.hFile = 0;
  TavZmdZR_DropPart();
  zr.szOpenName[0] = '\0';
  zr.fWritten = 0;
}

void Abort() {
  TavZmdRecordEnd(TAVZMD_FILE_ERROR);
  TavZmdData.nStateSwitch = ZR_ZABORT;
}

}  // namespace

void TavZmdZR_ZFile(KupDpmMsg* msg, unsigned char* bRxHeader) {
  if (zr.incoming.fUserCheck) return;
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
  const bool named = TavZmdReduceName(info, length, name) == 1;
  if (named && RepeatedOffer(name)) {
    TavZmdZR_SendPosition(ZRPOS, zr.lOffset);
    TavZmdData.nStateSwitch = ZR_HEADER;
    return;
  }
  CloseUnfinished();
  zr.lOffset = 0;

  const win::HWND hWnd = msg->hWnd;
  const int untaken =
      named ? TavZmdTakeOffer(&zr.incoming, name, info, length) : TAVZMD_REASON_NAME_REFUSED;
  if ((TavZmdOptions() & TAVZMD_OPT_FILE_TIMES) == 0) zr.incoming.llOfferedTime = 0;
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
    switch (TavZmdOpenIncoming(&zr.incoming, hWnd)) {
      case kIncomingOpen:
        break;
      case kIncomingSkipped:
        Skip();
        break;
      case kIncomingRefused:
        Refuse(name);
        break;
      default:
        return;  // the transfer ended while a question was open
    }
  }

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
      std::strcpy(zr.szOpenName, name);
      zr.fWritten = 0;
      TavZmdLongToBytes(zr.lOffset, bytes);
      TavZmdSendHeader(ZHEX, ZRPOS, bytes);
      TavZmdData.nStateSwitch = ZR_HEADER;
    }
  }
  TavZmdData.lDoneSize = zr.lOffset;
  lemcmn::NewFile(TavZmdData.hProgress, TavZmdData.szStatus, TavZmdData.szFilePath,
                  TavZmdData.szProtocol, TavZmdData.lDoneSize, TavZmdData.lFileSize);
}
