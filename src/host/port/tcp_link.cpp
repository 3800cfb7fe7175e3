// TCP links: connect to a listener, or listen and accept exactly one caller.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "host/port/fd_link.h"

namespace host {
namespace {

// Small transfer replies (ACK, ZRPOS) must not wait for Nagle's timer.
void NoDelay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The caller owns the returned list and must release it with freeaddrinfo. Null means failure,
// with the reason in *error. An empty host name is passed as a null node, which getaddrinfo turns
// into the wildcard address when `passive` is set and into loopback otherwise.
addrinfo* Resolve(const std::string& hostName, const std::string& port, bool passive,
                  const std::string& what, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (passive) hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  const int rc =
      getaddrinfo(hostName.empty() ? nullptr : hostName.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) {
    *error = what + ": " + gai_strerror(rc);
    return nullptr;
  }
  return list;
}

}  // namespace

std::unique_ptr<Link> ConnectTcpLink(const std::string& hostName, const std::string& port,
                                     std::string* error) {
  const std::string what = hostName + ":" + port;
  addrinfo* list = Resolve(hostName, port, false, what, error);
  if (!list) return nullptr;
  int fd = -1;
  // Addresses are tried in the resolver's order until one connects. Each failed socket is closed
  // and fd reset to -1, so fd >= 0 after the loop means connected.
  for (addrinfo* a = list; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    *error = ErrnoText(what);
    // The error text is built before this, because close may change errno.
    close(fd);
    fd = -1;
  }
  freeaddrinfo(list);
  if (fd < 0) {
    // Still empty when no address got past socket(), a path that records no text.
    if (error->empty()) *error = ErrnoText(what);
    return nullptr;
  }
  NoDelay(fd);
  return FdLink(fd, fd, true, what);
}

namespace {

// Waits for the listener to have a connection: false, with the reason in
// *error, when the wait was cancelled or ran out.
bool AwaitConnection(int listener, unsigned waitSec, int abortFd, const std::string& what,
                     std::string* error) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so that a poll restarted after a signal waits only for the rest: with waitSec 30
  // and a signal after 12 s, the next timeout is about 18000 ms.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(waitSec);
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {abortFd, POLLIN, 0}};
    // A waitSec of 0 keeps this -1, which makes poll wait without limit.
    int timeoutMs = -1;
    if (waitSec > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      timeoutMs = left > 0 ? static_cast<int>(left) : 0;
    }
    const int n = poll(fds, abortFd >= 0 ? 2 : 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = ErrnoText(what);
      return false;
    }
    // Tested before the listener, so a cancel wins when both are ready. The descriptor is only
    // polled; its byte stays there for whoever reads it.
    if (abortFd >= 0 && (fds[1].revents & POLLIN)) {
      *error = what + ": cancelled while waiting for a connection";
      return false;
    }
    if (fds[0].revents & POLLIN) return true;
    if (n == 0) {
      *error = what + ": timed out: no connection in " + std::to_string(waitSec) + " s";
      return false;
    }
  }
}

}  // namespace

std::unique_ptr<Link> ListenTcpLink(const std::string& hostName, const std::string& port,
                                    std::string* error, unsigned waitSec, int abortFd) {
  const std::string what = hostName + ":" + port;
  addrinfo* list = Resolve(hostName, port, true, what, error);
  if (!list) return nullptr;
  int listener = -1;
  for (addrinfo* a = list; a; a = a->ai_next) {
    listener = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (listener < 0) continue;
    const int one = 1;
    // Lets bind succeed while connections of an earlier session on this port are still in
    // TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(listener, a->ai_addr, a->ai_addrlen) == 0 && listen(listener, 1) == 0) break;
    *error = ErrnoText(what);
    close(listener);
    listener = -1;
  }
  freeaddrinfo(list);
  if (listener < 0) {
    if (error->empty()) *error = ErrnoText(what);
    return nullptr;
  }
  int fd = -1;
  if (AwaitConnection(listener, waitSec, abortFd, what, error)) {
    do {
      fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) *error = ErrnoText(what);
  }
  // Closed on success as well as failure: one caller is accepted, and the accepted socket lives on
  // without the listener.
  close(listener);
  if (fd < 0) return nullptr;
  NoDelay(fd);
  return FdLink(fd, fd, true, what);
}

}  // namespace host
