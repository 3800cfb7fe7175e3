// A Link is the byte pipe under a Port: a descriptor pair (serial device,
// pty, TCP socket, stdin/stdout, pipes) or an in-memory pair for tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace host {

class Link {
 public:
  virtual ~Link() = default;
  // Non-blocking. Return bytes moved, 0 when nothing can move now, -1 when the
  // line is gone (hang-up, end of file, I/O error).
  virtual ssize_t Read(void* buffer, std::size_t size) = 0;
  virtual ssize_t Write(const void* data, std::size_t size) = 0;
  // Descriptors the loop should watch; -1 for a link without descriptors,
  // which calls the wake-up function instead when it can move bytes.
  virtual int ReadFd() const { return -1; }
  virtual int WriteFd() const { return -1; }
  // A sink: a link that can call it keeps it, the others drop it.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual void SetWakeup(std::function<void()> wake) { (void)wake; }
  // Drops what the line's driver still holds unsent, where it can (a
  // terminal device's output queue); elsewhere nothing.
  virtual void DiscardOutput() {}
  // False once a serial line opened with carrier watching has lost DCD.
  virtual bool CarrierPresent() { return true; }
  virtual std::string Describe() const = 0;
};

enum class Flow { None, RtsCts };

struct SerialOptions {
  unsigned baud = 115200;
  Flow flow = Flow::None;
  bool watchCarrier = false;
};

// Each factory returns null and fills *error ("PATH: reason") on failure.
std::unique_ptr<Link> OpenSerialLink(const std::string& path, const SerialOptions& opts,
                                     std::string* error);
std::unique_ptr<Link> ConnectTcpLink(const std::string& hostName, const std::string& port,
                                     std::string* error);
// Accepts exactly one connection, blocking until it arrives, for at most
// `waitSec` seconds (0: for ever), or until `abortFd` (-1: none) becomes
// readable: the user's cancel.
std::unique_ptr<Link> ListenTcpLink(const std::string& hostName, const std::string& port,
                                    std::string* error, unsigned waitSec = 0, int abortFd = -1);
// Reads fd 0, writes fd 1; the caller owns the terminal mode.
std::unique_ptr<Link> StdioLink();
// Any descriptor pair (pipes, socketpair halves); closes them when `own`.
std::unique_ptr<Link> FdLink(int readFd, int writeFd, bool own, std::string name);

// Faults an in-memory endpoint applies to the bytes it sends, from a fixed seed.
struct MemoryFaults {
  std::uint64_t seed = 1;
  double dropRate = 0;         // probability that a byte is lost
  double corruptRate = 0;      // probability that a byte is changed
  std::uint64_t cutAfter = 0;  // 0: never; else the line dies after this many bytes
};

// Two connected endpoints; bytes are held back while the other side's
// receive queue is full, so nothing is lost unless a fault says so.
std::pair<std::unique_ptr<Link>, std::unique_ptr<Link>> MemoryLinkPair(MemoryFaults aToB = {},
                                                                       MemoryFaults bToA = {});

}  // namespace host
