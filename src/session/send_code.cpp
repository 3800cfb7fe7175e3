// One control byte out through the port library, our cancel, the wait for what is
// queued to leave, and the dropping of what waits in the receive queue.
#include "host/port/port.h"
#include "session/services.h"

int TavZmdSendCode(int nCode) {
  const unsigned char byte = static_cast<unsigned char>(nCode & 0xFF);
  return tavhpt::SendBytes(&byte, 1);
}

// Eight CAN stop every peer of every form: a ZMODEM one needs five in a
// row, an XMODEM or YMODEM one two, and a peer that read one CAN as part
// of a garbled block or answer still sees a run after it. The ten
// backspaces erase them from a peer's command line.
void TavZmdSendCancel() {
  constexpr int kCans = 8;
  constexpr int kBackspaces = 10;
  constexpr int kCan = 0x18;
  constexpr int kBackspace = 0x08;
  for (int i = 0; i < kCans; ++i) TavZmdSendCode(kCan);
  for (int i = 0; i < kBackspaces; ++i) TavZmdSendCode(kBackspace);
}

void TavZmdDropInput() {
  win::DWORD waiting = 0;
  if (tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE) == 0) return;
  tavhpt::SkipBytes(waiting);
}

void TavZmdWaitForSendQueue() {
  // Queue-size checks: the port writes what it can at each one, so a few
  // control bytes are out long before the last.
  constexpr int kDrainChecks = 30;
  for (int i = 0; i < kDrainChecks; ++i) {
    win::DWORD unsent = 0;
    tavhpt::QueueSize(&unsent, tavhpt::KND_TAVHPT_SENDQUE);
    if (unsent == 0) break;
  }
}
