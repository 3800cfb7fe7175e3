// Byte strings for the tests' wire vectors: the one place for them, used by
// the unit and integration tests alike (no GoogleTest here).
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

namespace testsupport {

using Bytes = std::vector<unsigned char>;

// The characters of a text, without its NUL.
inline Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace testsupport
