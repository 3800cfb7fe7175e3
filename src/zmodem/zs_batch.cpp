// The ZMODEM batch send of ours: after each file's end (acknowledged or
// skipped) the receiver's ZRINIT draws the next file's offer instead of
// ZFIN. The state that belongs to one file starts fresh for each; what the
// line has shown (its framing, how soon it answers) and the header buffer
// carry over.
#include <cstring>

#include "session/services.h"
#include "session/tavzmd_data.h"
#include "zmodem/zs_engine.h"

namespace {

void CountRefused(int reason) {
  TavZmdCurrentResult().filesRefused += 1;
  TavZmdCurrentResult().reason = reason;
}

// The file at `path` opened for the batch, or 0 when it cannot be sent.
win::HFILE OpenForBatch(const std::string& path) {
  if (path.size() >= static_cast<std::size_t>(kPathSize)) {
    CountRefused(TAVZMD_REASON_NAME_REFUSED);
    return 0;
  }
  win::OFSTRUCT of{};
  const win::HFILE file = win::OpenFile(path.c_str(), &of, win::OF_READ);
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

}  // namespace

void TavZmdZS_SetBatch(const char* const* paths, int count) {
  zs.fBatch = true;
  zs.batch.clear();
  // A missing name is a file that cannot be opened, counted when its turn comes.
  for (int i = 0; i < count; ++i) zs.batch.emplace_back(paths[i] ? paths[i] : "");
  zs.nBatchNext = 0;
}

bool TavZmdZS_NextFile() {
  while (zs.nBatchNext < zs.batch.size()) {
    const std::string& path = zs.batch[zs.nBatchNext++];
    const win::HFILE file = OpenForBatch(path);
    if (file == 0) continue;
    win::_lclose(TavZmdData.hFile);
    TavZmdData.hFile = file;
    std::strcpy(TavZmdData.szFilePath, path.c_str());
    TavZmdData.lFileSize = 0;
    TavZmdData.lDoneSize = 0;
    TavZmdData.wWork = kZsBeforeEof;

    ZsEngine next;
    next.bZsHeader = zs.bZsHeader;
    next.fHeardZmodem = zs.fHeardZmodem;
    next.fEscapeAll = zs.fEscapeAll;
    next.fCrc32 = zs.fCrc32;
    next.fAckTimed = zs.fAckTimed;
    next.dwAckRtt = zs.dwAckRtt;
    next.fRestartTimed = zs.fRestartTimed;
    next.dwRestartRtt = zs.dwRestartRtt;
    next.dwLineRate = zs.dwLineRate;
    next.fStepPosted = zs.fStepPosted;
    next.fBatch = true;
    next.batch = std::move(zs.batch);
    next.nBatchNext = zs.nBatchNext;
    next.llBatchBytes = TavZmdCurrentResult().bytes;
    zs = std::move(next);
    return true;
  }
  return false;
}
