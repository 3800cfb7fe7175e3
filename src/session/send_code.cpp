// One control byte out through the port library, our cancel, the wait for what is
// queued to leave, and the dropping of what waits in the receive queue.
#include "host/port/port.h"
#include "session/services.h"

int TavZmdSendCode(int nCode) {
  const unsigned char byte = static_cast<unsigned char>(nCode & 0xFF);
  return tavhpt::SendBytes(&byte, 1);
}

// Eight CAN stop every peer of every form: a ZMODEM one needs five in a
// row, an XMODEM or YMODEM one two, and one that empties its input as it
// answers a block still finds two of them behind what it dropped.
void TavZmdSendCanRun() {
  constexpr int kCans = 8;
  constexpr int kCan = 0x18;
  for (int i = 0; i < kCans; ++i) TavZmdSendCode(kCan);
}

// The ten backspaces erase the CANs from a ZMODEM peer's command line.
void TavZmdSendCancel() {
  constexpr int kBackspaces = 10;
  constexpr int kBackspace = 0x08;
  TavZmdSendCanRun();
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
