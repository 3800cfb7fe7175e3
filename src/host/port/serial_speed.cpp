// The kernel's termios2 requests: the rate as a number in c_ispeed and
// c_ospeed, marked by BOTHER in the speed bits of c_cflag. This header
// defines its own struct termios, hence no <termios.h> here.
#include "host/port/serial_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace host {

int SetOtherSpeed(int fd, unsigned baud) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  if (ioctl(fd, TCSETS2, &t) != 0) return errno;
  return 0;
}

unsigned ReadSpeed(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0 || t.c_ispeed != t.c_ospeed) return 0;
  return t.c_ospeed;
}

}  // namespace host
