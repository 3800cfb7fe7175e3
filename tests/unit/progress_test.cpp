// The progress display: the ordinal operations over a recording sink, the
// bar's and the plain lines' output on the virtual clock, and the cancel.
#include "host/progress/progress.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "host/progress/text_width.h"
#include "platform/loop.h"
#include "support/owner_window.h"

namespace {

using namespace std::chrono_literals;
using Event = host::RecordingProgressSink::Event;

class Progress : public testing::Test {
 protected:
  void SetUp() override {
    win::Loop::Get().Reset();
    win::Loop::Get().SetClock(&clock_);
    host::SetProgressSink(&sink_);
    win::SetThreadUILanguage(win::kLangEnglishUs);  // the lines' English texts
  }
  void TearDown() override {
    win::SetThreadUILanguage(0);
    host::SetProgressSink(nullptr);
    win::Loop::Get().Reset();
    win::Loop::Get().SetClock(nullptr);
  }
  win::VirtualClock clock_;
  host::RecordingProgressSink sink_;
};

using testsupport::CancelsPosted;
using testsupport::MakeOwner;

TEST_F(Progress, OperationsReachTheSinkWithTheirState) {
  win::HANDLE h = lemcmn::Open(nullptr, "受信中", "a.bin", "ZMODEM", 0, 1000, 0x401);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(lemcmn::Update(h, 100, lemcmn::kSizeUnchanged, 0, 0, 0), 1);
  EXPECT_EQ(lemcmn::Update(h, 200, 5000, 0, 0, 0), 1);
  EXPECT_EQ(lemcmn::Advance(h, 50), 1);
  EXPECT_EQ(lemcmn::NewFile(h, "受信中", "b.bin", "ZMODEM", 10, 20), 1);
  // b.bin outgrows its announced 20 bytes: the size follows, never "150%".
  EXPECT_EQ(lemcmn::Update(h, 30, lemcmn::kSizeUnchanged, 0, 0, 0), 1);
  EXPECT_EQ(lemcmn::Advance(h, 5), 1);
  EXPECT_EQ(lemcmn::Close(h), 1);
  struct Expect {
    Event::Kind kind;
    const char* file;
    std::int64_t done, size;
  };
  const Expect expected[] = {
      {Event::Open, "a.bin", 0, 1000},     {Event::Update, "a.bin", 100, 1000},
      {Event::Update, "a.bin", 200, 5000}, {Event::Update, "a.bin", 250, 5000},
      {Event::NewFile, "b.bin", 10, 20},   {Event::Update, "b.bin", 30, 30},
      {Event::Update, "b.bin", 35, 35},    {Event::Close, "b.bin", 35, 35}};
  ASSERT_EQ(sink_.events.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink_.events[i].kind, expected[i].kind);
    EXPECT_EQ(sink_.events[i].state.file, expected[i].file);
    EXPECT_EQ(sink_.events[i].state.done, expected[i].done);
    EXPECT_EQ(sink_.events[i].state.size, expected[i].size);
    EXPECT_EQ(sink_.events[i].state.caption, "受信中");
    EXPECT_EQ(sink_.events[i].state.protocol, "ZMODEM");
  }
}

TEST_F(Progress, RefusedOpenAndStaleHandlesFail) {
  sink_.refuseOpen = true;
  EXPECT_EQ(lemcmn::Open(nullptr, "c", "f", "p", 0, 0, 0x401), nullptr);
  sink_.refuseOpen = false;
  win::HANDLE a = lemcmn::Open(nullptr, "c", "f", "p", 0, 0, 0x401);
  win::HANDLE b = lemcmn::Open(nullptr, nullptr, nullptr, nullptr, 0, 0, 0x401);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(lemcmn::Close(a), 1);
  const std::size_t events = sink_.events.size();
  EXPECT_EQ(lemcmn::Update(a, 1, lemcmn::kSizeUnchanged, 0, 0, 0), 0);
  EXPECT_EQ(lemcmn::Advance(a, 1), 0);
  EXPECT_EQ(lemcmn::NewFile(a, "c", "f", "p", 0, 0), 0);
  EXPECT_EQ(lemcmn::Close(a), 0);
  EXPECT_EQ(sink_.events.size(), events) << "a closed display still drew";
  EXPECT_EQ(lemcmn::Close(b), 1);
}

