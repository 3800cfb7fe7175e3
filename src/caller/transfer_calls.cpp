// One call per direction: opens the line, makes the window, answers the
// file dialogs with the caller's path, starts the protocol's entry point,
// runs the transfer and closes everything again.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "caller/caller_internal.h"

namespace {

// Opens the line and runs what `start` starts on the window; the outcome,
// or TAVZMD_NONE with the error set.
template <typename Start>
int RunOnLine(const char* lineName, const TavZmdLineOptions* lineOptions, const std::string& answer,
              unsigned options, Start start) {
  TavZmdLine* line = TavZmdOpenLine(lineName, lineOptions);
  if (!line) return TAVZMD_NONE;
  TavZmdWindow window = TavZmdCreateWindow(line, nullptr, nullptr);
  int outcome = TAVZMD_NONE;
  if (window) {
    caller::AnswerFileDialogsWith(answer);
    TavZmdSetOptions(options);
    if (start(window) == 1) {
      outcome = TavZmdRun(window);
    } else {
      caller::SetError("the transfer could not be started");
    }
    caller::AnswerFileDialogsWith("");
    TavZmdDestroyWindow(window);
  }
  TavZmdCloseLine(line);
  return outcome;
}

bool Exists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0;
}

// The protocols whose files the sender names: several on send, into a
// directory on receive.
bool Batched(int protocol) {
  return protocol == TAVZMD_PROTOCOL_ZMODEM || protocol == TAVZMD_PROTOCOL_YMODEM ||
         protocol == TAVZMD_PROTOCOL_YMODEM_G;
}

}  // namespace

extern "C" {

int TavZmdSendFiles(const char* line, const TavZmdLineOptions* lineOptions, int protocol,
                    unsigned options, const char* const* paths, int count) {
  if (!paths || count < 1 || (count > 1 && !Batched(protocol))) {
    caller::SetError(count > 1 ? "an XMODEM send takes exactly one file" : "no file to send");
    return TAVZMD_NONE;
  }
  const std::string first = paths[0];
  return RunOnLine(line, lineOptions, first, options, [&](TavZmdWindow w) {
    switch (protocol) {
      case TAVZMD_PROTOCOL_ZMODEM:
        if (count == 1) return TavZmdZMODEM_S(w, "");
        return TavZmdZMODEM_SBatch(w, paths, count);
      case TAVZMD_PROTOCOL_XMODEM:
        // A checksum sender would answer a CRC receiver's "C" with checksum
        // blocks it cannot take; the CRC sender serves both openings.
      case TAVZMD_PROTOCOL_XMODEM_CRC:
        return TavZmdXS_CRC(w, "", 0);
      case TAVZMD_PROTOCOL_XMODEM_1K:
        return TavZmdXS_1K(w, "", 0);
      case TAVZMD_PROTOCOL_YMODEM:
      case TAVZMD_PROTOCOL_YMODEM_G:
        return TavZmdYS(w, paths, count);
      default:
        return 0;
    }
  });
}

int TavZmdReceiveFiles(const char* line, const TavZmdLineOptions* lineOptions, int protocol,
                       unsigned options, const char* target, int onExists) {
  const std::string to = target ? target : "";
  if (!Batched(protocol)) {
    // XMODEM names no file: the one given is written, and an existing one
    // is replaced only when the caller said so.
    if (to.empty()) {
      caller::SetError("an XMODEM receive needs a file to write");
      return TAVZMD_NONE;
    }
    if (Exists(to.c_str()) && onExists != 1) {
      caller::SetError(to + ": exists");
      return TAVZMD_NONE;
    }
  }
  return RunOnLine(line, lineOptions, Batched(protocol) ? "" : to, options, [&](TavZmdWindow w) {
    switch (protocol) {
      case TAVZMD_PROTOCOL_ZMODEM:
        return TavZmdZMODEM_R(w, to.c_str(), onExists, 0);
      case TAVZMD_PROTOCOL_XMODEM:
        return TavZmdXR_SUM(w, "", 0);
      case TAVZMD_PROTOCOL_XMODEM_CRC:
        return TavZmdXR_CRC(w, "", 0);
      case TAVZMD_PROTOCOL_XMODEM_1K:
        return TavZmdXR_1K(w, "", 0);
      case TAVZMD_PROTOCOL_YMODEM:
        return TavZmdYR(w, to.c_str(), onExists);
      case TAVZMD_PROTOCOL_YMODEM_G:
        return TavZmdYR_G(w, to.c_str(), onExists);
      default:
        return 0;
    }
  });
}

}  // extern "C"
