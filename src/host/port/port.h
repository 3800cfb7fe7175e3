// The port library: one Port over one Link, and the ordinal operations that
// the transfer library calls on the current port (namespace tavhpt).
//
// Notification policy: the tick (0x505, wParam 999) fires every tick_ms.
// Besides it, at the loop's idle hook the port posts one data notification
// (0x502, transfer mode, bytes waiting) when its state changed since the
// last one: bytes arrived, bytes were consumed while others still wait, or
// the send queue fell to its low-water mark. At most one is queued at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/port/link.h"
#include "platform/clock.h"
#include "platform/win.h"

namespace host {

// Receive queue bound: the waiting count always fits in the 16 bits of lParam.
constexpr std::size_t kReceiveQueueLimit = std::size_t{16} * 1024;
// The ZMODEM sender adds data only below this many unsent bytes.
constexpr std::size_t kSendLowWater = 3072;

struct PortOptions {
  // 10 ms: the engines still step a hundred times a second on a quiet
  // line (their time-outs and the cancel's effect stay prompt), which costs
  // nothing measurable; bytes never wait for it.
  unsigned tickMs = 10;
  std::FILE* trace = nullptr;  // hex dump of both directions, time-stamped
};

class Port {
 public:
  explicit Port(std::unique_ptr<Link> link, PortOptions options = {});
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // Makes this the port the ordinal operations use (null: none).
  static void SetCurrent(Port* port);
  static Port* Current();

  std::size_t ReceiveQueued() const;
  std::size_t SendQueued() const;
  bool CarrierLost() const;
  // Ends the line as a hang-up would: what is queued to send is dropped,
  // the descriptors are no longer read or written, and the notification
  // window hears carrier lost.
  void Hangup();
  std::uint64_t BytesIn() const;
  std::uint64_t BytesOut() const;
  // Clock time of the last byte moved in either direction.
  win::Nanos LastActivity() const;
  // When the last byte was received (our own sends do not count).
  win::Nanos LastHeard() const;
  // Runs the loop's pump until the send queue is empty or the time is up.
  bool DrainSend(win::Nanos limit);
  Link& GetLink();

  struct Impl;
  // The port's inside, for the ordinal operations (port_ops.cpp).
  Impl& Internals();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace host

namespace tavhpt {

using win::DWORD;

constexpr win::UINT MSG_DATA = 0x502;     // data notification
constexpr win::UINT MSG_CARRIER = 0x504;  // carrier state, wParam 0 = lost
constexpr win::UINT MSG_TICK = 0x505;     // tick, wParam = tick id
constexpr int KND_TAVHPT_SENDQUE = 0;
constexpr int KND_TAVHPT_RECVQUE = 1;

// The settings record in the layout of the Win32 DCB; the flags word holds
// the bit fields (fNull is 0x800).
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD Flags;
  win::WORD wReserved;
  win::WORD XonLim;
  win::WORD XoffLim;
  win::BYTE ByteSize;
  win::BYTE Parity;
  win::BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  win::WORD wReserved1;
};
constexpr DWORD DCB_fNull = 0x800;

// Each operates on host::Port::Current(); without a port they fail (0 or -1).
int SendBytes(const void* buffer, DWORD count);  // ordinal 16: 0 on failure
int ReadBytes(void* buffer, DWORD count);        // ordinal 17: read, 0 none, -1 error
int ReadByte();                                  // ordinal 19: the byte, -1 when none
// Ours, beside the ordinals: the bytes waiting in the receive queue, in
// order, without taking them (valid until the next port call). Readers that
// must not take a byte past the end of their unit look ahead with it and
// then take a whole run in one ReadBytes. Returns the count, 0 for none.
DWORD PeekBytes(const unsigned char** data);
// Ours: takes up to `count` waiting bytes without copying them, for a
// reader that has used them where PeekBytes showed them. Returns the count.
DWORD SkipBytes(DWORD count);
// Ours: while held, SendBytes only queues; the release (and QueueSize of
// the send queue) writes what was queued, in one go. A sender that puts
// several pieces out in one step holds for the step: one system call
// instead of one per piece, the bytes on the line unchanged.
void HoldSends(bool hold);
// Ours: drops what waits unsent in the send queue, and on a terminal
// device what its driver still holds, so that what is sent next leaves at
// once: after a cancel, unsent data is worthless. Returns the count
// dropped from the send queue.
DWORD DropUnsent();
// Ours: from KeepTaken(true) on, every byte taken from the receive queue
// is also kept; KeepTaken(false) forgets them, PutBackKept makes them wait
// again in front of the others (and stops keeping). For a receive that
// may turn out to have had no sender: what it took was text.
void KeepTaken(bool keep);
void PutBackKept();
// Ours: drops what waits in the receive queue and what the line holds for
// it now: before a receive's first word, that is an earlier session's (a
// cancelled transfer's CAN bytes), not the peer's answer. Returns the count.
DWORD DropWaiting();
int QueueSize(DWORD* count, int kind);                               // ordinal 36: 0 on failure
DCB* GetSettings();                                                  // ordinal 21
int ApplySettings();                                                 // ordinal 22
win::HWND SetNotifyWindow(win::HWND window, int reserved);           // ordinal 32: the previous one
void SetTransferMode(DWORD mode);                                    // ordinal 33
int StartTick(win::HWND window, DWORD id, int, int, int, int, int);  // ordinal 26: 0 on failure
int StopTick(win::HWND window, DWORD id);                            // ordinal 27
int EndCall(DWORD* a, DWORD* b);                                     // ordinal 5

}  // namespace tavhpt
