// tavzmd: one XMODEM or ZMODEM transfer from the command line. Checks the
// request, opens the line, sets up the port, the progress display and the
// answers to the library's questions, runs the transfer and reports it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "caller.h"
#include "checks.h"
#include "cli_ui.h"
#include "host/progress/progress.h"
#include "line.h"
#include "notices.h"
#include "summary.h"
#include "terminal.h"

namespace {

constexpr int kExitCompleted = 0;
constexpr int kExitNotCompleted = 1;
constexpr int kExitUsage = 2;

int Usage(const std::string& message) {
  std::fprintf(stderr, "tavzmd: %s\n", message.c_str());
  return kExitUsage;
}

host::ProgressStyle ChooseProgress(const cli::Options& opts, const host::Link& link) {
  switch (opts.progress) {
    case cli::ProgressMode::Bar:
      return host::ProgressStyle::Bar;
    case cli::ProgressMode::Plain:
      return host::ProgressStyle::Plain;
    case cli::ProgressMode::None:
      return host::ProgressStyle::Silent;
    case cli::ProgressMode::Auto:
      break;
  }
  // Text on the data line's own terminal would land in the transfer.
  if (cli::SameTerminal(2, link)) return host::ProgressStyle::Silent;
  return ::isatty(2) ? host::ProgressStyle::Bar : host::ProgressStyle::Plain;
}

// The size on disk of the file the transfer was about, afterwards (-1 when
// there is none): the sent file, or the received one in its directory.
long long FileSizeAfter(const cli::Options& opts, const std::string& file, const std::string& dir,
                        const TavZmdResult& result) {
  std::string path = file;
  if (opts.direction == cli::Direction::Receive && cli::IsBatch(opts.protocol)) {
    if (result.lastFile[0] == '\0') return -1;
    path = dir.empty() ? result.lastFile : dir + "/" + result.lastFile;
  }
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

int Run(const cli::Options& opts) {
  std::string file, dir, error;
  std::vector<std::string> sendPaths;
  std::vector<std::string> skipped;
  if (!cli::CheckFiles(opts, &sendPaths, &file, &dir, &skipped, &error)) return Usage(error);
  for (const std::string& why : skipped)
    std::fprintf(stderr, "tavzmd: %s (not sent)\n", why.c_str());

  std::FILE* trace = nullptr;
  if (!opts.trace.empty()) {
    trace = std::fopen(opts.trace.c_str(), "w");
    if (!trace) return Usage(opts.trace + ": " + std::strerror(errno));
  }
  std::unique_ptr<host::Link> link = cli::OpenLine(opts, &error);
  if (!link) {
    if (trace) std::fclose(trace);
    return Usage(error);
  }

  // Raw mode only when the data line is our own stdin/stdout.
  std::optional<cli::RawTerminal> raw;
  if (opts.line == "-") raw.emplace();
  host::InstallCancelSignals(cli::ExitOnSecondSignal);
  cli::InstallHangupRestore();

  const bool canAsk =
      opts.onExists == cli::OnExists::Ask && cli::TerminalUsableForQuestions(link->ReadFd());
  cli::HoldNotices(cli::SameTerminal(2, *link));
  cli::QuietNotices(opts.quiet);
  cli::CliUi ui(file, canAsk);
  win::SetUi(&ui);
  std::unique_ptr<host::ProgressSink> sink =
      host::MakeProgressSink(ChooseProgress(opts, *link), stderr);
  host::SetProgressSink(sink.get());

  cli::TransferReport report;
  {
    host::PortOptions portOptions;
    portOptions.tickMs = opts.tickMs;
    portOptions.trace = trace;
    host::Port port(std::move(link), portOptions);
    host::Port::SetCurrent(&port);
    report = cli::RunTransfer(opts, port, dir, sendPaths);
    host::Port::SetCurrent(nullptr);
  }
  host::SetProgressSink(nullptr);
  win::SetUi(nullptr);
  if (trace) std::fclose(trace);
  raw.reset();
  cli::HoldNotices(false);
  cli::FlushNotices();

  if (!report.started) {
    std::fprintf(stderr, "tavzmd: the transfer could not be started\n");
    return kExitNotCompleted;
  }
  if (!opts.quiet) {
    cli::SummaryContext context;
    context.carrierWatched = opts.carrier;
    context.idleTimeoutSec = opts.idleTimeoutSec;
    // A batch has no one file whose size the bytes could be set against.
    const bool batch = sendPaths.size() > 1 || report.result.filesDone > 1;
    context.fileSize = batch ? -1 : FileSizeAfter(opts, file, dir, report.result);
    std::fprintf(stderr, "%s\n", cli::SummaryLine(report, context).c_str());
  }
  // A file the receiver skipped (it has it already) is no failure of the
  // send, as common senders also report it.
  const int outcome = report.result.outcome;
  return outcome == TAVZMD_COMPLETED || outcome == TAVZMD_SKIPPED ? kExitCompleted
                                                                  : kExitNotCompleted;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the messages follow the user's locale: numbers keep their points.
  std::setlocale(LC_MESSAGES, "");
  cli::Options opts;
  std::string error;
  switch (cli::ParseOptions(argc, argv, &opts, &error)) {
    case cli::ParseResult::Help:
      std::fputs(cli::UsageText(), stdout);
      return kExitCompleted;
    case cli::ParseResult::Version:
      std::printf("%s\n", cli::VersionText().c_str());
      return kExitCompleted;
    case cli::ParseResult::Error:
      return Usage(error);
    case cli::ParseResult::Run:
      break;
  }
  return Run(opts);
}
