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

int TavZmdZS_OnNotify(KupDpmMsg* msg);
void TavZmdZS_Reset();
