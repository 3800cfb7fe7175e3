// The caller's line: the four kinds of name a line has (stdin/stdout, a device,
// an outgoing TCP connection, a one-shot TCP listener) or the caller's own
// descriptors, under one port that the entry points then use; and the idle
// watch, which cancels a transfer whose line has been silent too long.
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "caller/caller_internal.h"
#include "host/progress/progress.h"
#include "platform/line_lock.h"
#include "platform/loop.h"
#include "platform/saved_line_state.h"
#include "session/tavzmd_data.h"

namespace {

// How often the idle watch looks: a second is fine-grained enough for a
// time-out counted in whole seconds.
constexpr std::chrono::seconds kIdleCheckPeriod{1};
// The last answer (an ACK, a cancel) must leave before the line closes;
// 5 s carries the few kilobytes an engine queues even at 9600 baud.
constexpr std::chrono::seconds kCloseDrain{5};

// Splits "HOST:PORT" at its last colon (so that "[::1]:23" keeps its host).
bool SplitHostPort(const std::string& text, std::string* hostName, std::string* port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  *hostName = text.substr(0, colon);
  *port = text.substr(colon + 1);
  if (hostName->size() > 2 && hostName->front() == '[' && hostName->back() == ']') {
    *hostName = hostName->substr(1, hostName->size() - 2);
  }
  return true;
}

// A numeric port must be one TCP has (1-65535): the system would take
// 99999 modulo 65536 and listen somewhere else. A service name is the
// system's to look up.
bool PortInRange(const std::string& port) {
  if (port.find_first_not_of("0123456789") != std::string::npos) return true;
  if (port.size() > 5) return false;
  const long n = std::stol(port);
  return n >= 1 && n <= 65535;
}

bool StartsWith(const std::string& text, const char* prefix, std::string* rest) {
  const std::string p = prefix;
  if (text.compare(0, p.size(), p) != 0) return false;
  *rest = text.substr(p.size());
  return true;
}

std::unique_ptr<host::Link> OpenLink(const std::string& lineName, const TavZmdLineOptions& options,
                                     std::string* error) {
  if (lineName == "-") return host::StdioLink();
  std::string rest, hostName, port;
  const bool connect = StartsWith(lineName, "tcp:", &rest);
  if (connect || StartsWith(lineName, "listen:", &rest)) {
    if (!SplitHostPort(rest, &hostName, &port)) {
      *error = lineName + ": expected HOST:PORT";
      return nullptr;
    }
    if (!PortInRange(port)) {
      *error = lineName + ": the port must be 1 to 65535";
      return nullptr;
    }
    return connect ? host::ConnectTcpLink(hostName, port, error)
                   : host::ListenTcpLink(hostName, port, error, options.idleTimeoutSec,
                                         host::CancelSignalFd());
  }
  host::SerialOptions serial;
  serial.baud = options.baud ? options.baud : serial.baud;
  serial.flow = options.rtsCts ? host::Flow::RtsCts : host::Flow::None;
  serial.watchCarrier = options.carrier != 0;
  return host::OpenSerialLink(lineName, serial, error);
}

// Silence counts from the later of the last byte and the start of the
// transfer running now; each transfer is cancelled once.
void CheckIdle(TavZmdLine* line) {
  win::Clock& clock = win::Loop::Get().GetClock();
  if (!TavZmdData.hWnd) {
    line->idleSince = clock.Now();
    line->idleFired = false;
    return;
  }
  if (line->idleFired) return;
  const win::Nanos limit = std::chrono::seconds(line->options.idleTimeoutSec);
  const win::Nanos last = std::max(line->port->LastActivity(), line->idleSince);
  if (clock.Now() - last < limit) return;
  line->idleFired = true;
  if (line->options.onIdleTimeout) line->options.onIdleTimeout(line->options.idleUser);
  host::RequestCancel();
}

// Lines closed while their transfer ran: their ports stay until it ends.
std::vector<TavZmdLine*> closedLines;

void Destroy(TavZmdLine* line) {
  if (host::Port::Current() == line->port.get()) {
    tavhpt::SetNotifyWindow(nullptr, 0);
    host::Port::SetCurrent(nullptr);
  }
  line->port.reset();
  caller::RestoreStdio(line->rawEntries);
  delete line;
}

// A new line would become the port the running transfer uses; the library
// has one thread, which runs that transfer, so the new line cannot wait for
// its turn inside the call: it is refused, and the caller opens it after.
// The options as this version knows them: the bytes the caller's size
// covers (a size of 0: all of them), the rest at their defaults.
TavZmdLineOptions TakenOptions(const TavZmdLineOptions* given) {
  TavZmdLineOptions taken{};
  if (given) {
    const std::size_t size =
        given->size == 0 ? sizeof taken : std::min<std::size_t>(given->size, sizeof taken);
    std::memcpy(&taken, given, size);
  }
  taken.size = static_cast<unsigned>(sizeof taken);
  return taken;
}

bool RefusedWhileTransferRuns() {
  caller::FinishClosedLines();
  if (!caller::TransferRunning()) return false;
  caller::SetError(TAVZMD_ERROR_BUSY,
                   "a transfer is running; a line can be opened once it has ended");
  return true;
}

bool DescriptorOpen(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

TavZmdLine* Attach(std::unique_ptr<host::Link> link, const TavZmdLineOptions* options) {
  auto* line = new TavZmdLine;
  if (options) line->options = *options;
  host::PortOptions portOptions;
  if (line->options.tickMs) portOptions.tickMs = line->options.tickMs;
  portOptions.trace = line->options.trace;
  line->port = std::make_unique<host::Port>(std::move(link), portOptions);
  host::Port::SetCurrent(line->port.get());
  if (line->options.idleTimeoutSec) {
    win::Loop& loop = win::Loop::Get();
    line->idleSince = loop.GetClock().Now();
    line->idleTimer =
        loop.AddTimer(kIdleCheckPeriod, kIdleCheckPeriod, [line] { CheckIdle(line); });
  }
  return line;
}

}  // namespace

namespace caller {

void FinishClosedLines() {
  if (TransferRunning()) return;
  std::vector<TavZmdLine*> lines;
  lines.swap(closedLines);
  for (TavZmdLine* line : lines) Destroy(line);
}

}  // namespace caller

extern "C" {

TavZmdLine* TavZmdOpenLine(const char* lineName, const TavZmdLineOptions* options) {
  return caller::Guarded<TavZmdLine*>(nullptr, [&]() -> TavZmdLine* {
    if (!lineName || lineName[0] == '\0') {
      caller::SetError(TAVZMD_ERROR_ARGUMENT,
                       lineName ? "the line's name is empty" : "no line named");
      return nullptr;
    }
    if (RefusedWhileTransferRuns()) return nullptr;
    const TavZmdLineOptions taken = TakenOptions(options);
    std::string error;
    std::unique_ptr<host::Link> link = OpenLink(lineName, taken, &error);
    if (!link) {
      caller::SetError(TAVZMD_ERROR_LINE, error);
      return nullptr;
    }
    TavZmdLine* line = Attach(std::move(link), &taken);
    // Last, so that a caller who installs its signal handlers next leaves
    // no moment in which the terminal is raw and a signal would kill it.
    if (std::string(lineName) == "-") caller::MakeStdioRaw(line->rawEntries);
    return line;
  });
}

TavZmdLine* TavZmdOpenLineFds(int readFd, int writeFd, int own, const TavZmdLineOptions* options) {
  return caller::Guarded<TavZmdLine*>(nullptr, [&]() -> TavZmdLine* {
    for (const int fd : {readFd, writeFd}) {
      if (!DescriptorOpen(fd)) {
        caller::SetError(TAVZMD_ERROR_ARGUMENT,
                         "descriptor " + std::to_string(fd) + " is not open");
        return nullptr;
      }
    }
    if (RefusedWhileTransferRuns()) return nullptr;
    const std::string name =
        "descriptors " + std::to_string(readFd) + "," + std::to_string(writeFd);
    const TavZmdLineOptions taken = TakenOptions(options);
    return Attach(host::FdLink(readFd, writeFd, own != 0, name), &taken);
  });
}

int TavZmdLineFd(const TavZmdLine* line) { return line ? line->port->GetLink().ReadFd() : -1; }

long long TavZmdLineIdleMs(const TavZmdLine* line) {
  if (!line) return 0;
  const win::Nanos idle = win::Loop::Get().GetClock().Now() - line->port->LastActivity();
  return std::chrono::duration_cast<std::chrono::milliseconds>(idle).count();
}

long long TavZmdLineSilentMs(const TavZmdLine* line) {
  if (!line) return 0;
  const win::Nanos silent = win::Loop::Get().GetClock().Now() - line->port->LastHeard();
  return std::chrono::duration_cast<std::chrono::milliseconds>(silent).count();
}

void TavZmdCloseLine(TavZmdLine* line) {
  if (!line) return;
  if (line->idleTimer >= 0) win::Loop::Get().CancelTimer(line->idleTimer);
  line->idleTimer = -1;
  if (caller::TransferRunning() && host::Port::Current() == line->port.get()) {
    // The transfer on this line ends as a lost line would end it; its port
    // stays until then, and goes with the loop's next look after the end.
    line->port->Hangup();
    caller::Guarded(0, [&] {
      closedLines.push_back(line);
      return 0;
    });
    return;
  }
  line->port->DrainSend(kCloseDrain);
  Destroy(line);
}

void TavZmdRestoreLines(void) {
  win::RestoreSavedLineStates();
  win::RemoveLineLocks();
}

}  // extern "C"
