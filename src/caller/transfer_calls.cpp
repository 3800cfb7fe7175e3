// One call per direction: checks what it was given, opens the line, makes
// the window, answers the file dialogs with the caller's path, starts the
// protocol's entry point, runs the transfer and closes everything again.
// What the arguments alone show to be impossible is refused before the
// line is opened, so nothing reaches the line for a transfer that cannot be.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
      caller::SetError(TAVZMD_ERROR_NOT_STARTED, "the transfer could not be started");
    }
    caller::AnswerFileDialogsWith("");
    TavZmdDestroyWindow(window);
  }
  TavZmdCloseLine(line);
  return outcome;
}

// The protocols whose files the sender names: several on send, into a
// directory on receive.
bool Batched(int protocol) {
  return protocol == TAVZMD_PROTOCOL_ZMODEM || protocol == TAVZMD_PROTOCOL_YMODEM ||
         protocol == TAVZMD_PROTOCOL_YMODEM_G;
}

bool Known(int protocol) {
  return protocol >= TAVZMD_PROTOCOL_ZMODEM && protocol <= TAVZMD_PROTOCOL_YMODEM_G;
}

// An argument that cannot be used; a file or directory named that cannot.
bool Refuse(std::string text) {
  caller::SetError(TAVZMD_ERROR_ARGUMENT, std::move(text));
  return false;
}
bool RefuseFile(std::string text) {
  caller::SetError(TAVZMD_ERROR_FILE, std::move(text));
  return false;
}

bool RefuseErrno(const std::string& path) { return RefuseFile(path + ": " + std::strerror(errno)); }

bool SendFilesUsable(int protocol, const char* const* paths, int count) {
  if (!Known(protocol)) return Refuse("unknown protocol " + std::to_string(protocol));
  if (!paths || count < 1) return Refuse("no file to send");
  if (count > 1 && !Batched(protocol)) return Refuse("an XMODEM send takes exactly one file");
  for (int i = 0; i < count; ++i) {
    if (!paths[i]) return Refuse("file " + std::to_string(i + 1) + " of the send is NULL");
    const std::string path = paths[i];
    struct stat st {};
    if (path.empty()) return Refuse("file " + std::to_string(i + 1) + " of the send has no name");
    if (::stat(paths[i], &st) != 0) return RefuseErrno(path);
    if (S_ISDIR(st.st_mode)) return RefuseFile(path + ": is a directory");
    if (!S_ISREG(st.st_mode)) return RefuseFile(path + ": not a regular file");
    if (::access(paths[i], R_OK) != 0) return RefuseErrno(path);
  }
  return true;
}

bool ReceiveTargetUsable(int protocol, const std::string& to, int onExists) {
  if (!Known(protocol)) return Refuse("unknown protocol " + std::to_string(protocol));
  if (onExists < TAVZMD_ON_EXISTS_ASK || onExists > TAVZMD_ON_EXISTS_SKIP)
    return Refuse("unknown onExists " + std::to_string(onExists));
  struct stat st {};
  if (Batched(protocol)) {
    const std::string dir = to.empty() ? "." : to;
    if (::stat(dir.c_str(), &st) != 0) return RefuseErrno(dir);
    if (!S_ISDIR(st.st_mode)) return RefuseFile(dir + ": " + std::strerror(ENOTDIR));
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return RefuseErrno(dir);
    return true;
  }
  // XMODEM names no file: the one given is written, and an existing one
  // is replaced only when the caller said so.
  if (to.empty()) return Refuse("an XMODEM receive needs a file to write");
  if (::stat(to.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return RefuseFile(to + ": is a directory");
    if (onExists != TAVZMD_ON_EXISTS_OVERWRITE) return RefuseFile(to + ": exists");
  }
  return true;
}

}  // namespace

extern "C" {

int TavZmdSendFiles(const char* line, const TavZmdLineOptions* lineOptions, int protocol,
                    unsigned options, const char* const* paths, int count) {
  return caller::Guarded<int>(TAVZMD_NONE, [&] {
    if (!SendFilesUsable(protocol, paths, count)) return static_cast<int>(TAVZMD_NONE);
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
  });
}

int TavZmdReceiveFiles(const char* line, const TavZmdLineOptions* lineOptions, int protocol,
                       unsigned options, const char* target, int onExists) {
  return caller::Guarded<int>(TAVZMD_NONE, [&] {
    const std::string to = target ? target : "";
    if (!ReceiveTargetUsable(protocol, to, onExists)) return static_cast<int>(TAVZMD_NONE);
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
  });
}

}  // extern "C"
