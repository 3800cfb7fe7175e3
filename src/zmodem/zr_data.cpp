// The ZDATA state: the data of one frame into the open file.
//
// Theory of operation: a ZDATA header names the position of its first data
// byte. The frame is taken only when that is lOffset, the position of the
// first byte not yet written; otherwise the sender is asked with ZRPOS to go
// on from lOffset, and what it already sent is dropped. Each notification
// then reads the subpackets that are here (a bounded number), writes each
// at lOffset and answers where the subpacket's end asks for it: ZCRCG and
// ZCRCQ keep the frame going (ZCRCQ wants a ZACK), ZCRCE and ZCRCW end it
// (ZCRCW wants a ZACK). A damaged subpacket is answered like a wrong
// position, and counted (as an intact one too long to take) towards the
// error limit. Silence is the engine's time-out, which asks again with
// ZRPOS.
#include <cerrno>

#include "host/port/port.h"
#include "host/progress/progress.h"
#include "session/services.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zr_engine.h"

namespace {

// A streaming frame's subpackets that are already here are taken in one
// notification, up to this many: on a fast line a message round for each
// subpacket cost more than the subpacket itself.
constexpr int kSubpacketsPerNotification = 16;

// Asks the sender to go on from lOffset and drops what it sent meanwhile.
void AskAgain() {
  TavZmdZR_SendPosition(ZRPOS, zr.lOffset);
  TavZmdDropInput();
  TavZmdCurrentResult().retries += 1;
  zr.fTakeOffset = 0;
  TavZmdData.nStateSwitch = ZR_HEADER;
}

// False when the file could not take the data (then the transfer has ended):
// going on would put later data at wrong places, and a full disk does not
// empty itself.
// Two subpackets whose frame end lost its ZDLE read as one, and the 16-bit
// CRC, which starts from zero, still checks over the pair: the first one's
// end byte and CRC bytes stand inside the data. Senders keep their
// subpacket length or grow it, so only a subpacket longer than any before
// it is searched for an end byte followed by the CRC of what precedes it.
// Real data can hold that too (one in 65,536 such places): the same
// subpacket found again at the same place is taken, since a lost ZDLE does
// not repeat itself, so a false find costs one request and no more.
bool RunTogether(const unsigned char* data, int length) {
  // A 32-bit CRC, complemented at its end, does not start again at zero.
  if (TavZmdFrameHasCrc32() || length <= zr.nLongestSub) return false;
  std::uint32_t reg = 0;
  bool found = false;
  for (int k = 0; k + 2 < length && !found; ++k) {
    reg = TavZmdCrc16Byte(data[k], reg);
    found = data[k] >= ZCRCE && data[k] <= ZCRCW && data[k + 1] == ((reg >> 8) & 0xFF) &&
            data[k + 2] == (reg & 0xFF);
  }
  const bool again = zr.nSuspectLength == length && zr.lSuspectAt == zr.lOffset;
  if (found && !again) {
    zr.lSuspectAt = zr.lOffset;
    zr.nSuspectLength = length;
    return true;
  }
  zr.nSuspectLength = 0;
  zr.nLongestSub = length;
  return false;
}

bool Write(const unsigned char* data, int length) {
  const std::int64_t at = zr.lOffset;
  errno = 0;
  const bool written = TavZmdFileSeek(TavZmdData.hFile, at, win::FILE_BEGIN) == at &&
                       win::_lwrite(TavZmdData.hFile, data, static_cast<win::UINT>(length)) ==
                           static_cast<win::UINT>(length);
  const int error = errno;
  const std::int64_t reached = TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_CURRENT);
  // Past 4 GiB - 1 the positions on the wire could no longer say where.
  if (!written || reached != at + length || reached > kLargestFile) {
    TavZmdZR_FileError(reached > kLargestFile ? EFBIG : error);
    return false;
  }
  TavZmdCurrentResult().bytes += reached - at;
  if (reached != at) {
    zr.fWritten = 1;
    zr.nErrors = 0;
  }
  zr.lOffset = static_cast<std::uint32_t>(reached);
  return true;
}

// One subpacket of the frame into the file; true when it was taken and the
// frame goes on in this state (ZCRCG, ZCRCQ).
bool TakeSubpacket(KupDpmMsg* msg, unsigned char* data) {
  const int length = TavZmdDataSub(data, kMaxSubpacketData, msg, &zr.nPacketKind);
  if (length == SUB_INCOMPLETE) return false;
  if (length == SUB_PEER_CANCEL) {
    TavZmdZR_PeerCancelled();
    return false;
  }
  if (length < 0 || RunTogether(data, length)) {
    if (!TavZmdZR_Error()) AskAgain();
    return false;
  }
  zr.nSilentExpiries = 0;

  if (length != 0 && !Write(data, length)) return false;
  const int kind = zr.nPacketKind;
  switch (kind) {
    case PKT_ZCRCE:
      zr.fTakeOffset = 1;
      TavZmdData.nStateSwitch = ZR_HEADER;
      break;
    case PKT_ZCRCG:
      break;
    case PKT_ZCRCQ:
      TavZmdZR_SendPosition(ZACK, zr.lOffset);
      break;
    default:  // PKT_ZCRCW, the only other end the reader delivers
      TavZmdZR_SendPosition(ZACK, zr.lOffset);
      TavZmdData.nStateSwitch = ZR_HEADER;
      break;
  }
  lemcmn::Advance(TavZmdData.hProgress, length);
  TavZmdData.lDoneSize = zr.lOffset;
  zr.nPacketKind = 0;
  return (kind == PKT_ZCRCG || kind == PKT_ZCRCQ) && TavZmdData.nStateSwitch == ZR_ZDATA;
}

}  // namespace

void TavZmdZR_ZData(KupDpmMsg* msg, unsigned char* bRxHeader) {
  if (zr.fFrameChecked == 0) {
    zr.fFrameChecked = 1;
    std::uint32_t position = 0;
    TavZmdBytesToLong(&position, bRxHeader + 4);
    if (position != zr.lOffset) return AskAgain();
    // Taking the header's position can no longer move lOffset, since only
    // a frame at lOffset gets here; the flag keeps its bookkeeping.
    if (zr.fTakeOffset == 1) {
      zr.lOffset = position;
      zr.fTakeOffset = 0;
    }
  }
  TempBlockList blocks;
  auto* data = blocks.TakeAs<unsigned char>(kMaxSubpacketData);
  if (!data) return;
  KupDpmMsg next = *msg;
  for (int taken = 0; TakeSubpacket(&next, data) && ++taken < kSubpacketsPerNotification;) {
    win::DWORD waiting = 0;
    if (tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE) == 0 || waiting == 0) return;
    next.lParam = static_cast<win::LPARAM>(win::LOWORD(waiting));
  }
}
