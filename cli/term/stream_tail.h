// What follows an unfinished transfer on the line: the rest of the
// other end's ZMODEM stream (data frames that were in flight when it was
// cancelled, its own abort sequence), then the shell's text again. The
// terminal drops the former and shows the latter.
#pragma once

#include <cstddef>

namespace cli::term {

// Where the text after the stream's last frame begins in `data`: after the
// last data-frame end (ZDLE, its kind, four CRC bytes) or hex header, and
// after the cancel, backspace, XON and NUL bytes that follow it.
std::size_t TextAfterStream(const unsigned char* data, std::size_t size);

}  // namespace cli::term
