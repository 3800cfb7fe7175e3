// What the engines and the window need from the layers above them, the one
// way up: the entry points fill the table in before a transfer's window is
// made, so that nothing below links against what stands above it.
#pragma once

#include "platform/win.h"

// Answers to the existing-file question (the dialog's buttons).
enum TavZmdExistingAnswer : int {
  kAnswerOverwrite = 1,
  kAnswerContinue = 2,
  kAnswerRename = 3,
  kAnswerCancel = 4,
  kAnswerBackup = 5,  // ours: keep the old file under its backup name, then overwrite
  kAnswerSkip = 6,    // ours: the same as kAnswerCancel, for a caller whose cancel ends more
};

struct TavZmdUpcalls {
  // The existing-file question, owned by the transfer window.
  int (*askExistingFile)(win::HWND owner);
  // Ends the ZMODEM send of `zmodemWindow` and sends its file by XMODEM in
  // the form the receiver's start byte asks for (NAK or 'C').
  void (*handOverToXmodem)(win::HWND zmodemWindow, unsigned char startByte);
};

TavZmdUpcalls& TavZmdUp();
