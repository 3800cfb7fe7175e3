// Descriptor links: any pair, stdin/stdout.
#include "host/port/fd_link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/saved_line_state.h"

namespace host {
namespace {

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Returns the saved-state entry of a descriptor that is not ours, -1 for
// ours: closing them at the end takes their flags with them.
int MakeNonBlocking(int fd, bool own) {
  if (own) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return -1;
  }
  int flags = 0;
  const int entry = win::SaveLineFlags(fd, &flags);
  if (entry >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return entry;
}

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

}  // namespace

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

FdPairLink::FdPairLink(int readFd, int writeFd, bool own, std::string name)
    : readFd_(readFd),
      writeFd_(writeFd),
      own_(own),
      writeIsSocket_(IsSocket(writeFd)),
      readEntry_(MakeNonBlocking(readFd, own)),
      writeEntry_(writeFd == readFd ? -1 : MakeNonBlocking(writeFd, own)),
      name_(std::move(name)) {
  // A write to a pipe or pty whose reader is gone must come back as an error
  // (carrier lost), not end the process; sockets say so per call instead.
  if (!writeIsSocket_) std::signal(SIGPIPE, SIG_IGN);
}

FdPairLink::~FdPairLink() {
  // In the reverse order of saving: when both descriptors share one open
  // file (stdin and stdout on one socket or terminal), the write side's
  // flags were saved after the read side had made the file non-blocking, and
  // the read side's are the ones to leave behind.
  win::RestoreLineState(writeEntry_);
  win::RestoreLineState(readEntry_);
  if (!own_) return;
  close(readFd_);
  if (writeFd_ != readFd_) close(writeFd_);
}

ssize_t FdPairLink::Read(void* buffer, std::size_t size) {
  if (size == 0) return 0;
  const ssize_t n = read(readFd_, buffer, size);
  if (n > 0) return n;
  if (n == 0) return -1;  // end of file: the other side has gone
  return WouldBlock(errno) ? 0 : -1;
}

ssize_t FdPairLink::Write(const void* data, std::size_t size) {
  if (size == 0) return 0;
  const ssize_t n =
      writeIsSocket_ ? send(writeFd_, data, size, MSG_NOSIGNAL) : write(writeFd_, data, size);
  if (n >= 0) return n;
  return WouldBlock(errno) ? 0 : -1;
}

void FdPairLink::DiscardOutput() {
  if (isatty(writeFd_)) tcflush(writeFd_, TCOFLUSH);
}

std::unique_ptr<Link> FdLink(int readFd, int writeFd, bool own, std::string name) {
  return std::make_unique<FdPairLink>(readFd, writeFd, own, std::move(name));
}

std::unique_ptr<Link> StdioLink() {
  return std::make_unique<FdPairLink>(STDIN_FILENO, STDOUT_FILENO, false, "stdio");
}

}  // namespace host