TEST_F(Progress, CancelPostsEachOpenDisplaysMessageToItsOwner) {
  const win::HWND owner = MakeOwner();
  win::HANDLE h = lemcmn::Open(owner, "c", "f", "p", 0, 0, 0x401);
  host::RequestCancel();
  EXPECT_EQ(CancelsPosted(owner, 0x401), 1);
  lemcmn::Close(h);
  host::RequestCancel();
  EXPECT_EQ(CancelsPosted(owner, 0x401), 0) << "a closed display asked to cancel";
  win::DestroyWindow(owner);
}

int secondSignal = 0;

TEST_F(Progress, FirstSignalCancelsSecondCallsTheHandler) {
  const win::HWND owner = MakeOwner();
  win::HANDLE h = lemcmn::Open(owner, "c", "f", "p", 0, 0, 0x401);
  host::InstallCancelSignals([](int signo) { secondSignal = signo; });
  std::raise(SIGINT);
  win::Loop::Get().Pump();
  EXPECT_EQ(CancelsPosted(owner, 0x401), 1);
  EXPECT_EQ(secondSignal, 0);
  std::raise(SIGTERM);
  EXPECT_EQ(secondSignal, SIGTERM);
  win::Loop::Get().Pump();
  EXPECT_EQ(CancelsPosted(owner, 0x401), 0);
  lemcmn::Close(h);
  win::DestroyWindow(owner);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

// ---- renderings ----------------------------------------------------------------

struct Captured {
  Captured() : file(open_memstream(&text, &size)) {}
  ~Captured() { std::free(text); }
  std::string Take() {
    std::fflush(file);
    std::string s(text, size);
    std::fclose(file);
    file = nullptr;
    return s;
  }
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* file;
};

TEST_F(Progress, PlainLinesAtOpenEachTenthEveryFewSecondsNewFileAndClose) {
  Captured out;
  auto plain = host::MakeProgressSink(host::ProgressStyle::Plain, out.file);
  host::SetProgressSink(plain.get());
  win::HANDLE h = lemcmn::Open(nullptr, "Receiving", "a.bin", "XMODEM-CRC", 0, 1000, 0x401);
  lemcmn::Update(h, 50, lemcmn::kSizeUnchanged, 0, 0, 0);   // 5 %: nothing
  lemcmn::Update(h, 100, lemcmn::kSizeUnchanged, 0, 0, 0);  // 10 %: a line
  lemcmn::Update(h, 150, lemcmn::kSizeUnchanged, 0, 0, 0);  // nothing
  clock_.Advance(6s);
  lemcmn::Update(h, 160, lemcmn::kSizeUnchanged, 0, 0, 0);  // a line: time has passed
  lemcmn::NewFile(h, "Receiving", "b.bin", "ZMODEM", 0, 0);
  clock_.Advance(2s);
  lemcmn::Update(h, 4096, lemcmn::kSizeUnchanged, 0, 0, 0);  // unknown size, no time: nothing
  lemcmn::Close(h);
  EXPECT_EQ(out.Take(),
            "Receiving: a.bin (XMODEM-CRC), 1000 bytes\n"
            "a.bin: 100 B of 1000 B (10%)\n"
            "a.bin: 160 B of 1000 B (16%)\n"
            "Receiving: b.bin (ZMODEM)\n"
            "b.bin: 4.0 KiB\n");
}

TEST_F(Progress, BarRedrawsAtMostTenTimesASecond) {
  Captured out;
  auto bar = host::MakeProgressSink(host::ProgressStyle::Bar, out.file);
  host::SetProgressSink(bar.get());
  win::HANDLE h = lemcmn::Open(nullptr, "Sending", "a.bin", "ZMODEM", 0, 1 << 20, 0x401);
  // A second of updates, one every millisecond.
  for (int i = 1; i <= 1000; ++i) {
    clock_.Advance(1ms);
    lemcmn::Update(h, i * 512, lemcmn::kSizeUnchanged, 0, 0, 0);
  }
  lemcmn::Close(h);
  const std::string text = out.Take();
  const auto draws = std::count(text.begin(), text.end(), '\r');
  EXPECT_GE(draws, 10);
  EXPECT_LE(draws, 12);  // the open, ten a second, and the close
  // The last drawing: half done after a second, too soon for an ETA.
  const std::string last = text.substr(text.rfind('\r'));
  EXPECT_EQ(last, "\rSending a.bin [ZMODEM] 500.0 KiB / 1.0 MiB 48% 500.0 KiB/s\x1b[K\n");
}

// In a batch each file's line ends where the file ended, though the last
// update fell between redraws.
TEST_F(Progress, EachFileOfABatchEndsItsLineAtItsLastUpdate) {
  for (const auto style : {host::ProgressStyle::Bar, host::ProgressStyle::Plain}) {
    Captured out;
    auto sink = host::MakeProgressSink(style, out.file);
    host::SetProgressSink(sink.get());
    win::HANDLE h = lemcmn::Open(nullptr, "Sending", "a.bin", "ZMODEM", 0, 1000, 0x401);
    clock_.Advance(1s);
    lemcmn::Update(h, 950, lemcmn::kSizeUnchanged, 0, 0, 0);
    lemcmn::Update(h, 990, lemcmn::kSizeUnchanged, 0, 0, 0);  // between redraws
    lemcmn::NewFile(h, "Sending", "b.bin", "ZMODEM", 0, 10);
    lemcmn::Close(h);
    const std::string text = out.Take();
    EXPECT_NE(text.substr(0, text.find("b.bin")).find("990 B"), std::string::npos) << text;
  }
  host::SetProgressSink(nullptr);
}

// A file of a batch shows its place and the batch's share, and the ETA is
// the batch's; where the total is not known only what is done so far.
TEST_F(Progress, AFileOfABatchShowsItsPlaceAndTheBatchShare) {
  Captured out;
  auto bar = host::MakeProgressSink(host::ProgressStyle::Bar, out.file);
  host::SetProgressSink(bar.get());
  win::HANDLE h = lemcmn::Open(nullptr, "Sending", "a.bin", "YMODEM", 0, 1 << 20, 0x401);
  lemcmn::Batch(h, 1, 3, 1 << 20, 4 << 20);
  lemcmn::NewFile(h, "Sending", "b.bin", "YMODEM", 0, 1 << 20);
  clock_.Advance(2s);
  lemcmn::Update(h, 512 << 10, lemcmn::kSizeUnchanged, 0, 0, 0);
  lemcmn::Batch(h, 2, 0, 2 << 20, 0);
  lemcmn::NewFile(h, "Sending", "c.bin", "YMODEM", 0, 100);
  lemcmn::Close(h);
  const std::string text = out.Take();
  EXPECT_NE(text.find("\rSending b.bin [YMODEM] 512.0 KiB / 1.0 MiB 50% (file 2 of 3, 1.5 MiB / "
                      "4.0 MiB) 256.0 KiB/s ETA 0:10"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\rSending c.bin [YMODEM] 0 B / 100 B 0% (file 3, 2.0 MiB)"),
            std::string::npos)
      << text;
  host::SetProgressSink(nullptr);
}

// Each drawing of the bar: the file's number in its name ("f7": 7) and the
// ETA's seconds (-1 for none).
struct Drawing {
  int file;
  int eta;
};
std::vector<Drawing> Drawings(const std::string& text) {
  std::vector<Drawing> drawings;
  for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
    const std::string line = text.substr(at + 1, text.find('\r', at + 1) - at - 1);
    Drawing d{-1, -1};
    std::sscanf(line.c_str(), "Sending f%d", &d.file);
    const std::size_t eta = line.find(" ETA ");
    int minutes = 0;
    int seconds = 0;
    if (eta != std::string::npos &&
        std::sscanf(line.c_str() + eta, " ETA %d:%d", &minutes, &seconds) == 2) {
      d.eta = minutes * 60 + seconds;
    }
    drawings.push_back(d);
  }
  return drawings;
}

// A batch of small files, each with its start-up pause before its data:
// no ETA until the pace is known, and then one from the batch's bytes over
// the batch's pace, never from one file's first milliseconds.
TEST_F(Progress, TheEtaOfABatchOfSmallFilesIsTheBatchsTimeLeft) {
  Captured out;
  auto bar = host::MakeProgressSink(host::ProgressStyle::Bar, out.file);
  host::SetProgressSink(bar.get());
  constexpr int kFiles = 100;
  constexpr std::int64_t kSize = 10 << 10;
  win::HANDLE h = lemcmn::Open(nullptr, "Sending", "f0", "ZMODEM", 0, kSize, 0x401);
  for (int i = 0; i < kFiles; ++i) {
    lemcmn::Batch(h, static_cast<unsigned>(i), kFiles, i * kSize, kFiles * kSize);
    if (i > 0) lemcmn::NewFile(h, "Sending", ("f" + std::to_string(i)).c_str(), "ZMODEM", 0, kSize);
    clock_.Advance(45ms);  // the offer and its answer
    lemcmn::Update(h, 1024, lemcmn::kSizeUnchanged, 0, 0, 0);
    clock_.Advance(5ms);
    lemcmn::Update(h, kSize, lemcmn::kSizeUnchanged, 0, 0, 0);
  }
  lemcmn::Close(h);
  host::SetProgressSink(nullptr);
  int shown = 0;
  for (const Drawing& d : Drawings(out.Take())) {
    if (d.eta < 0) continue;
    ++shown;
    // 50 ms a file: the first two seconds are the first 40 files.
    EXPECT_GE(d.file, 40);
    const int left = (kFiles - d.file) * 50 / 1000;  // seconds left from file d.file on
    EXPECT_GE(d.eta, left - 1) << d.file;
    EXPECT_LE(d.eta, left + 1) << d.file;
  }
  EXPECT_GT(shown, 10);
}

// Large files at a steady pace: the ETA is the batch's bytes left at it.
TEST_F(Progress, TheEtaOfLargeFilesIsTheTimeLeft) {
  Captured out;
  auto bar = host::MakeProgressSink(host::ProgressStyle::Bar, out.file);
  host::SetProgressSink(bar.get());
  constexpr std::int64_t kSize = 8 << 20;
  constexpr std::int64_t kTenth = (1 << 20) / 10;
  win::HANDLE h = lemcmn::Open(nullptr, "Sending", "f0", "ZMODEM", 0, kSize, 0x401);
  lemcmn::Batch(h, 0, 2, 0, 2 * kSize);
  // 1 MiB a second, in tenths: the batch's 16 MiB take 16 s.
  std::vector<int> expected;  // seconds left at each tenth
  for (int tenth = 1; tenth <= 160; ++tenth) {
    clock_.Advance(100ms);
    const std::int64_t moved = tenth * kTenth;
    if (moved > kSize && moved - kTenth <= kSize) {
      lemcmn::Batch(h, 1, 2, kSize, 2 * kSize);
      lemcmn::NewFile(h, "Sending", "f1", "ZMODEM", 0, kSize);
    }
    lemcmn::Update(h, moved > kSize ? moved - kSize : moved, lemcmn::kSizeUnchanged, 0, 0, 0);
  }
  lemcmn::Close(h);
  host::SetProgressSink(nullptr);
  int shown = 0;
  int last = 1000;
  for (const Drawing& d : Drawings(out.Take())) {
    if (d.eta < 0) continue;
    ++shown;
    EXPECT_LE(d.eta, 14);              // never more than what is left after the first 2 s
    EXPECT_LE(d.eta, last) << d.file;  // and it only counts down
    last = d.eta;
  }
  EXPECT_GT(shown, 100);
  EXPECT_LE(last, 1);
}

// On a narrow terminal the bar stays one line: the file's name gives way
// first, then the line is cut at the width (a double-width character
// counting two); another's text gets a line of its own, the bar coming
// back below it.
// A terminal wide enough gets a drawn bar, its filled part the share done.
TEST_F(Progress, AWideTerminalGetsADrawnBar) {
  int master = -1;
  int slave = -1;
  winsize ws{};
  ws.ws_col = 100;
  ws.ws_row = 10;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  std::FILE* out = ::fdopen(slave, "w");
  ASSERT_NE(out, nullptr);
  auto bar = host::MakeProgressSink(host::ProgressStyle::Bar, out);
  host::SetProgressSink(bar.get());
  win::HANDLE h = lemcmn::Open(nullptr, "Sending", "a.bin", "ZMODEM", 0, 1 << 20, 0x401);
  clock_.Advance(1s);
  lemcmn::Update(h, 512 << 10, lemcmn::kSizeUnchanged, 0, 0, 0);
  lemcmn::Close(h);
  std::fclose(out);
  host::SetProgressSink(nullptr);
  // Every drawing, however the terminal hands them over.
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  EXPECT_NE(text.find("Sending a.bin [ZMODEM] [##########----------] 512.0 KiB / 1.0 MiB 50%"),
            std::string::npos)
      << text;
}

TEST_F(Progress, TheBarFitsTheTerminalAndMakesWayForOtherText) {
  int master = -1;
  int slave = -1;
  winsize ws{};
  ws.ws_col = 40;
  ws.ws_row = 10;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);  // the bytes as written, no line ends added
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  std::FILE* out = ::fdopen(slave, "w");
  ASSERT_NE(out, nullptr);
  auto bar = host::MakeProgressSink(host::ProgressStyle::Bar, out);
  host::SetProgressSink(bar.get());
  win::HANDLE h = lemcmn::Open(nullptr, "ダウンロード中", "a-rather-long-directory/name.bin",
                               "ZMODEM", 0, 1 << 20, 0x401);
  clock_.Advance(1s);
  lemcmn::Update(h, 512 << 10, lemcmn::kSizeUnchanged, 0, 0, 0);
  host::InterruptProgress();
  std::fputs("a message\n", out);
  clock_.Advance(1ms);
  lemcmn::Update(h, 600 << 10, lemcmn::kSizeUnchanged, 0, 0, 0);
  lemcmn::Close(h);
  std::fclose(out);
  host::SetProgressSink(nullptr);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(master);
  // Every drawing, from its carriage return to the clearing that ends it.
  int drawings = 0;
  for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
    const std::size_t end = text.find("\x1b[K", at);
    ASSERT_NE(end, std::string::npos);
    const std::string drawn = text.substr(at + 1, end - at - 1);
    if (drawn.empty()) continue;  // the clearing for the message
    ++drawings;
    EXPECT_LE(host::TextColumns(drawn), 39) << drawn;
    EXPECT_EQ(drawn.find('\n'), std::string::npos) << drawn;
  }
  EXPECT_GE(drawings, 3);
  // The name's end and the amount stay; caption and rate made way.
  EXPECT_NE(text.find("\r...ory/name.bin 512.0 KiB / 1.0 MiB 50%\x1b[K"), std::string::npos)
      << text;
  // The message starts a line of its own, after the bar's line was cleared.
  EXPECT_NE(text.find("\r\x1b[Ka message"), std::string::npos) << text;
}

