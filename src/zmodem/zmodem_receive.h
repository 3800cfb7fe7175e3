// The ZMODEM receiver: state machine, incoming file, data.
#pragma once

#include <cstdint>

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
};

int TavZmdZR_OnNotify(KupDpmMsg* msg);
// Drop the receiver's buffers and per-transfer state (window destruction).
void TavZmdZR_Reset();
