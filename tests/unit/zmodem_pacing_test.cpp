// The ZMODEM sender's pacing arithmetic, and its record's operations on a
// few events, with the time passed in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zmodem/zs_pacing.h"

namespace {

struct AckWaitCase {
  const char* name;
  bool ackTimed;
  win::DWORD ackRtt;
  bool atRestart;
  bool restartTimed;
  win::DWORD restartRtt;
  win::DWORD wait;
};

const AckWaitCase kAckWaitCases[] = {
    {"unmeasured_line", false, 0, false, false, 0, 5000},
    {"four_round_trips", true, 300, false, false, 0, 1200},
    {"never_under_two_ticks", true, 1, false, false, 0, 20},
    {"never_over_the_first_wait", true, 2000, false, false, 0, 5000},
    {"restart_unmeasured", true, 300, true, false, 0, 5000},
    {"restart_twice_its_slowest", true, 300, true, true, 1000, 2000},
    {"restart_quicker_than_the_line", true, 300, true, true, 100, 1200},
};

class AckWait : public testing::TestWithParam<AckWaitCase> {};

TEST_P(AckWait, Waits) {
  const AckWaitCase& c = GetParam();
  EXPECT_EQ(zspace::AckWaitFor(c.ackTimed, c.ackRtt, c.atRestart, c.restartTimed, c.restartRtt),
            c.wait);
}

INSTANTIATE_TEST_SUITE_P(Rows, AckWait, testing::ValuesIn(kAckWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ArithmeticCase {
  const char* name;
  std::int64_t got;
  std::int64_t want;
};

const ArithmeticCase kArithmeticCases[] = {
    {"rate_bytes_a_second", zspace::RateOf(11520, 1000), 11520},
    {"rate_of_a_short_span", zspace::RateOf(3072, 250), 12288},
    {"rate_at_least_one", zspace::RateOf(0, 1000), 1},
    {"slowest_sample_kept", zspace::SlowestRecent(900, 400), 900},
    {"older_forgotten_by_an_eighth", zspace::SlowestRecent(100, 800), 700},
    {"step_doubles_when_taken_whole", zspace::NextStep(3, true), 6},
    {"step_doubles_up_to_the_longest", zspace::NextStep(24, true), kZsLongestStep},
    {"step_back_to_the_usual", zspace::NextStep(24, false), kZsSubpacketsPerStep},
    {"subpacket_halves", zspace::ShorterSubpacket(1024), 512},
    {"subpacket_not_under_256", zspace::ShorterSubpacket(256), 256},
    {"on_the_line_less_dropped_and_damaged", zspace::OnTheLine(20000, 4096, 3072, 1024), 11808},
    {"on_the_line_never_negative", zspace::OnTheLine(5000, 4096, 0, 1024), 0},
    {"keeps_pace_at_85_percent", zspace::KeepsPace(10000, 8500, 1000), 1},
    {"slower_does_not", zspace::KeepsPace(10000, 8400, 1000), 0},
    {"unknown_rate_does_not", zspace::KeepsPace(0, 8500, 1000), 0},
    {"too_quick_a_run_does_not", zspace::KeepsPace(10, 8500, 99), 0},
    {"window_the_buffer_given", zspace::RxWindowOf(2048, true), 2048},
    {"window_one_subpacket_without_overlap", zspace::RxWindowOf(0, false), kZsSubpacketData},
    {"no_window_when_it_streams", zspace::RxWindowOf(0, true), 0},
};

class Arithmetic : public testing::TestWithParam<ArithmeticCase> {};

TEST_P(Arithmetic, Gives) { EXPECT_EQ(GetParam().got, GetParam().want); }

INSTANTIATE_TEST_SUITE_P(Rows, Arithmetic, testing::ValuesIn(kArithmeticCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An error makes the stream careful: a window of four subpackets, halved by
// a further error, whose ZACKs show progress until a clean run ends it.
TEST(Pacing, ErrorsNarrowTheWindowAndACleanRunEndsIt) {
  ZsPacing pace;
  EXPECT_FALSE(pace.WindowFull(1 << 20));
  EXPECT_EQ(pace.OnError(10240, 4096, 0), 5120);
  pace.OnRestart(4096, 1000, 5120);
  EXPECT_TRUE(pace.Careful());
  EXPECT_TRUE(pace.WindowFull(4096 + 4 * 1024));
  EXPECT_FALSE(pace.WindowFull(4096 + 4 * 1024 - 1));
  EXPECT_EQ(pace.OnError(8192, 4096, 0), 3072);
  EXPECT_EQ(pace.SubSize(), 512);
  pace.OnRestart(4096, 2000, -1);
  EXPECT_TRUE(pace.IsStale(4096, 2499));
  EXPECT_FALSE(pace.IsStale(4096, 2500));
  EXPECT_FALSE(pace.OnAck(4096, 6144, 2100));  // nothing new
  EXPECT_TRUE(pace.OnAck(5120, 6144, 2100));
  EXPECT_TRUE(pace.IsStale(4096, 3000));  // below what it acknowledged
  EXPECT_TRUE(pace.OnAck(4096 + 32768, 4096 + 32768, 2200));
  EXPECT_FALSE(pace.Careful());
  EXPECT_EQ(pace.SubSize(), kZsSubpacketData);
}

// A full window waits for its ZACK: the first wait until the line has
// answered, then four of its slowest answers; the batch's next file keeps
// the measurements and starts with the full stream.
TEST(Pacing, WaitForAnAcknowledgementAndWhatABatchCarries) {
  ZsPacing pace;
  pace.OnError(8192, 0, 0);
  pace.OnRestart(0, 1000, -1);
  pace.OnSubpacketSent(1024, false, 1000);
  EXPECT_FALSE(pace.AckOverdue(5999));
  EXPECT_TRUE(pace.AckOverdue(6000));
  pace.OnAck(1024, 4096, 1200);  // the restart's first answer, and the timed one
  EXPECT_FALSE(pace.AckOverdue(1200 + 799));
  EXPECT_TRUE(pace.AckOverdue(1200 + 800));
  const ZsPacing next = pace.CarriedOver();
  EXPECT_FALSE(next.Careful());
  EXPECT_EQ(next.Acked(), 0);
  EXPECT_EQ(next.SubSize(), kZsSubpacketData);
}

// A receiver's window: the subpacket that fills it ends ZCRCW, the stream
// waits for its ZACK, and sends it again when none comes.
TEST(Pacing, ReceiverWindow) {
  ZsPacing pace;
  pace.SetRxWindow(2048, true);
  pace.OnRestart(0, 0, -1);
  EXPECT_EQ(pace.Room(1536), 512);
  EXPECT_FALSE(pace.FillsWindow(1024));
  EXPECT_TRUE(pace.FillsWindow(2048));
  pace.OnSubpacketSent(2048, true, 100);
  EXPECT_TRUE(pace.WindowWait());
  EXPECT_FALSE(pace.WindowAckOverdue(512, 300));  // the line still holds some
  EXPECT_FALSE(pace.WindowAckOverdue(0, 10299));
  EXPECT_TRUE(pace.WindowAckOverdue(0, 10300));
  EXPECT_TRUE(pace.OnAck(2048, 2048, 10400));
  EXPECT_FALSE(pace.WindowWait());
  EXPECT_EQ(pace.WindowFrom(), 2048);
}

}  // namespace
