// The files of a batch send, shared by the sending engines: opening the
// next one, and their place on the progress display.
#include <cstring>

#include "host/progress/progress.h"
#include "session/services.h"

namespace {

void CountRefused(int reason) {
  TavZmdCurrentResult().filesRefused += 1;
  TavZmdCurrentResult().reason = reason;
}

}  // namespace

// Gives the caller an open handle to close, or 0 once the file is counted as refused; HFILE_ERROR
// never gets out.
win::HFILE TavZmdOpenBatchFile(const char* path) {
  // A path of exactly kFilePathSize characters is refused too, since its closing NUL would not
  // fit.
  if (std::strlen(path) >= static_cast<std::size_t>(kFilePathSize)) {
    CountRefused(TAVZMD_REASON_NAME_REFUSED);
    return 0;
  }
  win::OFSTRUCT of{};
  const win::HFILE file = win::OpenFile(path, &of, win::OF_READ);
  if (file == win::HFILE_ERROR) {
    CountRefused(TAVZMD_REASON_NOT_READABLE);
    return 0;
  }
  // The end position is the size; the seek back must land on 0 so that sending starts at the first
  // byte.
  const std::int64_t size = TavZmdFileSeek(file, 0, win::FILE_END);
  if (size < 0 || size > kLargestFile || TavZmdFileSeek(file, 0, win::FILE_BEGIN) != 0) {
    win::_lclose(file);
    CountRefused(TAVZMD_REASON_TOO_LARGE);
    return 0;
  }
  return file;
}

// Null, unopenable and oversized entries add nothing and count no refusal here: sizes 100, null
// and 50 give 150.
std::int64_t TavZmdBatchBytes(const char* const* paths, int count) {
  std::int64_t total = 0;
  for (int i = 0; i < count; ++i) {
    win::OFSTRUCT of{};
    const win::HFILE file =
        paths[i] ? win::OpenFile(paths[i], &of, win::OF_READ) : win::HFILE_ERROR;
    if (file == win::HFILE_ERROR) continue;
    const std::int64_t size = TavZmdFileSeek(file, 0, win::FILE_END);
    if (size > 0 && size <= kLargestFile) total += size;
    win::_lclose(file);
  }
  return total;
}

void TavZmdShowSendPlace(unsigned filesTotal, std::int64_t bytesTotal) {
  const TavZmdResult& r = TavZmdCurrentResult();
  // Skipped and refused files advance the place too: 2 done and 1 refused give 3.
  lemcmn::Batch(TavZmdData.hProgress, r.filesDone + r.filesSkipped + r.filesRefused, filesTotal,
                r.bytes, bytesTotal);
}
