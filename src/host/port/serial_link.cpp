// Serial devices and ptys: raw mode, 8N1, the chosen rate and flow control,
// and (when asked) the modem's carrier-detect line.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "host/port/fd_link.h"
#include "host/port/serial_speed.h"
#include "platform/line_lock.h"
#include "platform/saved_line_state.h"

namespace host {
namespace {

struct BaudEntry {
  unsigned rate;
  speed_t code;
};

// The rates termios has a constant for; any other from 50 to 4000000 goes
// through the kernel's other-rate form, and a rate the device would round
// is refused rather than rounded, so that both ends really agree.
constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool FindBaud(unsigned rate, speed_t* code) {
  for (const BaudEntry& e : kBauds) {
    if (e.rate == rate) {
      *code = e.code;
      return true;
    }
  }
  return false;
}

// A rate off the table, set and read back; *error says why not.
bool SetSpeed(int fd, const std::string& path, unsigned baud, std::string* error) {
  const std::string rate = std::to_string(baud) + " baud";
  if (const int refused = SetOtherSpeed(fd, baud)) {
    errno = refused;
    *error = ErrnoText(path + ": " + rate);
    return false;
  }
  const unsigned actual = ReadSpeed(fd);
  if (actual != baud) {
    *error = path + ": the device cannot run at " + rate + " (it would run at " +
             std::to_string(actual) + ")";
    return false;
  }
  return true;
}

class SerialLink final : public FdPairLink {
 public:
  SerialLink(int fd, const std::string& path, int lock, int savedMode, bool watchCarrier)
      : FdPairLink(fd, fd, true, path),
        lock_(lock),
        savedMode_(savedMode),
        watchCarrier_(watchCarrier) {}
  // The mode and the lock are the device's and outlive our descriptor: put
  // them back while the descriptor is still open (the base class closes it).
  ~SerialLink() override {
    win::RestoreLineState(savedMode_);
    win::UnlockLine(lock_);
  }

  bool CarrierPresent() override {
    if (!watchCarrier_) return true;
    int bits = 0;
    if (ioctl(ReadFd(), TIOCMGET, &bits) != 0) {
      // A pty has no modem lines: carrier counts as present, and is not
      // asked again.
      if (errno == ENOTTY || errno == EINVAL) watchCarrier_ = false;
      return true;
    }
    return (bits & TIOCM_CD) != 0;
  }

 private:
  int lock_;       // the device taken for us alone, in the lock table
  int savedMode_;  // the device's mode before ours, in the line-state table
  bool watchCarrier_;
};

std::string InUse(const std::string& path, int holder) {
  if (holder <= 0) return path + " is in use";
  return path + " is in use (by PID " + std::to_string(holder) + ")";
}

// Opens the device for this process alone; -1 with *error when it cannot
// be opened or another process holds it.
int OpenExclusive(const std::string& path, int* lock, std::string* error) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // The holder's exclusive-use flag refuses every other opener.
    *error = errno == EBUSY ? InUse(path, win::LineLockHolder(path.c_str())) : ErrnoText(path);
    return -1;
  }
  int holder = 0;
  *lock = win::LockLine(fd, path.c_str(), &holder);
  if (*lock == -1) {
    *error = InUse(path, holder);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<Link> OpenSerialLink(const std::string& path, const SerialOptions& opts,
                                     std::string* error) {
  // A rate off the table is set after the mode, through the other-rate
  // form; until then the device keeps the speed it had.
  speed_t speed = 0;
  const bool tabled = FindBaud(opts.baud, &speed);
  int lock = -1;
  const int fd = OpenExclusive(path, &lock, error);
  if (fd < 0) return nullptr;
  termios t{};
  const int savedMode = win::SaveLineMode(fd, &t);
  if (savedMode < 0) {
    *error = ErrnoText(path);
    win::UnlockLine(lock);
    close(fd);
    return nullptr;
  }
  // After the mode is saved, every refusal puts the device back as it was.
  const auto refuse = [&] {
    win::RestoreLineState(savedMode);
    win::UnlockLine(lock);
    close(fd);
    return nullptr;
  };
  cfmakeraw(&t);
  // CIBAUD cleared: the input runs at the output's speed, also on a line
  // that another program left at a rate of its own.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CIBAUD);
  t.c_cflag |= CS8 | CREAD;
  if (opts.flow == Flow::RtsCts) t.c_cflag |= CRTSCTS;
  // Without carrier watching, the modem lines must not hold up reads.
  if (!opts.watchCarrier) t.c_cflag |= CLOCAL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tabled) {
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
  }
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    *error = ErrnoText(path);
    return refuse();
  }
  if (!tabled && !SetSpeed(fd, path, opts.baud, error)) return refuse();
  return std::make_unique<SerialLink>(fd, path, lock, savedMode, opts.watchCarrier);
}

}  // namespace host
