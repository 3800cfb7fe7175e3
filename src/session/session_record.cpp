// The session record and the outcome record.
//
// TavZmdData lives from a transfer's entry point to its window's
// destruction. The outcome record of the running transfer is kept apart
// from it: engines add their counters to it and every end path records its
// reason; when the window goes, the record becomes the "last result" that
// TavZmdGetResult hands out, so it survives the clearing of TavZmdData and
// the start of the next transfer (as in the hand-over to XMODEM). The
// caller's options are kept beside it for the same reason.
#include <cstring>

#include "session/services.h"
#include "session/tavzmd_data.h"

TAVZMD_DATA TavZmdData;

namespace {

TavZmdResult current;
TavZmdResult last;
unsigned options = 0;
unsigned answerGraceMs = 0;
bool unanswered = false;
bool lastUnanswered = false;

}  // namespace

TavZmdResult& TavZmdCurrentResult() { return current; }

void TavZmdResultBegin(int mode) {
  std::memset(&current, 0, sizeof current);
  current.mode = mode;
  unanswered = false;
}

void TavZmdRecordEnd(int outcome) {
  if (current.outcome == TAVZMD_NONE) current.outcome = outcome;
}

void TavZmdResultFinish(const char* shownFile) {
  TavZmdRecordEnd(TAVZMD_ABORTED);
  // A receive into a tree holds its directory only while it runs.
  win::ConfineFiles(nullptr);
  if (current.lastFile[0] == '\0' && shownFile) {
    std::strncpy(current.lastFile, shownFile, sizeof current.lastFile - 1);
    current.lastFile[sizeof current.lastFile - 1] = '\0';
  }
  last = current;
  lastUnanswered = unanswered;
}

unsigned TavZmdAnswerGraceMs() { return answerGraceMs; }

void TavZmdRecordUnanswered() { unanswered = true; }

extern "C" void TavZmdSetAnswerGrace(unsigned ms) { answerGraceMs = ms; }

extern "C" int TavZmdGaveUpUnanswered(void) { return lastUnanswered ? 1 : 0; }

unsigned TavZmdOptions() { return options; }

// A running transfer keeps the options it started with: the engines read
// them at each ZRINIT and subpacket, and a change half way would leave the
// two sides speaking different formats.
extern "C" int TavZmdSetOptions(unsigned flags) {
  if (TavZmdData.hWnd) return -1;
  const unsigned previous = options;
  options = flags;
  TavZmdFollowLocale((flags & TAVZMD_OPT_LOCALE_TEXTS) != 0);
  return static_cast<int>(previous);
}

extern "C" int TavZmdGetResult(TavZmdResult* out) {
  if (out) *out = last;
  return last.outcome;
}

extern "C" const char* TavZmdOutcomeText(int outcome) {
  switch (outcome) {
    case TAVZMD_NONE:
      return "no transfer";
    case TAVZMD_COMPLETED:
      return "completed";
    case TAVZMD_CANCELLED:
      return "cancelled";
    case TAVZMD_PEER_CANCELLED:
      return "cancelled by the peer";
    case TAVZMD_TIMED_OUT:
      return "timed out";
    case TAVZMD_CARRIER_LOST:
      return "carrier lost";
    case TAVZMD_FILE_ERROR:
      return "file error";
    case TAVZMD_REFUSED:
      return "refused";
    case TAVZMD_HANDED_OVER:
      return "handed over to XMODEM";
    case TAVZMD_FAILED:
      return "failed";
    case TAVZMD_SKIPPED:
      return "skipped";
    case TAVZMD_ABORTED:
      return "aborted";
    default:
      return "unknown";
  }
}
