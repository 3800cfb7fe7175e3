// The renderings of a progress display: a one-line bar for a terminal,
// plain lines for a log or a pipe, and nothing.
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "host/progress/progress.h"
#include "host/progress/text_width.h"
#include "platform/loop.h"
#include "platform/own_texts.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// The least of a file's name a narrow bar still shows ("..." and its end).
constexpr int kFileColumns = 12;
// A terminal redraw costs a write; ten a second looks smooth.
constexpr win::Nanos kBarInterval = 100ms;
// Plain lines are for logs: one every few seconds is plenty, and one at
// each tenth of the file shows the pace on short transfers.
constexpr win::Nanos kPlainInterval = 5s;
constexpr int kPlainSteps = 10;
// The drawn bar's cells.
constexpr int kBarCells = 20;
// An estimate of the time left needs the pace over at least this long.
constexpr double kPaceMeasured = 2.0;

win::Nanos Now() { return win::Loop::Get().GetClock().Now(); }

std::string Bytes(std::int64_t n) {
  char buffer[32];
  const double v = static_cast<double>(n);
  if (n < 1024) {
    std::snprintf(buffer, sizeof buffer, "%lld B", static_cast<long long>(n));
  } else if (n < std::int64_t{1024} * 1024) {
    std::snprintf(buffer, sizeof buffer, "%.1f KiB", v / 1024);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f MiB", v / (1024.0 * 1024));
  }
  return buffer;
}

int Percent(const ProgressState& s) {
  if (s.size <= 0) return -1;
  const std::int64_t done = std::min(s.done, s.size);
  return static_cast<int>(done * 100 / s.size);
}

// "file 2 of 4, 3.1 MiB / 9.0 MiB" for a file of a batch, "" for one alone.
std::string BatchText(const ProgressState& s) {
  const BatchPlace& b = s.batch;
  if (!b.Shown()) return "";
  std::string text = win::OwnTextOf(win::OwnText::BatchFile) + std::to_string(b.filesBefore + 1);
  if (b.filesTotal > b.filesBefore) {
    text += win::OwnTextOf(win::OwnText::BatchOf) + std::to_string(b.filesTotal);
  }
  text += ", " + Bytes(b.bytesBefore + s.done);
  if (b.bytesTotal > 0) text += " / " + Bytes(b.bytesTotal);
  return text;
}

// What is left to do: of the batch where its size is known, else of the file.
std::int64_t Left(const ProgressState& s) {
  if (s.batch.bytesTotal > 0) return s.batch.bytesTotal - s.batch.bytesBefore - s.done;
  return s.size - s.done;
}

// Bytes a second since `since`, where `doneThen` were already done.
double Rate(const ProgressState& s, win::Nanos since, std::int64_t doneThen) {
  const double seconds = std::chrono::duration<double>(Now() - since).count();
  return seconds > 0 ? static_cast<double>(s.done - doneThen) / seconds : 0;
}

class BarSink final : public ProgressSink {
 public:
  explicit BarSink(std::FILE* out) : out_(out) {}
  // A display opened before its file is known (a receive waiting for the
  // first offer) shows nothing until NewFile names one.
  bool Open(const ProgressState& s) override {
    paceStarted_ = false;
    paceFrom_ = 0;
    Start(s);
    if (Shown()) Draw(s);
    return true;
  }
  void Update(const ProgressState& s) override {
    current_.done = s.done;
    current_.size = s.size;
    current_.batch = s.batch;
    if (Shown() && Now() - lastDraw_ >= kBarInterval) Draw(s);
  }
  // The file before leaves its line where it ended, not at the last
  // drawing the redraw interval allowed.
  void NewFile(const ProgressState& s) override {
    if (Shown()) {
      Draw(current_);
      std::fputc('\n', out_);
      onScreen_ = false;
    }
    Start(s);
    Draw(s);
  }
  void Close(const ProgressState& s) override {
    if (!Shown()) return;
    Draw(s);
    std::fputc('\n', out_);
    std::fflush(out_);
    onScreen_ = false;
  }
  // The bar's line is cleared for the other text, and drawn again below it
  // at the next update.
  void Interrupt() override {
    if (!onScreen_) return;
    std::fputs("\r\x1b[K", out_);
    std::fflush(out_);
    onScreen_ = false;
    lastDraw_ = win::Nanos{0};
  }

