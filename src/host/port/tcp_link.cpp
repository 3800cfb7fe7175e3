// TCP links: connect to a listener, or listen and accept exactly one caller.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "host/port/fd_link.h"

namespace host {
namespace {

// Small transfer replies (ACK, ZRPOS) must not wait for Nagle's timer.
void NoDelay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The caller owns the returned list and must release it with freeaddrinfo; on null, *error is
// already set.
addrinfo* Resolve(const std::string& hostName, const std::string& port, bool passive,
                  const std::string& what, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // With an empty host name this flag yields the wildcard address, so the listener takes callers
  // on any interface; without it a null host means loopback.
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

// Tries the resolved addresses in order and keeps the first that connects. Judge success by the
// returned pointer: *error may still hold the text of an earlier address that failed.
std::unique_ptr<Link> ConnectTcpLink(const std::string& hostName, const std::string& port,
                                     std::string* error) {
  const std::string what = hostName + ":" + port;
  addrinfo* list = Resolve(hostName, port, false, what, error);
  if (!list) return nullptr;
  int fd = -1;
  for (addrinfo* a = list; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    *error = ErrnoText(what);
    close(fd);
    // Marks this address as failed, so that running off the end of the list is not taken for a
    // connection on a closed descriptor.
    fd = -1;
  }
  freeaddrinfo(list);
  if (fd < 0) {
    if (error->empty()) *error = ErrnoText(what);
    return nullptr;
  }
  NoDelay(fd);
  return FdLink(fd, fd, true, what);
}

std::unique_ptr<Link> ListenTcpLink(const std::string& hostName, const std::string& port,
                                    std::string* error) {
  // Used only in error texts; an empty host with port 2323 reads ":2323".
  const std::string what = hostName + ":" + port;
  addrinfo* list = Resolve(hostName, port, true, what, error);
  if (!list) return nullptr;
  int listener = -1;
  for (addrinfo* a = list; a; a = a->ai_next) {
    listener = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (listener < 0) continue;
    const int one = 1;
    // Lets bind succeed while connections from an earlier run still linger in TIME_WAIT on this
    // port.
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
  int fd;
  do {
    // Blocks until a caller arrives; a signal that interrupts the wait just restarts it.
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // Taken before close, which may overwrite errno.
  if (fd < 0) *error = ErrnoText(what);
  // One caller is all we take; the accepted socket lives on without the listener.
  close(listener);
  if (fd < 0) return nullptr;
  NoDelay(fd);
  return FdLink(fd, fd, true, what);
}

}  // namespace host
