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
#include "zmodem/zs_pacing.h"

// The header the sender waits on an answer to: re-sent on ZNAK or silence.
enum ZsAwait : int { kZsAwaitNone = 0, kZsAwaitOffer = 1, kZsAwaitEof = 2, kZsAwaitFin = 3 };

// Where the file stands. The receiver speaks of this file only while it is
// offered or its ZEOF is out; a ZRPOS takes the file back from its ZEOF to
// the stream. Skipped and sent are ends: only the batch's next file starts
// afresh.
enum ZsPhase : int {
  kZsPhaseNotOffered = 0,  // no ZFILE has gone out yet
  kZsPhaseOffered = 1,     // ZFILE went out: its answer, then the stream
  kZsPhaseEofSent = 2,     // ZEOF at lEofAt is the last the stream sent
  kZsPhaseSent = 3,        // a ZRINIT answered ZEOF at the file's length
  kZsPhaseSkipped = 4,     // the receiver skipped the file: ZFIN, or a batch's next offer
};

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
  ZsPhase nPhase = kZsPhaseNotOffered;
  std::int64_t lFirstAsked = -1;  // where the receiver first asked for the file (a resume's start)
  bool fOfferTimed = false;       // the file's time when it was offered, llOfferedTime, was known
  std::int64_t llOfferedTime = 0;
  // What the stream moved is counted: at its ZEOF (EndStream; a skip after
  // that keeps the count), or once when it was cut short.
  bool fStreamCounted = false;
  std::int64_t lEofAt = 0;
  ZsAwait nAwait = kZsAwaitNone;  // sent at dwSentAt, re-sent nResends times since
  win::DWORD dwSentAt = 0;
  int nResends = 0;
  bool fErrorRestart = false;  // the ZRPOS being answered is a retry
  ZsPacing pace;               // the stream's alone (zs_stream.cpp)
  bool fDraining = false;      // the cancel sequence is on its way out since dwDrainSince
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
void TavZmdZS_ZCrc(KupDpmMsg* msg, unsigned char* bZsHeader);
void TavZmdZS_Resend();
// The header just sent now waits on an answer (re-sends counted afresh).
void TavZmdZS_Await(ZsAwait what);
// A ZRPOS (the image given) the receiver sent before our answer to an
// earlier one reached it; a ZACK, which bounds what the stream sends.
bool TavZmdZS_StaleZrpos(const unsigned char* image);
void TavZmdZS_ZAck(const unsigned char* image);
// The receiver's window from its ZRINIT (the image given): its buffer size
// (P0, P1) and whether it overlaps disk and line (CANOVIO).
void TavZmdZS_SetWindow(const unsigned char* zrinitImage);
// ZEOF at `position`, the end of the stream (zs_stream.cpp).
void TavZmdZS_SendEof(std::int64_t position);
// A stream that ends before its ZEOF (a cancel, a lost line, the window
// destroyed) counts what left for the receiver: the data handed to the
// line less what the port holds (or, given `dropped`, the bytes it just
// dropped), at least what was acknowledged. Once per stream.
void TavZmdZS_CountCutStream(const std::int64_t* dropped);

// Binary headers and subpackets as the receiver's ZRINIT (the image given)
// and our options agree them: ZBIN32 with CRC-32 when it offers CANFC32 and
// the options take CRC-32; every control byte escaped when it has ESCCTL
// set or the options ask for escape-all; else the framing's own (zs_escape_all.cpp).
void TavZmdZS_SetFraming(const unsigned char* zrinitImage);
void TavZmdZS_SendBinHeader(unsigned char type, const unsigned char* bytes);
void TavZmdZS_SendSubpacket(const unsigned char* data, int count, int kind);