 private:
  void Start(const ProgressState& s) {
    current_ = s;
    started_ = Now();
    startDone_ = s.done;
  }
  bool Shown() const { return !current_.file.empty(); }
  // The terminal's width in columns, 0 when it cannot be told.
  int Columns() const {
    winsize ws{};
    if (::ioctl(::fileno(out_), TIOCGWINSZ, &ws) != 0) return 0;
    return ws.ws_col;
  }
  void Draw(const ProgressState& s) {
    lastDraw_ = Now();
    onScreen_ = true;
    std::string amount = " " + Bytes(s.done);
    if (s.size > 0) amount += " / " + Bytes(s.size) + " " + std::to_string(Percent(s)) + "%";
    const std::string batch = BatchText(s);
    const std::string inBatch = batch.empty() ? "" : " (" + batch + ")";
    std::string speed;
    const double rate = Rate(s, started_, startDone_);
    if (rate > 0) speed = " " + Bytes(static_cast<std::int64_t>(rate)) + "/s";
    // The time left: the bytes left over the pace of the whole transfer
    // since its first byte moved, once that has been measured long enough
    // to mean something (a small file's few milliseconds do not).
    const std::int64_t moved = s.batch.bytesBefore + s.done;
    if (!paceStarted_ && moved > paceFrom_) {
      paceStarted_ = true;
      paceSince_ = Now();
      paceFrom_ = moved;
    }
    const double paceSeconds = std::chrono::duration<double>(Now() - paceSince_).count();
    if (paceStarted_ && paceSeconds >= kPaceMeasured && moved > paceFrom_ && Left(s) > 0) {
      const double pace = static_cast<double>(moved - paceFrom_) / paceSeconds;
      const auto eta = static_cast<long long>(static_cast<double>(Left(s)) / pace);
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%lld:%02lld", eta / 60, eta % 60);
      speed += win::OwnTextOf(win::OwnText::TimeLeft) + std::string(buffer);
    }
    const std::string head = s.caption + " ";
    const std::string full = " [" + s.protocol + "]" + amount + inBatch + speed;
    const std::string file = ShownText(s.file);
    std::string shown = head + file + full;
    // One line, whatever the width (the last column stays free: writing into
    // it makes some terminals wrap): what matters least gives way first,
    // the caption and protocol, the batch, the rate, then the name's start.
    if (const int columns = Columns(); columns > 1) {
      const int width = columns - 1;
      // Where the width allows, a drawn bar, a filled and an empty part.
      std::string drawn;
      if (s.size > 0) {
        const int filled = Percent(s) * kBarCells / 100;
        drawn = " [" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(kBarCells - filled), '-') + "]";
      }
      const struct {
        const std::string& head;
        std::string tail;
      } forms[] = {
          {head, full}, {"", amount + inBatch + speed}, {"", amount + speed}, {"", amount}};
      shown.clear();
      const std::string withBar =
          head + file + " [" + s.protocol + "]" + drawn + amount + inBatch + speed;
      if (!drawn.empty() && TextColumns(withBar) <= width) shown = withBar;
      for (const auto& f : forms) {
        if (!shown.empty()) break;
        shown = FitLine(f.head, file, f.tail, width, kFileColumns);
      }
      if (shown.empty()) shown = CutToColumns(amount.substr(1), width);
    }
    // The rest of a longer earlier line is cleared.
    std::fputs(("\r" + shown + "\x1b[K").c_str(), out_);
    std::fflush(out_);
  }

  std::FILE* out_;
  bool onScreen_ = false;  // a bar is drawn on the current line
  ProgressState current_;  // the file being shown, where it has got to
  win::Nanos lastDraw_{0};
  win::Nanos started_{0};
  std::int64_t startDone_ = 0;
  // The pace of the whole transfer: from its first byte moved.
  bool paceStarted_ = false;
  win::Nanos paceSince_{0};
  std::int64_t paceFrom_ = 0;
};

