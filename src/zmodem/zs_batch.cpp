// The ZMODEM batch send of ours: after each file's end (acknowledged or
// skipped) the receiver's ZRINIT draws the next file's offer instead of
// ZFIN. The state that belongs to one file starts fresh for each; what the
// line has shown (its framing, how soon it answers) and the header buffer
// carry over.
#include <algorithm>
#include <cstring>

#include "session/services.h"
#include "session/tavzmd_data.h"
#include "zmodem/zs_engine.h"

void TavZmdZS_SetBatch(const char* const* paths, int count) {
  zs.fBatch = true;
  zs.batch.clear();
  // A missing name is a file that cannot be opened, counted when its turn comes.
  for (int i = 0; i < count; ++i) zs.batch.emplace_back(paths[i] ? paths[i] : "");
  zs.nBatchNext = 0;
  const std::int64_t first = TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_END);
  TavZmdFileSeek(TavZmdData.hFile, 0, win::FILE_BEGIN);
  zs.llBatchTotal = std::max<std::int64_t>(first, 0) + TavZmdBatchBytes(paths, count);
  TavZmdShowSendPlace(static_cast<unsigned>(count) + 1, zs.llBatchTotal);
}

bool TavZmdZS_NextFile() {
  while (zs.nBatchNext < zs.batch.size()) {
    const std::string& path = zs.batch[zs.nBatchNext++];
    const win::HFILE file = TavZmdOpenBatchFile(path.c_str());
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
    next.pace = zs.pace.CarriedOver();
    next.fStepPosted = zs.fStepPosted;
    next.fBatch = true;
    next.batch = std::move(zs.batch);
    next.nBatchNext = zs.nBatchNext;
    next.llBatchBytes = TavZmdCurrentResult().bytes;
    next.llBatchTotal = zs.llBatchTotal;
    zs = std::move(next);
    return true;
  }
  return false;
}
