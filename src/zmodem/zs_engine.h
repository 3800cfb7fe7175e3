// The ZMODEM sender's own state and the handlers of its states, shared by
// its files (zmodem_send.cpp, zs_stream.cpp, zs_escape_all.cpp,
// zs_batch.cpp) and by nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/kupdpm.h"
#include "platform/win.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zmodem_send.h"

// The header the sender waits on an answer to: re-sent on ZNAK or silence.
enum ZsAwait : int { kZsAwaitNone = 0, kZsAwaitOffer = 1, kZsAwaitEof = 2, kZsAwaitFin = 3 };

// Tries in a row that got the receiver no further (a ZRPOS for the same
// place or one further back, a stream started again for want of ZACKs):
// after this many the line cannot carry this file's data, whatever is
// tried. It leaves room for a noisy line's runs of bad luck and still ends
// a hopeless case in seconds.
constexpr int kZsNoProgressLimit = 20;

// The sender's variables; one assignment of a fresh value resets them.
struct ZsEngine {
  unsigned char* bZsHeader = nullptr;  // image bytes 0..7 of the last header
  bool fSawZrpos = false;              // a ZRPOS came before: the next one is a retry
  std::uint32_t dwLastAsked = 0;       // the position it asked for
  int nNoProgress = 0;                 // tries in a row without progress
  bool fAnswered = false;  // a ZRINIT was answered, at dwAnsweredAt in phase dwAnsweredPhase
  win::DWORD dwAnsweredAt = 0;
  win::DWORD dwAnsweredPhase = 0;
  bool fStepPosted = false;   // the stream's own notification was posted; none has arrived since
  bool fEscapeAll = false;    // every control byte escaped: the receiver or our options ask
  bool fCrc32 = false;        // ZBIN32 frames: the receiver offers CANFC32 and our options take it
  bool fHeardZmodem = false;  // the receiver has sent a ZMODEM header
  int nStartByte = HDR_NONE;  // an XMODEM start byte heard once since its last one
  bool fOffered = false;      // ZFILE went out: only from now on does a ZRPOS answer it
  std::int64_t lFirstAsked = -1;  // where the receiver first asked for the file (a resume's start)
  bool fSkipped = false;          // the receiver skipped the file: ZFIN, or a batch's next offer
  bool fEofSent = false;          // ZEOF at lEofAt is the last the stream sent
  std::int64_t lEofAt = 0;
  bool fEofAcked = false;         // a ZRINIT answered ZEOF at the file's length: the file is sent
  ZsAwait nAwait = kZsAwaitNone;  // sent at dwSentAt, re-sent nResends times since
  win::DWORD dwSentAt = 0;
  int nResends = 0;
  // After an error (a ZRPOS past the first) the stream ends its subpackets
  // ZCRCQ and keeps only a few of nSubSize bytes unacknowledged, until a
  // clean run past lRestartAt (zs_stream.cpp).
  bool fErrorRestart = false;  // the ZRPOS being answered is a retry
  bool fCareful = false;
  int nSubSize = kZsSubpacketData;
  std::int64_t lRestartAt = 0;  // the last restart, at dwRestartTime
  win::DWORD dwRestartTime = 0;
  std::int64_t lAcked = 0;  // the receiver's last acknowledgement, at dwAckTime
  win::DWORD dwAckTime = 0;
  bool fTiming = false;  // the ZACK for lTimedEnd, sent at dwTimedAt, is awaited
  std::int64_t lTimedEnd = 0;
  win::DWORD dwTimedAt = 0;
  bool fAckTimed = false;  // dwAckRtt holds how soon the line answers a ZCRCQ
  win::DWORD dwAckRtt = 0;
  // dwRestartRtt holds how soon the line answers the first ZCRCQ after a
  // restart, which waits behind all that was in flight at the error.
  bool fRestartTimed = false;
  win::DWORD dwRestartRtt = 0;
  // The line's rate, file bytes a second, as the full stream showed it
  // (0: not shown yet), measured in spans from lPaceFrom at dwPaceFrom, the
  // nPaceSpans-th since the stream started; and the careful stream's pace,
  // from its first ZACK at lRunFrom, dwRunFrom. A window that keeps the
  // line's rate stays.
  win::DWORD dwLineRate = 0;
  int nPaceSpans = 0;
  std::int64_t lPaceFrom = 0;
  win::DWORD dwPaceFrom = 0;
  std::int64_t lRunFrom = 0;
  win::DWORD dwRunFrom = 0;
  std::int64_t lDrainBytes = -1;  // on the line at the last error, ahead of the restart
  bool fDraining = false;         // the cancel sequence is on its way out since dwDrainSince
  win::DWORD dwDrainSince = 0;
  // A batch of ours: the files still to offer after this one, and the
  // bytes the batch's earlier files moved.
  bool fBatch = false;
  std::vector<std::string> batch;
  std::size_t nBatchNext = 0;
  long long llBatchBytes = 0;
  std::int64_t llBatchTotal = 0;  // the bytes of all the batch's files, for the display
};
extern ZsEngine zs;

// The batch: the next file that can be opened becomes the transfer's file,
// with the per-file state fresh; false when none is left. Files that cannot
// be opened, or are too large for the positions, are counted refused.
bool TavZmdZS_NextFile();

// Takes at most one header and sets nStateSwitch by its type; what the
// recogniser found is returned (HDR_ values).
int TavZmdZS_Header(KupDpmMsg* msg, unsigned char* bZsHeader);
void TavZmdZS_ZRinit();
void TavZmdZS_ZRpos(KupDpmMsg* msg, unsigned char* bZsHeader);
void TavZmdState_3S();
void TavZmdZS_ZRinitEof();
void TavZmdZS_ZFin();
// True once WM_CLOSE is posted; false while the cancel sequence leaves.
bool TavZmdZS_Close(KupDpmMsg* msg);
// Ends the transfer with the cancel sequence: unsent data is dropped
// first, and the window goes once the sequence has left (bounded).
void TavZmdZS_Cancel(int outcome);
// A file's stream ends early: what of it has left the line (read from the
// file, less the `unsent` bytes dropped) joins the bytes of the files before.
void TavZmdZS_CountWhatLeft(std::uint32_t unsent);
void TavZmdZS_ZCrc(KupDpmMsg* msg, unsigned char* bZsHeader);
void TavZmdZS_Resend();
// The header just sent now waits on an answer (re-sends counted afresh).
void TavZmdZS_Await(ZsAwait what);
// A ZRPOS (the image given) the receiver sent before our answer to an
// earlier one reached it; a ZACK, which bounds what the stream sends.
bool TavZmdZS_StaleZrpos(const unsigned char* image);
void TavZmdZS_ZAck(const unsigned char* image);
// ZEOF at `position`, the end of the stream (zs_stream.cpp).
void TavZmdZS_SendEof(std::int64_t position);

// Binary headers and subpackets as the receiver's ZRINIT (the image given)
// and our options agree them: ZBIN32 with CRC-32 when it offers CANFC32 and
// the options take CRC-32; every control byte escaped when it has ESCCTL
// set or the options ask for escape-all; else the framing's own (zs_escape_all.cpp).
void TavZmdZS_SetFraming(const unsigned char* zrinitImage);
void TavZmdZS_SendBinHeader(unsigned char type, const unsigned char* bytes);
void TavZmdZS_SendSubpacket(const unsigned char* data, int count, int kind);
