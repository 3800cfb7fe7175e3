// A serial line's speed at any rate the kernel's driver can make, also
// those the termios table has no constant for (250000 for 3D printers,
// 31250 for MIDI). Kept apart because the kernel's interface for it cannot
// share a translation unit with <termios.h>.
#pragma once

namespace host {

// Sets both directions of the open terminal `fd` to `baud` bits per second
// through the kernel's "other rate" form. 0 on success, else the errno of
// the device's refusal.
int SetOtherSpeed(int fd, unsigned baud);

// The speed the device reports for both directions (0 when they differ or
// it cannot be read).
unsigned ReadSpeed(int fd);

}  // namespace host
