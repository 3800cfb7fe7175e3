// The port library on Windows: one COM port through the communications API.
//
// Theory of operation. An I/O thread owns the overlapped reads and writes:
// it reads while the receive queue has room and writes while the send queue
// holds bytes. What it reads lands in `incoming`; the caller's thread moves
// it into `rx` at its next port call, so a PeekBytes view stays valid until
// then. The notification policy is the Linux port's: `changed` records that
// bytes arrived, bytes were taken while others wait, or the send queue fell
// to its low-water mark; the port's own hidden window (on the caller's
// thread) posts one 0x502 when `changed` is set and none is outstanding,
// then posts itself a marker. Posted messages are handed out in order, so
// when the marker arrives the notification has been handled and the next
// one may go; before it goes, due input, paint and timers are handled,
// which a stream of posted messages would hold back. The tick is a thread
// timer that posts 0x505.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "host/port/port.h"

namespace tavhpt {

struct ComPort {
  HANDLE device = INVALID_HANDLE_VALUE;
  HANDLE thread = nullptr;
  HANDLE wake = nullptr;  // the I/O thread re-checks its queues
  bool stopping = false;
  HWND window = nullptr;  // the port's own, on the caller's thread
  CRITICAL_SECTION lock;

  // Shared with the I/O thread, under `lock`.
  std::vector<unsigned char> incoming;
  std::vector<unsigned char> tx;
  std::size_t txInFlight = 0;  // taken from tx by the I/O thread, not yet written
  std::size_t rxTotal = 0;     // rx plus incoming: the receive queue's size
  bool lost = false;
  bool kickQueued = false;  // a wake-up of `window` is on its way

  // The caller's thread only.
  std::vector<unsigned char> rx;
  std::size_t rxHead = 0;  // bytes of rx already taken
  bool keeping = false;    // KeepTaken: what is taken is also kept, in `kept`
  std::vector<unsigned char> kept;
  DCB settings{};
  bool dropNul = true;
  bool holdSends = false;
  bool changed = false;
  bool posted = false;
  bool lossReported = false;
  HWND notifyWindow = nullptr;
  DWORD mode = 0;
  HWND tickWindow = nullptr;
  DWORD tickId = 0;
  UINT_PTR tickTimer = 0;
};

// The open port, or none.
ComPort* CurrentComPort();
// Moves what the I/O thread read into rx; the caller's thread only.
void GatherIncoming(ComPort* p);
// Asks the port's window to run the notification policy (any thread).
void KickPort(ComPort* p);
// Wakes the I/O thread.
void WakeIo(ComPort* p);

}  // namespace tavhpt
