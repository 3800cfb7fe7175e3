// YMODEM and YMODEM-g (PRT_YMODEM and PRT_YMODEM_G), ours: a batch of files over
// XMODEM-1K blocks, each file announced by block 0 (name, size, time). The
// receive side is the XMODEM receiver with its batch turned on; the send
// side is an engine of its own, since it streams under "G".
#pragma once

#include "framework/kupdpm.h"

// The sender's time-out: how long it waits for an answer before it asks
// again (a block, an EOT), as the XMODEM sender waits after an EOT.
constexpr int kYmodemAnswerSec = 10;

// The send engine. Begin takes the batch (the first file is open in the
// record) before the window's first notification.
void TavZmdYS_Begin(const char* const* paths, int count);
bool TavZmdYS_Running();
win::LRESULT TavZmdYS_OnNotify(KupDpmMsg* msg, void* param);
void TavZmdYS_OnTimeOut();
void TavZmdYS_End(int outcome);
void TavZmdYS_Reset();

// Turns the XMODEM receiver into the YMODEM one for the transfer whose
// window was just made: it waits for block 0 and asks with "G" (streaming)
// or "C".
void TavZmdXR_BeginBatch(bool streaming);
