// The four kinds of line: stdin/stdout, a device, an outgoing TCP
// connection and a one-shot TCP listener.
#include "line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace cli {
namespace {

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

}  // namespace

std::unique_ptr<host::Link> OpenLine(const Options& opts, std::string* error) {
  if (opts.line == "-") return host::StdioLink();
  std::string rest, hostName, port;
  const bool connect = StartsWith(opts.line, "tcp:", &rest);
  if (connect || StartsWith(opts.line, "listen:", &rest)) {
    if (!SplitHostPort(rest, &hostName, &port)) {
      *error = opts.line + ": expected HOST:PORT";
      return nullptr;
    }
    if (!PortInRange(port)) {
      *error = opts.line + ": the port must be 1 to 65535";
      return nullptr;
    }
    return connect ? host::ConnectTcpLink(hostName, port, error)
                   : host::ListenTcpLink(hostName, port, error);
  }
  host::SerialOptions serial;
  serial.baud = opts.baud;
  serial.flow = opts.flow == Flow::RtsCts ? host::Flow::RtsCts : host::Flow::None;
  serial.watchCarrier = opts.carrier;
  return host::OpenSerialLink(opts.line, serial, error);
}

bool SameTerminal(int fd, const host::Link& link) {
  if (!::isatty(fd) || link.ReadFd() < 0 || !::isatty(link.ReadFd())) return false;
  struct stat a {
  }, b{};
  if (::fstat(fd, &a) != 0 || ::fstat(link.ReadFd(), &b) != 0) return false;
  return a.st_rdev == b.st_rdev;
}

}  // namespace cli