class PlainSink final : public ProgressSink {
 public:
  explicit PlainSink(std::FILE* out) : out_(out) {}
  bool Open(const ProgressState& s) override {
    Begin(s);
    return true;
  }
  void Update(const ProgressState& s) override {
    current_.done = s.done;
    current_.size = s.size;
    if (!Shown()) return;
    const int step = Percent(s) * kPlainSteps / 100;
    if (Now() - lastLine_ < kPlainInterval && step <= lastStep_) return;
    lastStep_ = step;
    lastLine_ = Now();
    PrintLine(s);
  }
  // The file before says where it ended, unless its last line did.
  void NewFile(const ProgressState& s) override {
    if (Shown() && current_.done != lastDone_) PrintLine(current_);
    Begin(s);
  }
  // Where the file got to, unless the last line said so already; the
  // summary of the whole transfer is the caller's to print.
  void Close(const ProgressState& s) override {
    if (Shown() && s.done != lastDone_) PrintLine(s);
  }

 private:
  void PrintLine(const ProgressState& s) {
    lastDone_ = s.done;
    std::fprintf(out_, "%s: %s", ShownText(s.file).c_str(), Bytes(s.done).c_str());
    if (s.size > 0) {
      std::fprintf(out_, "%s%s (%d%%)", win::OwnTextOf(win::OwnText::PlainOf),
                   Bytes(s.size).c_str(), Percent(s));
    }
    const std::string batch = BatchText(s);
    if (!batch.empty()) std::fprintf(out_, " [%s]", batch.c_str());
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  // A display opened before its file is known (a receive waiting for the
  // first offer) prints nothing until NewFile names one.
  bool Shown() const { return !current_.file.empty(); }
  void Begin(const ProgressState& s) {
    current_ = s;
    lastLine_ = Now();
    lastDone_ = s.done;
    lastStep_ = Percent(s) * kPlainSteps / 100;
    if (!Shown()) return;
    std::fprintf(out_, "%s: %s (%s)", s.caption.c_str(), ShownText(s.file).c_str(),
                 s.protocol.c_str());
    if (s.size > 0) {
      std::fprintf(out_, ", %lld%s", static_cast<long long>(s.size),
                   win::OwnTextOf(win::OwnText::PlainBytes));
    }
    if (s.done > 0) {
      std::fprintf(out_, "%s%lld", win::OwnTextOf(win::OwnText::PlainFrom),
                   static_cast<long long>(s.done));
    }
    std::fputc('\n', out_);
    std::fflush(out_);
  }

  std::FILE* out_;
  ProgressState current_;  // the file being shown, where it has got to
  win::Nanos lastLine_{0};
  int lastStep_ = 0;
  std::int64_t lastDone_ = -1;
};

class NoSink final : public ProgressSink {
 public:
  bool Open(const ProgressState&) override { return true; }
  void Update(const ProgressState&) override {}
  void NewFile(const ProgressState&) override {}
  void Close(const ProgressState&) override {}
};

}  // namespace

std::unique_ptr<ProgressSink> MakeProgressSink(ProgressStyle style, std::FILE* out) {
  switch (style) {
    case ProgressStyle::Bar:
      return std::make_unique<BarSink>(out);
    case ProgressStyle::Plain:
      return std::make_unique<PlainSink>(out);
    case ProgressStyle::Silent:
      break;
  }
  return std::make_unique<NoSink>();
}

}  // namespace host
