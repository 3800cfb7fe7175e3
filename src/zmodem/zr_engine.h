// The ZMODEM receiver's own state and the handlers of its states, shared by
// its files (zmodem_receive.cpp, zr_states.cpp, zr_file.cpp, zr_data.cpp)
// and by nothing else.
#pragma once

#include <cstdint>

#include "framework/kupdpm.h"
#include "session/incoming_file.h"
#include "session/tavzmd_data.h"
#include "zmodem/zmodem_receive.h"

// The receiver's variables; one assignment of a fresh value resets them.
struct ZrEngine {
  std::uint32_t lOffset = 0;              // file position of the next data byte
  int fTakeOffset = 1;                    // 1: the next ZDATA position becomes lOffset
  int nPacketKind = 0;                    // end kind of the subpacket just read, 0 after it
  int fFrameChecked = 0;                  // 0 until the ZDATA header's position was checked
  int fWritten = 0;                       // 1 once data went into the open file
  int nLongestSub = 0;                    // longest data subpacket taken in this transfer
  std::uint32_t lSuspectAt = 0;           // where a subpacket was taken for two run together,
  int nSuspectLength = 0;                 // and its length (0: none)
  char szOpenName[kMaxNameLength + 1]{};  // reduced name of the open file
  IncomingFile incoming;                  // the destination of the open file
  int nCrcAsk = 0;                        // 1: our ZCRC about the local bytes awaits its answer,
                                          // 2: the answer is in bRxHeader
  std::uint32_t dwLocalCrc = 0;           // the CRC-32 of those local bytes
  int nSilentExpiries = 0;                // time-outs since the peer last said something
  int nErrors = 0;                        // damaged or refused frames since the last progress
  unsigned char* bRxHeader = nullptr;     // image bytes 0..7 of the last header
  int fAwaitingAnswer = 0;                // 1 in an auto-start's grace, until a header
  win::DWORD dwFinAt = 0;                 // when our ZFIN went out
  int nOverTaken = 0;                     // bytes of the sender's "OO" taken since
};
extern ZrEngine zr;

// The state handlers; each gets the notification and the last header's
// first 8 image bytes (type at offset 3, P0..P3 at 4..7).
void TavZmdZR_Header(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZSinit(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZFile(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZData(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZEof(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZFin(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_Close(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZAbort(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZSkip(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_ZRqinit(KupDpmMsg* msg, unsigned char* bRxHeader);
void TavZmdZR_Over(KupDpmMsg* msg, unsigned char* bRxHeader);
// The ZRINIT that answers ZRQINIT and ZEOF.
void TavZmdZR_SendZrinit();
// Sends a hex header carrying a file position.
void TavZmdZR_SendPosition(unsigned char type, std::uint32_t position);
// Starts the time-out on silence again (bytes arrived, or we asked).
void TavZmdZR_Listen();
// Counts a damaged or refused frame; true when that was one too many and
// the transfer has been ended (cancel sequence sent, outcome FAILED).
bool TavZmdZR_Error();
// A write or flush of the open file failed for the system's reason `error`
// (errno): the file is closed as far as it got and the transfer ends with
// the cancel sequence.
void TavZmdZR_FileError(int error);
// The open file ends unfinished: its partial file stays (see
// TavZmdLeaveIncomingPart).
void TavZmdZR_LeavePart();
// Our ZCRC about the local bytes went unanswered (silence, a damaged
// answer, the offer again): they are not trusted, and the file comes whole.
void TavZmdZR_CrcUnanswered();
// A header arrived: the peer is there (ends an auto-start's grace).
void TavZmdZR_Answered();
// The peer's cancel arrived: nothing more is read.
void TavZmdZR_PeerCancelled();
