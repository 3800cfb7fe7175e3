#include "summary.h"

#include <cstdio>
#include <cstring>

#include "notices.h"
#include "texts.h"

namespace cli {
namespace {

// The shortest time the library waits for an answer before it asks again:
// a time-out always follows at least this much of the peer's silence,
// unless the peer went on sending what could not be used.
constexpr double kAnswerWaitSec = 10;

// Why the receiver did not take the last file, in a few words.
const char* Why(int reason) {
  switch (reason) {
    case TAVZMD_REASON_ALREADY_COMPLETE:
      return T(Text::WhyAlreadyComplete);
    case TAVZMD_REASON_LOCAL_LONGER:
      return T(Text::WhyLocalLonger);
    case TAVZMD_REASON_NAME_REFUSED:
      return T(Text::WhyNameRefused);
    case TAVZMD_REASON_NOT_WRITABLE:
      return T(Text::WhyNotWritable);
    case TAVZMD_REASON_NO_ROOM:
      return T(Text::WhyNoRoom);
    case TAVZMD_REASON_TOO_LARGE:
      return T(Text::WhyTooLarge);
    case TAVZMD_REASON_STREAM_DAMAGED:
      return T(Text::WhyStreamDamaged);
    case TAVZMD_REASON_ENDED_SHORT:
      return T(Text::WhyEndedShort);
    case TAVZMD_REASON_CHANGED:
      return T(Text::WhyChanged);
    case TAVZMD_REASON_PATH_UNSAFE:
      return T(Text::WhyPathUnsafe);
    case TAVZMD_REASON_PATH_LINK:
      return T(Text::WhyPathLink);
    case TAVZMD_REASON_BAD_SIZE:
      return T(Text::WhyBadSize);
    default:
      return nullptr;
  }
}

std::string Named(const TavZmdResult& r, const std::string& text) {
  return r.lastFile[0] ? Shown(r.lastFile) + ": " + text : text;
}

// What happened, in the words of this tool: the library's outcome, and for
// a lost line or a time-out the reason a user can act on.
std::string Outcome(const TransferReport& report, const SummaryContext& context) {
  const TavZmdResult& r = report.result;
  switch (r.outcome) {
    case TAVZMD_CANCELLED:
      if (report.idleTimedOut) {
        return T(Text::IdleTimedOut) + std::to_string(context.idleTimeoutSec) + T(Text::Seconds);
      }
      return T(Text::Cancelled);
    case TAVZMD_CARRIER_LOST:
      return T(context.carrierWatched ? Text::CarrierLost : Text::LineClosed);
    case TAVZMD_TIMED_OUT: {
      // A peer heard within the last answer wait was not silent: what it
      // sent could not be used.
      if (report.silentSeconds < kAnswerWaitSec) return T(Text::PeerAnswersUnusable);
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.0f", report.silentSeconds);
      return T(Text::PeerTimedOut) + std::string(seconds) + T(Text::Seconds);
    }
    case TAVZMD_FAILED:
      if (r.reason == TAVZMD_REASON_STREAM_DAMAGED || r.reason == TAVZMD_REASON_ENDED_SHORT ||
          r.reason == TAVZMD_REASON_CHANGED) {
        return T(Text::Failed) + Named(r, Why(r.reason));
      }
      return T(Text::Failed) + std::string(T(Text::TooManyErrors));
    case TAVZMD_SKIPPED:
      return T(Text::SkippedByReceiver);
    case TAVZMD_FILE_ERROR:
      if (r.error) return T(Text::FileError) + (": " + Named(r, std::strerror(r.error)));
      if (Why(r.reason)) return T(Text::FileError) + (": " + Named(r, Why(r.reason)));
      return r.lastFile[0] ? T(Text::FileError) + (": " + Shown(r.lastFile)) : T(Text::FileError);
    default:
      return OutcomeText(r.outcome);
  }
}

// A count of bytes as the progress bar writes it: B, KiB or MiB.
std::string Units(long long n) {
  char text[32];
  const double v = static_cast<double>(n);
  if (n < 1024) {
    std::snprintf(text, sizeof text, "%lld B", n);
  } else if (n < 1024LL * 1024) {
    std::snprintf(text, sizeof text, "%.1f KiB", v / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", v / (1024.0 * 1024));
  }
  return text;
}

std::string Plural(unsigned n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string SummaryLine(const TransferReport& report, const SummaryContext& context) {
  const TavZmdResult& r = report.result;
  std::string out = "tavzmd: " + Outcome(report, context) + ": " +
                    Plural(r.filesDone, T(Text::File), T(Text::Files));
  // The exact count first, where scripts read it (and what it counts, for
  // a cut send); then the bar's units.
  out += ", " + std::to_string(r.bytes) + T(Text::Bytes);
  if (context.bytesCounted == SummaryContext::Counted::Sent) out += T(Text::BytesSent);
  if (context.bytesCounted == SummaryContext::Counted::Acknowledged) {
    out += T(Text::BytesAcknowledged);
  }
  if (r.bytes >= 1024) out += " (" + Units(r.bytes) + ")";
  char took[32];
  std::snprintf(took, sizeof took, "%.2f", report.seconds);
  out += T(Text::Took) + std::string(took) + T(Text::Seconds);
  // Below a millisecond, or with nothing moved, a rate says nothing but the
  // clock's resolution.
  if (report.seconds > 0.001 && r.bytes > 0) {
    out +=
        ", " + Units(static_cast<long long>(static_cast<double>(r.bytes) / report.seconds)) + "/s";
  }
  // A resumed file, or one that ended short: this run's bytes are not the file's.
  if (context.fileSize >= 0 && context.fileSize != r.bytes && (r.filesDone > 0 || r.bytes > 0)) {
    out += T(Text::FileBytes) + std::to_string(context.fileSize) + T(Text::Bytes);
  }
  if (r.retries) out += ", " + Plural(r.retries, T(Text::Retry), T(Text::Retries));
  if (r.filesSkipped) out += ", " + std::to_string(r.filesSkipped) + T(Text::Skipped);
  if (r.filesRefused) out += ", " + std::to_string(r.filesRefused) + T(Text::Refused);
  if (context.notSent) out += ", " + std::to_string(context.notSent) + T(Text::NotSentCount);
  // The record names the last file seen: the one not taken only when it
  // was the only file.
  if ((r.filesSkipped || r.filesRefused) && r.outcome != TAVZMD_FILE_ERROR && Why(r.reason)) {
    const bool alone = r.filesDone == 0 && r.filesSkipped + r.filesRefused == 1;
    out += " (" + (alone ? Named(r, Why(r.reason)) : std::string(Why(r.reason))) + ")";
  }
  // What an unfinished file left, for a later --on-exists resume.
  if (r.partFile[0] != '\0') out += T(Text::KeptUnfinished) + Shown(r.partFile);
  return out;
}

std::vector<std::string> NotHereLines(const std::vector<std::string>& notAsked,
                                      const TavZmdResult& result) {
  std::vector<std::string> lines;
  char name[256];
  for (unsigned i = 0;; ++i) {
    const int reason = TavZmdGetUntaken(i, name, sizeof name);
    if (reason < 0) break;
    const char* why = Why(reason);
    std::string line =
        "tavzmd: " + Shown(name) + T(Text::NotReceived) + (why ? why : T(Text::Refused));
    // The system's own reason where it was the making of the file that failed.
    if (reason == TAVZMD_REASON_NOT_WRITABLE && result.error != 0) {
      line += std::string(": ") + std::strerror(result.error);
    }
    lines.push_back(line);
  }
  for (const std::string& file : notAsked) {
    lines.push_back("tavzmd: " + Shown(file) + T(Text::NotReceived) + T(Text::NotReceivedNotAsked));
  }
  return lines;
}

}  // namespace cli
