// What the files of the caller interface share: the line record behind the
// public handle, the last error text, the fixed answer the one-call
// transfers give the file dialogs, and the guard that keeps exceptions
// inside the library.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "host/port/port.h"
#include "tavzmd/caller.h"

struct TavZmdLine {
  std::unique_ptr<host::Port> port;
  // Line-state entries of stdin and stdout made raw for "-" (-1: none).
  int rawEntries[2] = {-1, -1};
  // The idle watch: its loop timer, the time from which silence counts,
  // and whether it cancelled the transfer running now.
  int idleTimer = -1;
  win::Nanos idleSince{0};
  bool idleFired = false;
  TavZmdLineOptions options{};
};

namespace caller {

// Sets the text TavZmdLastError returns and the code of TavZmdLastErrorCode.
void SetError(TavZmdErrorCode code, std::string text) noexcept;

// Whether a transfer runs now (its window exists).
bool TransferRunning();

// Lines closed while their transfer ran are closed for good once it has
// ended; each call of the loop and each new line looks.
void FinishClosedLines();

// While set (not empty), the file dialogs are answered with this path and
// the ask callback is not called for them; empty restores the callback.
void AnswerFileDialogsWith(std::string path);

// Stdin and stdout made raw where they are terminals of their own (not a
// pty's master side); the entries go back through RestoreStdio.
void MakeStdioRaw(int entries[2]);
void RestoreStdio(int entries[2]);

// Runs `body`; an exception it throws becomes the last error and `failure`
// is returned, since none may reach a C caller.
template <typename R, typename Body>
R Guarded(R failure, Body body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    SetError(TAVZMD_ERROR_SYSTEM, std::string("internal error: ") + e.what());
  } catch (...) {
    SetError(TAVZMD_ERROR_SYSTEM, "internal error");
  }
  return failure;
}

}  // namespace caller
