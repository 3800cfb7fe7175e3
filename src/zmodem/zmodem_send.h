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

int TavZmdZS_OnNotify(KupDpmMsg* msg);
// Drop the sender's header copy and counters; called when the window goes.
void TavZmdZS_Reset();

// Takes at most one header and sets nStateSwitch by its type. Returns 0
// when the transfer ended during the call (the XMODEM hand-over closed the
// window): the caller must then touch nothing of this transfer.
int TavZmdZS_Header(KupDpmMsg* msg, unsigned char* bZsHeader);
void TavZmdZS_ZRinit();
void TavZmdZS_ZRpos(KupDpmMsg* msg, unsigned char* bZsHeader);
void TavZmdState_3S();
void TavZmdZS_ZRinitEof();
void TavZmdZS_ZFin();
void TavZmdZS_Close(KupDpmMsg* msg);
void TavZmdZS_ZCrc(KupDpmMsg* msg, unsigned char* bZsHeader);

// Every notification that reaches the sender calls this first: the
// stream's own request for its next step may be posted again.
void TavZmdZS_StepArrived();

// Binary headers and subpackets as the receiver asked for them: with every
// control byte escaped when its ZRINIT (the image given) has ESCCTL set,
// else the framing's own (zs_escape_all.cpp).
void TavZmdZS_SetEscapeAll(const unsigned char* zrinitImage);
void TavZmdZS_ResetEscapeAll();
void TavZmdZS_SendBinHeader(unsigned char type, const unsigned char* bytes);
void TavZmdZS_SendSubpacket(const unsigned char* data, int count, int kind);

// The name announced in the file offer: the last path component of `path`.
const char* TavZmdZS_AnnouncedName(const char* path);
