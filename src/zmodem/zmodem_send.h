// The ZMODEM sender: state machine, file offer, streaming.
#pragma once

#include "framework/kupdpm.h"

enum : int {
  ZS_IDLE = 0,
  ZS_ZRINIT = 1,
  ZS_ZRPOS = 2,
  ZS_ZDATA = 3,
  ZS_ZRINIT_EOF = 4,
  ZS_ZFIN = 5,
  ZS_CLOSE = 6,
  ZS_ZCRC = 7,
  ZS_RESEND = 8,  // the awaited header goes again (ZNAK, or no answer in time)
};

// wWork during a send: 999 until ZEOF has gone out (the header recogniser
// then also watches for an XMODEM receiver), 3 afterwards.
constexpr unsigned kZsBeforeEof = 999;
constexpr unsigned kZsAfterEof = 3;

// The stream adds subpackets only while no more than this many bytes wait
// unsent in the port: three subpackets' worth, so the line never runs dry
// between two notifications and the queue never holds much more.
constexpr unsigned kZsSendQueueLimit = 3072;
// File bytes per subpacket (the published protocol's usual 1K), and
// subpackets per notification: together the 3072 bytes of the limit above.
constexpr int kZsSubpacketData = 1024;
constexpr int kZsSubpacketsPerStep = 3;
// While the line takes each step whole at once, the next step is twice as
// long, up to this many subpackets (32 KiB in one write).
constexpr int kZsLongestStep = 32;

// What a notification's step asks of the window: nothing, or the hand-over
// of the file to XMODEM (the receiver answered like an XMODEM receiver,
// with NAK for the checksum form or 'C' for the CRC form). The step has
// returned before the window acts, so no engine code runs under the
// hand-over's destruction of this transfer.
enum ZsStep : int { kZsStepDone = 0, kZsHandOverNak = 1, kZsHandOverC = 2 };
ZsStep TavZmdZS_OnNotify(KupDpmMsg* msg);
// Ends the send for a reason decided outside the engine (the user's cancel,
// carrier loss): records it and closes.
void TavZmdZS_End(int outcome);
// Drop the sender's header copy and counters; called when the window goes.
void TavZmdZS_Reset();

// Makes the transfer a batch: after the file being sent, `paths` in order,
// each offered on the receiver's ZRINIT after the last one's end.
void TavZmdZS_SetBatch(const char* const* paths, int count);

// The name announced in the file offer (TavZmdAnnouncedName).
const char* TavZmdZS_AnnouncedName(const char* path);
