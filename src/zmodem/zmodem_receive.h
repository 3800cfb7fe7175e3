// The ZMODEM receiver: what the transfer window drives (its notifications,
// time-outs and ends decided elsewhere) and the name rules tests reach.
#pragma once

#include "framework/kupdpm.h"

enum : int {
  ZR_HEADER = 0,
  ZR_ZSINIT = 1,
  ZR_ZFILE = 2,
  ZR_ZDATA = 3,
  ZR_ZEOF = 4,
  ZR_ZFIN = 5,
  ZR_CLOSE = 6,
  ZR_ZABORT = 7,
  ZR_ZSKIP = 8,
  ZR_ZRQINIT = 9,
  ZR_OVER = 10,
  ZR_STATE_COUNT = 11,
};

int TavZmdZR_OnNotify(KupDpmMsg* msg);
// The window hands the receiver's time-outs (the ZRINIT and ZDATA timers) here.
void TavZmdZR_OnTimeOut(win::UINT nId);
// An auto-started receive waits for its first answer for the caller's
// grace (TavZmdSetAnswerGrace); what it takes meanwhile is kept. The
// grace's expiry without a header ends it quietly and puts the kept bytes
// back: the header that started it was text.
void TavZmdZR_AwaitAnswer(unsigned graceMs);
void TavZmdZR_OnAnswerGrace();
// Ends the receive for a reason decided outside the engine (the user's
// cancel, carrier loss): records it, tells the peer where the protocol
// says so, and closes.
void TavZmdZR_End(int outcome);
// ZF0 of every ZRINIT: CANFDX | CANOVIO | CANBRK, and what the caller's
// options add (CANFC32 for CRC-32, ESCCTL for escape-all).
unsigned char TavZmdZR_Capabilities();
// Drops the receiver's buffers and per-transfer state (window destruction).
void TavZmdZR_Reset();
