// Opening the next file of a batch send, shared by the sending engines.
#include <cstring>

#include "session/services.h"

namespace {

void CountRefused(int reason) {
  TavZmdCurrentResult().filesRefused += 1;
  TavZmdCurrentResult().reason = reason;
}

}  // namespace

win::HFILE TavZmdOpenBatchFile(const char* path) {
  if (std::strlen(path) >= static_cast<std::size_t>(kPathSize)) {
    CountRefused(TAVZMD_REASON_NAME_REFUSED);
    return 0;
  }
  win::OFSTRUCT of{};
  const win::HFILE file = win::OpenFile(path, &of, win::OF_READ);
  if (file == win::HFILE_ERROR) {
    CountRefused(TAVZMD_REASON_NOT_READABLE);
    return 0;
  }
  const std::int64_t size = TavZmdFileSeek(file, 0, win::FILE_END);
  if (size < 0 || size > kLargestFile || TavZmdFileSeek(file, 0, win::FILE_BEGIN) != 0) {
    win::_lclose(file);
    CountRefused(TAVZMD_REASON_TOO_LARGE);
    return 0;
  }
  return file;
}