TEST(TextWidth, ColumnsAndCuts) {
  EXPECT_EQ(host::TextColumns("abc"), 3);
  EXPECT_EQ(host::TextColumns("ダウンロード中"), 14);
  EXPECT_EQ(host::FitLine("A ", "dir/file", " 1%", 20, 8), "A dir/file 1%");
  EXPECT_EQ(host::FitLine("A ", "directory/file", " 1%", 14, 8), "A ...y/file 1%");
  EXPECT_EQ(host::FitLine("受信 ", "directory/file", " 1%", 14, 8), "");
  EXPECT_EQ(host::CutToColumns("受信中です", 5), "受信");
}

// A receive opens its display before the first offer names a file: no
// placeholder line is drawn for it.
TEST_F(Progress, ADisplayWithoutAFileShowsNothingUntilOneIsNamed) {
  for (const auto style : {host::ProgressStyle::Bar, host::ProgressStyle::Plain}) {
    Captured out;
    auto sink = host::MakeProgressSink(style, out.file);
    host::SetProgressSink(sink.get());
    win::HANDLE h = lemcmn::Open(nullptr, "Receiving", "", "ZMODEM", 0, 0, 0x401);
    lemcmn::Update(h, 0, lemcmn::kSizeUnchanged, 0, 0, 0);
    EXPECT_EQ(std::ftell(out.file), 0);
    lemcmn::NewFile(h, "Receiving", "a.bin", "ZMODEM", 0, 10);
    lemcmn::Close(h);
    const std::string text = out.Take();
    const std::string first =
        style == host::ProgressStyle::Bar ? "\rReceiving a.bin" : "Receiving: a.bin";
    EXPECT_EQ(text.rfind(first, 0), 0u) << text;
  }
  host::SetProgressSink(nullptr);
}

TEST_F(Progress, SilentSinkDrawsNothingAndNeverRefuses) {
  auto silent = host::MakeProgressSink(host::ProgressStyle::Silent, nullptr);
  host::SetProgressSink(silent.get());
  win::HANDLE h = lemcmn::Open(nullptr, "c", "f", "p", 0, 10, 0x401);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(lemcmn::Update(h, 5, lemcmn::kSizeUnchanged, 0, 0, 0), 1);
  EXPECT_EQ(lemcmn::Close(h), 1);
}

}  // namespace
