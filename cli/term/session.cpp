// Theory of operation: one poll loop over the user's terminal (stdin), the
// library's descriptor and a self-pipe for SIGWINCH. While no transfer runs
// the library steps with TavZmdStepLine, the line's waiting bytes are shown
// up to a header start and taken, and typed bytes are written to the line.
// At "**" ZDLE plus the three bytes the check reads, the receive entry point
// runs with the auto-start check: a ZRQINIT starts the receive; otherwise
// the check has taken what it read, and those bytes are shown after all,
// unless the dummy message (dispatched by the next step) said the other
// end's rz is waiting, which turns into the prompt for files to send.
// While a transfer runs the library steps with TavZmdStep until it says the
// transfer has ended; the line's bytes are the transfer's, Ctrl-C cancels.
// The session is in one Mode at a time (session_state.h): Terminal as
// above, Transfer while one runs, CheckPending while a check's bytes wait
// for the dummy message, Settling while the line runs out after an
// unfinished transfer. (A receive's closing "OO" is the library's to take.)
#include "session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "../caller.h"
#include "../summary.h"
#include "../texts.h"
#include "header_watch.h"
#include "prompt.h"
#include "session_state.h"
#include "stream_tail.h"

namespace cli::term {
namespace {

// The dummy message's number: above the port's and the display's messages.
constexpr unsigned kDummyMessage = 0x7F00;
constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kZrinit = 1;
// How often a transfer that waits for its peer looks whether to say so.
constexpr int kPeerWaitCheckMs = 250;
constexpr unsigned char kZfin = 8;
// An empty session's ZFIN is answered at once; a remote rz that has gone
// meanwhile is not waited for longer than this.
constexpr std::chrono::seconds kEndingMost{5};
// An auto-started receive whose ZRINIT has no answer after this long was
// started by text: lrzsz's sz answers at 1200 baud within 0.21 s (0.38 s
// with 100 ms of latency each way), since a ZRINIT is 21 bytes on the
// line; 2 s leave room for 300 baud and a slow link, and are short enough
// for a user who typed on.
constexpr unsigned kAnswerGraceMs = 2000;
constexpr std::chrono::milliseconds kAnswerGrace{kAnswerGraceMs};
// A header start split across reads waits this long for the rest, then
// shows as the text it was: long enough for any line's next chunk, too
// short to notice on a typed "*".
constexpr std::chrono::milliseconds kHeaderHold{300};
// How a remote sz is told that its offer is declined: the ZMODEM abort
// sequence.
constexpr char kAbort[] = "\x18\x18\x18\x18\x18\x18\x18\x18\x08\x08\x08\x08\x08\x08\x08\x08";
// After an unfinished transfer, the rest of the other end's stream is over
// once the line has been quiet this long (its frames follow each other
// without pause), or at the latest after kSettleMost.
constexpr long long kSettleQuietMs = 250;
constexpr std::chrono::seconds kSettleMost{5};
// Only the text after the stream's last frame is shown: the tail kept is
// far longer than a prompt.
constexpr std::size_t kSettleKept = 4096;

int selfPipe[2] = {-1, -1};

void OnWindowSignal(int) {
  const char b = 'w';
  if (::write(selfPipe[1], &b, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
}

void OnMessage(void* user, unsigned msg, uintptr_t wParam, intptr_t) {
  auto* s = static_cast<Session*>(user);
  if (msg == kDummyMessage) s->dummy = static_cast<long>(wParam);
}

// The library's questions (an existing file) asked with line editing.
int AnswerInSession(void* user, const TavZmdQuestion* question, char* path, unsigned pathSize) {
  auto* s = static_cast<Session*>(user);
  s->tty.Cooked(true);
  const int answer = Answer(&s->answers, question, path, pathSize);
  s->tty.Cooked(false);
  return answer;
}

// An auto-started receive that nobody answered: the bar goes, what the
// line sent meanwhile (waiting again) is shown from the end of the header
// on, and the keys typed meanwhile go to the line in order.
void EndUnanswered(Session& s) {
  s.tty.Show("\r\x1b[K");
  s.tty.TextOutput(false);
  const unsigned char* data = nullptr;
  const unsigned waiting = TavZmdLinePeek(s.line, &data);
  TavZmdLineTake(s.line, static_cast<unsigned>(std::min<std::size_t>(s.headerRest, waiting)));
  if (!s.typedMeanwhile.empty()) {
    TypedKeys(s, reinterpret_cast<const unsigned char*>(s.typedMeanwhile.data()),
              s.typedMeanwhile.size());
  }
  s.typedMeanwhile.clear();
}

void EndTransfer(Session& s) {
  s.mode = Mode::Terminal;
  s.peer.End();
  s.awaiting = false;
  TavZmdShowProgress(TAVZMD_SHOW_NONE, nullptr);
  std::fflush(stdout);
  if (TavZmdGaveUpUnanswered()) return EndUnanswered(s);
  s.typedMeanwhile.clear();
  TransferReport report;
  report.started = true;
  report.seconds = std::chrono::duration<double>(Clock::now() - s.transferBegan).count();
  report.silentSeconds = static_cast<double>(TavZmdLineSilentMs(s.line)) / 1000.0;
  TavZmdGetResult(&report.result);
  report.idleTimedOut = *s.idleFired;
  *s.idleFired = false;
  SummaryContext context;
  context.idleTimeoutSec = kIdleTimeoutSec;
  const std::string summary = SummaryLine(report, context);
  s.tty.TextOutput(false);
  s.tty.Show("\r\x1b[K" + summary + "\r\n");
  const int outcome = report.result.outcome;
  if (outcome != TAVZMD_COMPLETED && outcome != TAVZMD_SKIPPED) {
    s.mode = Mode::Settling;
    s.settleSince = Clock::now();
    s.settleTail.clear();
  }
}

// Takes what the line sends while an unfinished transfer's stream runs out;
// once it has, shows the text that followed it. True while settling.
bool Settle(Session& s) {
  if (s.mode != Mode::Settling) return false;
  const unsigned char* data = nullptr;
  const unsigned waiting = TavZmdLinePeek(s.line, &data);
  s.settleTail.append(reinterpret_cast<const char*>(data), waiting);
  if (s.settleTail.size() > kSettleKept) s.settleTail.erase(0, s.settleTail.size() - kSettleKept);
  TavZmdLineTake(s.line, waiting);
  const bool quiet = TavZmdLineIdleMs(s.line) >= kSettleQuietMs;
  if (!quiet && Clock::now() - s.settleSince < kSettleMost && !TavZmdLineLost(s.line)) return true;
  s.mode = Mode::Terminal;
  const auto* tail = reinterpret_cast<const unsigned char*>(s.settleTail.data());
  const std::size_t text = TextAfterStream(tail, s.settleTail.size());
  s.tty.Show(s.settleTail.data() + text, s.settleTail.size() - text);
  s.settleTail.clear();
  return false;
}

// The other end's rz waits: the files to send, or its cancel.
void OfferFiles(Session& s) {
  const unsigned char* data = nullptr;
  const unsigned waiting = TavZmdLinePeek(s.line, &data);
  TavZmdLineTake(s.line, static_cast<unsigned>(HexHeaderRest(data, waiting)));
  const std::vector<std::string> files = AskFiles(s, T(Text::TermOtherEndWaits), false);
  if (files.empty()) {
    // A session's end with no file in it: the ZFIN the remote rz answers
    // with its own, then "OO"; it then ends as having received nothing.
    const std::string fin = HexHeader(kZfin);
    TavZmdLineWrite(s.line, fin.data(), static_cast<unsigned>(fin.size()));
    s.endingEmpty = true;
    s.endingSince = Clock::now();
    s.tty.Say(T(Text::TermNothingSent));
    return;
  }
  StartZmodemSend(s, files);
}

// After an empty answer to a remote rz: its ZFIN gets "OO", and the ZRINIT
// it may have repeated meanwhile is not asked about again. True when the
// header at the front of the queue was one of them and has been taken.
bool EndingEmpty(Session& s) {
  if (Clock::now() - s.endingSince > kEndingMost) {
    s.endingEmpty = false;
    return false;
  }
  const unsigned char* data = nullptr;
  const unsigned waiting = TavZmdLinePeek(s.line, &data);
  const int type = HexHeaderType(data + kHeaderStart, waiting - kHeaderStart);
  if (type != kZfin && type != kZrinit) return false;
  const std::size_t rest = kCheckedBytes + HexHeaderRest(data + kHeaderStart + kCheckedBytes,
                                                         waiting - kHeaderStart - kCheckedBytes);
  TavZmdLineTake(s.line, static_cast<unsigned>(kHeaderStart + rest));
  if (type == kZfin) {
    TavZmdLineWrite(s.line, "OO", 2);
    s.endingEmpty = false;
  }
  return true;
}

// At a header start in the line's queue: the library's check decides.
void CheckHeader(Session& s) {
  const unsigned char* data = nullptr;
  unsigned waiting = TavZmdLinePeek(s.line, &data);
  if (!s.autoStart) {
    s.tty.Show(data, kHeaderStart);
    TavZmdLineTake(s.line, kHeaderStart);
    return;
  }
  const std::string start(reinterpret_cast<const char*>(data), kHeaderStart);
  const std::string checked(reinterpret_cast<const char*>(data) + kHeaderStart, kCheckedBytes);
  if (s.opts.autoStart == AutoStart::Ask && !IsReceiverReady(data + kHeaderStart)) {
    const std::optional<std::string> answer = AskLine(s.tty, T(Text::TermReceiveAsk));
    if (!answer || (!answer->empty() && (*answer)[0] != 'y' && (*answer)[0] != 'Y')) {
      // Declined: the sender is told once, and its header goes unshown.
      waiting = TavZmdLinePeek(s.line, &data);
      const std::size_t whole = kHeaderStart + kCheckedBytes +
                                HexHeaderRest(data + kHeaderStart + kCheckedBytes,
                                              waiting - kHeaderStart - kCheckedBytes);
      TavZmdLineTake(s.line, static_cast<unsigned>(std::min<std::size_t>(whole, waiting)));
      TavZmdLineWrite(s.line, kAbort, sizeof kAbort - 1);
      s.tty.Say(T(Text::TermNotReceived));
      return;
    }
  }
  s.headerRest = checked[0] == 'B'
                     ? kCheckedBytes + HexHeaderRest(data + kHeaderStart + kCheckedBytes,
                                                     waiting - kHeaderStart - kCheckedBytes)
                     : 0;
  TavZmdLineTake(s.line, kHeaderStart);
  waiting -= static_cast<unsigned>(kHeaderStart);
  PrepareTransfer(s);
  const int onExists = static_cast<int>(s.opts.onExists);
  const bool started = TavZmdZMODEM_R(s.window, s.opts.dir.c_str(), onExists, 1) == 1;
  // A check that starts nothing is no failure: the bytes were text.
  Started(s, started, true);
  if (started) {
    s.awaiting = true;
    s.awaitSince = Clock::now();
    // What the check read is no longer waiting.
    s.headerRest -= std::min(s.headerRest, kCheckedBytes);
    return;
  }
  const unsigned left = TavZmdLinePeek(s.line, &data);
  s.checkTook = start + checked.substr(0, waiting - left);
  s.mode = Mode::CheckPending;
  s.dummy = -1;
}

// A command of ours on a pty that has left its terminal's signal keys on
// (a shell, or a program run from it such as cat or printf) is showing
// text: a sender makes its terminal raw before its first header, since a
// Ctrl-C in its data must not be a signal. On any other line only the
// header's own check tells.
bool CommandMayTransfer(const Session& s) {
  if (s.opts.command.empty()) return true;
  termios mode{};
  if (::tcgetattr(TavZmdLineFd(s.line), &mode) != 0) return true;
  return (mode.c_lflag & ISIG) == 0;
}

// What the line has sent, up to a header start, onto the screen.
void ShowLine(Session& s) {
  if (s.mode == Mode::CheckPending) {
    s.mode = Mode::Terminal;
    if (s.dummy == '1') {
      s.dummy = -1;
      OfferFiles(s);
      return;
    }
    s.tty.Show(s.checkTook);
  }
  for (;;) {
    const unsigned char* data = nullptr;
    const unsigned waiting = TavZmdLinePeek(s.line, &data);
    if (waiting == 0) {
      s.holding = false;
      return;
    }
    const LineScan scan = ScanLine(data, waiting);
    s.tty.Show(data, scan.show);
    TavZmdLineTake(s.line, static_cast<unsigned>(scan.show));
    HeaderCrc crc = HeaderCrc::Incomplete;
    if (scan.header) {
      TavZmdLinePeek(s.line, &data);
      crc = CheckHeaderCrc(data + kHeaderStart, waiting - scan.show - kHeaderStart);
    }
    if (crc == HeaderCrc::Right && s.endingEmpty && EndingEmpty(s)) continue;
    if (crc == HeaderCrc::Right && CommandMayTransfer(s)) {
      s.holding = false;
      CheckHeader(s);
      if (s.mode == Mode::Transfer || s.mode == Mode::CheckPending) return;
      continue;
    }
    if (scan.header && crc != HeaderCrc::Incomplete) {
      // Text that looks like a header: shown, and the scan goes on after
      // its first byte.
      s.holding = false;
      TavZmdLinePeek(s.line, &data);
      s.tty.Show(data, 1);
      TavZmdLineTake(s.line, 1);
      continue;
    }
    if (!scan.partial && !scan.header) {
      s.holding = false;
      return;
    }
    // A start that the next bytes may complete; shown as text once they
    // fail to come, or once the line has ended.
    if (!s.holding) {
      s.holding = true;
      s.holdSince = Clock::now();
    }
    if (Clock::now() - s.holdSince < kHeaderHold && !TavZmdLineLost(s.line)) return;
    TavZmdLinePeek(s.line, &data);
    s.tty.Show(data, 1);
    TavZmdLineTake(s.line, 1);
    s.holding = false;
  }
}

void HandleKeys(Session& s) {
  unsigned char keys[4096];
  const ssize_t n = ::read(0, keys, sizeof keys);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    s.quit = true;
    return;
  }
  if (s.mode == Mode::Transfer) {
    // In an auto-start's grace the keys may be for the other end after all.
    s.awaiting = s.awaiting && Clock::now() - s.awaitSince < kAnswerGrace;
    for (ssize_t i = 0; i < n; ++i) {
      if (keys[i] == kCtrlC) {
        TavZmdCancel();
      } else if (s.awaiting) {
        s.typedMeanwhile += static_cast<char>(keys[i]);
      }
    }
    return;
  }
  TypedKeys(s, keys, static_cast<std::size_t>(n));
}

// A transfer still running when the session ends is cancelled and run out.
void RunOut(Session& s) {
  if (s.mode != Mode::Transfer) return;
  TavZmdCancel();
  for (int ms; (ms = TavZmdStep(s.window)) >= 0;) {
    pollfd wait{TavZmdLoopFd(), POLLIN, 0};
    if (ms > 0) ::poll(&wait, 1, ms);
  }
  EndTransfer(s);
}

int WaitMs(const Session& s, int stepMs) {
  if (!s.holding) return stepMs;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      kHeaderHold - (Clock::now() - s.holdSince));
  const int holdMs = left.count() > 0 ? static_cast<int>(left.count()) + 1 : 0;
  return stepMs < holdMs ? stepMs : holdMs;
}

}  // namespace

void RunSession(const TermOptions& opts, TavZmdLine* line, UserTerminal& tty, bool* idleFired,
                void (*onWindowSize)(void* user), void* user) {
  Session s(opts, line, tty, idleFired);
  s.autoStart = opts.autoStart != AutoStart::No;
  s.window = TavZmdCreateWindow(line, OnMessage, &s);
  if (!s.window) {
    tty.Say(TavZmdLastError());
    return;
  }
  TvaZmdSetDumMes(kDummyMessage);
  TavZmdSetAnswerGrace(kAnswerGraceMs);
  s.answers.canAsk =
      opts.onExists == OnExists::Ask && TerminalUsableForQuestions(TavZmdLineFd(line));
  TavZmdSetAsk(AnswerInSession, &s);
  if (::pipe2(selfPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction sa {};
    sa.sa_handler = OnWindowSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, nullptr);
  }
  while (!s.quit) {
    int ms;
    if (s.mode == Mode::Transfer) {
      ms = TavZmdStep(s.window);
      if (ms < 0) {
        EndTransfer(s);
        continue;
      }
      const std::string waiting = s.peer.Due();
      if (!waiting.empty()) {
        TavZmdProgressBreak();
        s.tty.Say(waiting);
      }
      if (s.peer.Pending()) ms = std::min(ms, kPeerWaitCheckMs);
    } else {
      ms = TavZmdStepLine(s.window);
      if (Settle(s)) {
        ms = std::min(ms, static_cast<int>(kSettleQuietMs));
      } else {
        ShowLine(s);
      }
      if (s.mode == Mode::Transfer || s.mode == Mode::CheckPending) continue;
      if (TavZmdLineLost(line) && !s.holding) break;
      ms = WaitMs(s, ms);
    }
    pollfd fds[3] = {{0, POLLIN, 0}, {TavZmdLoopFd(), POLLIN, 0}, {selfPipe[0], POLLIN, 0}};
    if (::poll(fds, 3, ms) <= 0) continue;
    if (fds[2].revents & POLLIN) {
      char drain[64];
      while (::read(selfPipe[0], drain, sizeof drain) > 0) {
      }
      if (onWindowSize) onWindowSize(user);
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) HandleKeys(s);
  }
  RunOut(s);
  TavZmdSetAsk(nullptr, nullptr);
  TavZmdDestroyWindow(s.window);
}

}  // namespace cli::term
