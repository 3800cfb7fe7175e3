#include "summary.h"

#include <cstdio>
#include <cstring>

#include "notices.h"

namespace cli {
namespace {

// Why the receiver did not take the last file, in a few words.
const char* Why(int reason) {
  switch (reason) {
    case TAVZMD_REASON_ALREADY_COMPLETE:
      return "already complete here";
    case TAVZMD_REASON_LOCAL_LONGER:
      return "the file here is longer than the one offered; not resumed";
    case TAVZMD_REASON_NAME_REFUSED:
      return "not a safe file name";
    case TAVZMD_REASON_NOT_WRITABLE:
      return "cannot be written here (or is a link)";
    case TAVZMD_REASON_NO_ROOM:
      return "does not fit the free space";
    case TAVZMD_REASON_TOO_LARGE:
      return "4 GiB or more, past what the protocol's positions can carry";
    case TAVZMD_REASON_STREAM_DAMAGED:
      return "a block arrived damaged, and YMODEM-g cannot repeat one";
    case TAVZMD_REASON_ENDED_SHORT:
      return "incomplete: it ended before its announced size";
    case TAVZMD_REASON_CHANGED:
      return "changed while being sent";
    case TAVZMD_REASON_PATH_UNSAFE:
      return "a path that could leave the receive directory (absolute, a drive or backslash, "
             "or an empty, '.' or '..' part)";
    case TAVZMD_REASON_PATH_LINK:
      return "a part of the path is a symbolic link here";
    case TAVZMD_REASON_BAD_SIZE:
      return "its size cannot be read";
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
        return "timed out: nothing received or sent for " + std::to_string(context.idleTimeoutSec) +
               " s";
      }
      return "cancelled";
    case TAVZMD_CARRIER_LOST:
      return context.carrierWatched ? "carrier lost" : "the line closed";
    case TAVZMD_TIMED_OUT: {
      char text[64];
      std::snprintf(text, sizeof text, "timed out: no answer from the peer for %.0f s",
                    report.silentSeconds);
      return text;
    }
    case TAVZMD_FAILED:
      if (r.reason == TAVZMD_REASON_STREAM_DAMAGED || r.reason == TAVZMD_REASON_ENDED_SHORT ||
          r.reason == TAVZMD_REASON_CHANGED) {
        return "failed: " + Named(r, Why(r.reason));
      }
      return "failed: too many errors in a row";
    case TAVZMD_SKIPPED:
      return "skipped by the receiver";
    case TAVZMD_FILE_ERROR:
      if (r.error) return "file error: " + Named(r, std::strerror(r.error));
      if (Why(r.reason)) return "file error: " + Named(r, Why(r.reason));
      return r.lastFile[0] ? "file error: " + Shown(r.lastFile) : "file error";
    default:
      return TavZmdOutcomeText(r.outcome);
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
  std::string out =
      "tavzmd: " + Outcome(report, context) + ": " + Plural(r.filesDone, "file", "files");
  // The exact count first, where scripts read it (and what it counts, for
  // a cut send); then the bar's units.
  out += ", " + std::to_string(r.bytes) + " bytes";
  if (!context.bytesCounted.empty()) out += " " + context.bytesCounted;
  if (r.bytes >= 1024) out += " (" + Units(r.bytes) + ")";
  char took[64];
  std::snprintf(took, sizeof took, " in %.2f s", report.seconds);
  out += took;
  // Below a millisecond, or with nothing moved, a rate says nothing but the
  // clock's resolution.
  if (report.seconds > 0.001 && r.bytes > 0) {
    out +=
        ", " + Units(static_cast<long long>(static_cast<double>(r.bytes) / report.seconds)) + "/s";
  }
  // A resumed file, or one that ended short: this run's bytes are not the file's.
  if (context.fileSize >= 0 && context.fileSize != r.bytes && (r.filesDone > 0 || r.bytes > 0)) {
    out += ", file " + std::to_string(context.fileSize) + " bytes";
  }
  if (r.retries) out += ", " + Plural(r.retries, "retry", "retries");
  if (r.filesSkipped) out += ", " + std::to_string(r.filesSkipped) + " skipped";
  if (r.filesRefused) out += ", " + std::to_string(r.filesRefused) + " refused";
  // The record names the last file seen: the one not taken only when it
  // was the only file.
  if ((r.filesSkipped || r.filesRefused) && r.outcome != TAVZMD_FILE_ERROR && Why(r.reason)) {
    const bool alone = r.filesDone == 0 && r.filesSkipped + r.filesRefused == 1;
    out += " (" + (alone ? Named(r, Why(r.reason)) : std::string(Why(r.reason))) + ")";
  }
  // What an unfinished file left, for a later --on-exists resume.
  if (r.partFile[0] != '\0') out += "; kept unfinished as " + Shown(r.partFile);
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
    std::string line = "tavzmd: " + Shown(name) + ": not received: " + (why ? why : "refused");
    // The system's own reason where it was the making of the file that failed.
    if (reason == TAVZMD_REASON_NOT_WRITABLE && result.error != 0) {
      line += std::string(": ") + std::strerror(result.error);
    }
    lines.push_back(line);
  }
  for (const std::string& file : notAsked) {
    lines.push_back("tavzmd: " + Shown(file) +
                    ": not received: it exists here, and there was no terminal to ask on");
  }
  return lines;
}

}  // namespace cli
