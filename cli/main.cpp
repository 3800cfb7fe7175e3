// tavzmd: one XMODEM or ZMODEM transfer from the command line. Checks the
// request, opens the line, sets up the port, the progress display and the
// answers to the library's questions, runs the transfer and reports it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "caller.h"
#include "checks.h"
#include "cli_ui.h"
#include "help.h"
#include "line.h"
#include "notices.h"
#include "summary.h"
#include "tavzmd/caller.h"
#include "term/term_main.h"
#include "term/term_options.h"
#include "terminal.h"
#include "texts.h"

namespace {

constexpr int kExitCompleted = 0;
constexpr int kExitNotCompleted = 1;
constexpr int kExitUsage = 2;

int Usage(const std::string& message) {
  std::fprintf(stderr, "tavzmd: %s\n", message.c_str());
  return kExitUsage;
}

int ChooseProgress(const cli::Options& opts, const TavZmdLine* line) {
  switch (opts.progress) {
    case cli::ProgressMode::Bar:
      return TAVZMD_SHOW_BAR;
    case cli::ProgressMode::Plain:
      return TAVZMD_SHOW_LINES;
    case cli::ProgressMode::None:
      return TAVZMD_SHOW_NONE;
    case cli::ProgressMode::Auto:
      break;
  }
  // Text on the data line's own terminal would land in the transfer.
  if (cli::SameTerminal(2, line)) return TAVZMD_SHOW_NONE;
  return ::isatty(2) ? TAVZMD_SHOW_BAR : TAVZMD_SHOW_LINES;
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

// The line "-" is stdin and stdout: one that is closed cannot carry a
// transfer (and the first file opened would take its number).
bool StdioOpen() { return ::fcntl(0, F_GETFD) != -1 && ::fcntl(1, F_GETFD) != -1; }

// The FILEs left out of a send (--skip-missing), each with why.
void PrintNotSent(const std::vector<std::string>& skipped) {
  for (const std::string& why : skipped)
    std::fprintf(stderr, "tavzmd: %s%s\n", why.c_str(), cli::T(cli::Text::NotSent));
}

int Run(const cli::Options& opts) {
  if (opts.line == "-" && !StdioOpen()) return Usage("-: stdin or stdout is closed");
  std::string file, dir, error;
  std::vector<std::string> sendPaths;
  std::vector<std::string> skipped;
  std::vector<std::string> passed;
  if (!cli::CheckFiles(opts, &sendPaths, &file, &dir, &skipped, &passed, &error)) {
    return Usage(error);
  }
  PrintNotSent(skipped);
  if (!opts.quiet) {
    for (const std::string& why : passed) std::fprintf(stderr, "tavzmd: %s\n", why.c_str());
  }

  std::FILE* trace = nullptr;
  if (!opts.trace.empty()) {
    trace = std::fopen(opts.trace.c_str(), "w");
    if (!trace) return Usage(opts.trace + ": " + std::strerror(errno));
  }
  // The signals are ours before the line is opened: on "-" the library
  // makes stdin and stdout raw, and a Ctrl-C from then on must cancel (or
  // restore and exit), never kill tavzmd with the terminal left raw.
  TavZmdCancelOnSignals(cli::ExitOnSecondSignal);
  // On "-" the library makes stdin and stdout raw while the line is open.
  cli::IdleWatch idle;
  TavZmdLine* line = cli::OpenLine(opts, trace, &idle, &error);
  if (!line) {
    if (trace) std::fclose(trace);
    // A listener whose wait was cancelled or ran out opened fine: the
    // transfer did not happen (exit 1), which is no usage error.
    const bool waitEnded =
        error.find(": cancelled while waiting for a connection") != std::string::npos ||
        error.find(": timed out: no connection in ") != std::string::npos;
    if (!waitEnded) return Usage(error);
    std::fprintf(stderr, "tavzmd: %s\n", error.c_str());
    return kExitNotCompleted;
  }

  cli::InstallHangupRestore();

  cli::Answers answers;
  answers.file = file;
  answers.canAsk =
      opts.onExists == cli::OnExists::Ask && cli::TerminalUsableForQuestions(TavZmdLineFd(line));
  cli::HoldNotices(cli::SameTerminal(2, line));
  cli::QuietNotices(opts.quiet);
  TavZmdSetAsk(cli::Answer, &answers);
  TavZmdShowProgress(ChooseProgress(opts, line), stderr);

  const cli::TransferReport report = cli::RunTransfer(opts, line, idle, dir, sendPaths);
  TavZmdShowProgress(TAVZMD_SHOW_NONE, nullptr);
  TavZmdSetAsk(nullptr, nullptr);
  if (trace) std::fclose(trace);
  cli::HoldNotices(false);
  cli::FlushNotices();

  if (!report.started && !report.notStarted.empty()) return Usage(report.notStarted);
  if (!report.started) {
    std::fprintf(stderr, "tavzmd: %s\n", cli::T(cli::Text::NotStarted));
    return kExitNotCompleted;
  }
  if (!opts.quiet) {
    cli::SummaryContext context;
    context.carrierWatched = opts.carrier;
    context.idleTimeoutSec = opts.idleTimeoutSec;
    // A batch has no one file whose size the bytes could be set against.
    const bool batch = sendPaths.size() > 1 || report.result.filesDone > 1;
    // A receive cut short leaves under the file's name what was there
    // before (an overwrite's new file is removed), unless it grew in place.
    const bool sizeTells = opts.direction == cli::Direction::Send ||
                           report.result.outcome == TAVZMD_COMPLETED ||
                           opts.onExists == cli::OnExists::Resume;
    context.fileSize = batch || !sizeTells ? -1 : FileSizeAfter(opts, file, dir, report.result);
    const int ended = report.result.outcome;
    if (opts.direction == cli::Direction::Send && ended != TAVZMD_COMPLETED &&
        ended != TAVZMD_SKIPPED) {
      context.bytesCounted = opts.protocol == cli::Protocol::Zmodem
                                 ? cli::SummaryContext::Counted::Sent
                                 : cli::SummaryContext::Counted::Acknowledged;
    }
    context.notSent = skipped.size();
    std::fprintf(stderr, "%s\n", cli::SummaryLine(report, context).c_str());
    // Named again after the summary: the notice before the transfer has
    // scrolled away behind the progress lines.
    PrintNotSent(skipped);
  }
  // Exit 0 says every offered file is here intact: received, skipped by
  // the user's choice, or found here already. A file the receiver skipped
  // is no failure of the send, as common senders also report it.
  const std::vector<std::string> notHere = cli::NotHereLines(answers.notAsked, report.result);
  if (!opts.quiet) {
    for (const std::string& text : notHere) std::fprintf(stderr, "%s\n", text.c_str());
  }
  const int outcome = report.result.outcome;
  const bool everyFile = notHere.empty() && (opts.direction == cli::Direction::Send ||
                                             report.result.filesRefused == 0);
  return (outcome == TAVZMD_COMPLETED || outcome == TAVZMD_SKIPPED) && everyFile
             ? kExitCompleted
             : kExitNotCompleted;
}

}  // namespace

int main(int argc, char** argv) {
  // The messages follow the user's locale, and so does the character set
  // (without it the system's own texts in another language print as
  // question marks); numbers keep their points.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  // A write past a file-size limit fails with EFBIG, and the file error is
  // reported as any other; the signal's default would kill tavzmd without
  // a summary, the line left as it was.
  std::signal(SIGXFSZ, SIG_IGN);
  // The library's texts, and with them the tool's (texts.h), in the
  // locale's language from here on.
  TavZmdSetOptions(TAVZMD_OPT_LOCALE_TEXTS);
  if (argc >= 2 && std::strcmp(argv[1], "term") == 0) return cli::term::Main(argc, argv);
  // Not in the help: the parsers' option tables, for the man page's and
  // the completions' tests.
  if (argc == 2 && std::strcmp(argv[1], "--list-options") == 0) {
    cli::ListOptions(stdout);
    cli::term::ListTermOptions(stdout);
    return kExitCompleted;
  }
  cli::Options opts;
  std::string error;
  switch (cli::ParseOptions(argc, argv, &opts, &error)) {
    case cli::ParseResult::Help:
      // Before a command, the general text; after one, the command's own.
      std::fputs(argv[1][0] == '-'                        ? cli::GeneralHelpText()
                 : opts.direction == cli::Direction::Send ? cli::SendHelpText()
                                                          : cli::ReceiveHelpText(),
                 stdout);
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
