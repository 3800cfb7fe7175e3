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
#include <string>
#include <vector>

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

// The files not here, by name and reason; a batch of refusals past the
// bound is still counted in filesRefused.
constexpr std::size_t kUntakenKept = 256;
struct Untaken {
  std::string name;
  int reason;
};
std::vector<Untaken> currentUntaken;
std::vector<Untaken> lastUntaken;

}  // namespace

TavZmdResult& TavZmdCurrentResult() { return current; }

void TavZmdResultBegin(int mode) {
  std::memset(&current, 0, sizeof current);
  current.mode = mode;
  unanswered = false;
  currentUntaken.clear();
}

void TavZmdNoteUntaken(const char* name, int reason) {
  if (reason != TAVZMD_REASON_ENDED_SHORT) current.filesRefused += 1;
  if (currentUntaken.size() >= kUntakenKept) return;
  // As offered: whoever shows it escapes what a terminal would act on.
  currentUntaken.push_back({name ? name : "", reason});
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
  lastUntaken = currentUntaken;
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

extern "C" int TavZmdGetUntaken(unsigned index, char* name, unsigned size) {
  if (index >= lastUntaken.size()) return -1;
  const Untaken& u = lastUntaken[index];
  if (name && size > 0) {
    const std::size_t n = u.name.size() < size - 1 ? u.name.size() : size - 1;
    std::memcpy(name, u.name.data(), n);
    name[n] = '\0';
  }
  return u.reason;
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
