// The free-space measure behind tavcmn::RoomCheck, with a 64-bit count.
#pragma once

#include <cstdint>

namespace tavcmn {

// Whether `bytes` fit in the free space (for unprivileged users) of the
// destination's directory: the path itself when it is a directory.
bool RoomFor(const char* destinationPath, std::uint64_t bytes);

}  // namespace tavcmn
