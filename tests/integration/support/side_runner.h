// Runs one transfer in this process the way a terminal program does: a
// caller window that owns the port, the Ui answering the file dialog with a
// given path, and the message loop until the caller gets the final data
// notification. Used by the tests that fork our two sides against each other.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/port/link.h"
#include "lockstep.h"
#include "platform/clock.h"
#include "platform/win.h"

namespace sides {

struct SideRun {
  // Calls one entry point with the caller window; returns its result.
  std::function<int(win::HWND caller)> start;
  std::string dialogPath;   // the open or save dialog's answer
  int limitSeconds = 3600;  // virtual time after which the run is abandoned
};

// The outcome of TavZmdGetResult, or -1 when the entry point refused, or -2
// when the time limit passed.
int RunTransferSide(std::unique_ptr<host::Link> link, win::Clock& clock, const SideRun& run);

// `receiver` in this process and `sender` in a forked one, each on its end
// of a line with the faults given for each direction.
lockstep::PairResult RunReceiverAndSender(const SideRun& receiver, const SideRun& sender,
                                          host::MemoryFaults toSender = {},
                                          host::MemoryFaults toReceiver = {});

// The three XMODEM forms, each with its receive and send entry point.
struct XmodemForm {
  const char* name;
  int (*receive)(win::HWND, const char*, int);
  int (*send)(win::HWND, const char*, int);
  std::size_t block;
};
extern const XmodemForm kXmodemForms[3];

}  // namespace sides
