// Theory of operation: the caller's window is the library's; the transfer
// runs while TavZmdStep says so, and between steps this loop waits on the
// library's descriptor for as long as the step allows. The library's idle
// watch (set when the line was opened) cancels a silent transfer the way
// the user's cancel does.
#include "caller.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "notices.h"
#include "peer_wait.h"

namespace cli {
namespace {

// The C strings of a batch entry point's path list.
std::vector<const char*> PathTexts(const std::vector<std::string>& paths) {
  std::vector<const char*> texts;
  texts.reserve(paths.size());
  for (const std::string& p : paths) texts.push_back(p.c_str());
  return texts;
}

int Start(const Options& opts, TavZmdWindow hwnd, const std::string& dir,
          const std::vector<std::string>& sendPaths) {
  const bool send = opts.direction == Direction::Send;
  // File times always: a copy that keeps its date is what users expect;
  // and the library's texts in the user's language.
  TavZmdSetOptions(unsigned{TAVZMD_OPT_FILE_TIMES} | unsigned{TAVZMD_OPT_LOCALE_TEXTS} |
                   (opts.crc32 ? unsigned{TAVZMD_OPT_CRC32} : 0u) |
                   (opts.escapeAll ? unsigned{TAVZMD_OPT_ESCAPE_ALL} : 0u) |
                   (opts.recursive ? unsigned{TAVZMD_OPT_TREE_NAMES} : 0u) |
                   (opts.dirs ? unsigned{TAVZMD_OPT_DIRS} : 0u));
  switch (opts.protocol) {
    case Protocol::Zmodem: {
      if (!send) return TavZmdZMODEM_R(hwnd, dir.c_str(), static_cast<int>(opts.onExists), 0);
      if (sendPaths.size() <= 1) return TavZmdZMODEM_S(hwnd, "");
      const std::vector<const char*> paths = PathTexts(sendPaths);
      return TavZmdZMODEM_SBatch(hwnd, paths.data(), static_cast<int>(paths.size()));
    }
    case Protocol::XmodemSum:
      // A checksum sender would answer a CRC receiver's "C" with checksum
      // blocks it cannot take; the CRC sender serves both openings.
      return send ? TavZmdXS_CRC(hwnd, "", 0) : TavZmdXR_SUM(hwnd, "", 0);
    case Protocol::XmodemCrc:
      return send ? TavZmdXS_CRC(hwnd, "", 0) : TavZmdXR_CRC(hwnd, "", 0);
    case Protocol::Xmodem1k:
      return send ? TavZmdXS_1K(hwnd, "", 0) : TavZmdXR_1K(hwnd, "", 0);
    case Protocol::Ymodem:
    case Protocol::YmodemG: {
      const int onExists = static_cast<int>(opts.onExists);
      if (!send) {
        return opts.protocol == Protocol::YmodemG ? TavZmdYR_G(hwnd, dir.c_str(), onExists)
                                                  : TavZmdYR(hwnd, dir.c_str(), onExists);
      }
      // The sender streams whenever the receiver asks with "G".
      const std::vector<const char*> paths = PathTexts(sendPaths);
      return TavZmdYS(hwnd, paths.data(), static_cast<int>(paths.size()));
    }
  }
  return 0;
}

// How often the loop looks whether the peer has kept us waiting long.
constexpr int kPeerWaitCheckMs = 250;

// The library's loop, a step at a time, until the transfer has ended.
void RunSteps(TavZmdWindow hwnd, PeerWait& peer) {
  pollfd wait{TavZmdLoopFd(), POLLIN, 0};
  for (int ms; (ms = TavZmdStep(hwnd)) >= 0;) {
    const std::string waiting = peer.Due();
    // Held until the end (stderr is the line's terminal), it would be stale.
    if (!waiting.empty() && !NoticesHeld()) Notice(waiting);
    if (peer.Pending() && ms > kPeerWaitCheckMs) ms = kPeerWaitCheckMs;
    if (ms > 0) ::poll(&wait, 1, ms);
  }
}

// A send that did not start: the file the library could not open, found
// the same way while the line still holds its descriptors (a small limit
// of open files), with the system's reason.
std::string UnopenableFile(const std::vector<std::string>& sendPaths) {
  for (const std::string& path : sendPaths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    ::close(fd);
  }
  return "";
}

}  // namespace

TransferReport RunTransfer(const Options& opts, TavZmdLine* line, const IdleWatch& idle,
                           const std::string& dir, const std::vector<std::string>& sendPaths) {
  TransferReport report;
  TavZmdWindow hwnd = TavZmdCreateWindow(line, nullptr, nullptr);
  if (!hwnd) {
    report.notStarted = TavZmdLastError();
    TavZmdCloseLine(line);
    return report;
  }
  const auto begin = std::chrono::steady_clock::now();
  PeerWait peer;
  peer.Begin(opts.direction == Direction::Send);
  report.started = Start(opts, hwnd, dir, sendPaths) == 1;
  if (!report.started) report.notStarted = UnopenableFile(sendPaths);
  if (report.started) {
    RunSteps(hwnd, peer);
    report.idleTimedOut = idle.fired;
    report.silentSeconds = static_cast<double>(TavZmdLineSilentMs(line)) / 1000.0;
  }
  peer.End();
  TavZmdCloseLine(line);
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  TavZmdGetResult(&report.result);
  TavZmdDestroyWindow(hwnd);
  return report;
}

}  // namespace cli
