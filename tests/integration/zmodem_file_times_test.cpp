// ZMODEM file times with TAVZMD_OPT_FILE_TIMES: the offer carries the
// modification time after the size (octal seconds since 1970), and a
// received file gets the time it is offered with. Without the option the
// offer is the size alone and a received file keeps its own time. 0 and
// times before 1970 are times too: a negative one goes as its 64-bit two's
// complement in octal, as the common senders write it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <string>

#include "zmodem_receive_wire.h"
#include "zmodem_send_wire.h"

namespace itest {
namespace {

constexpr time_t kModified = 1000000000;  // octal 7346545000

struct TimeCase {
  const char* name;
  time_t time;
  const char* octal;
};

const TimeCase kTimes[] = {
    {"in_2001", kModified, "7346545000"},
    {"epoch", 0, "0"},
    {"in_1960", -315619200, "1777777777775514004200"},
};

std::string TimeCaseName(const testing::TestParamInfo<TimeCase>& info) { return info.param.name; }

time_t ModifiedTime(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

class ZmodemSendTimes : public ZmodemSendTest, public testing::WithParamInterface<TimeCase> {
 protected:
  // After the transfer has gone: a running one keeps its options.
  void TearDown() override {
    ZmodemSendTest::TearDown();
    TavZmdSetOptions(0);
  }
};

TEST_P(ZmodemSendTimes, TheOfferCarriesTheTimeAndModeAfterTheSize) {
  TavZmdSetOptions(TAVZMD_OPT_FILE_TIMES);
  const std::string path = WriteTempFile("t.bin", Pattern(10));
  const timeval times[2] = {{GetParam().time, 0}, {GetParam().time, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ui_.PushPath(path);
  ASSERT_EQ(TavZmdZMODEM_S(caller_, dir_.c_str()), 1);
  ASSERT_TRUE(ExpectPeerReceives(HexHeader(ZRQINIT)));
  Deliver(Zrinit());
  const std::string fields = std::string("10 ") + GetParam().octal + " 100640 0 1 10";
  const Bytes info = Concat({zwire::Text("t.bin"), {0}, zwire::Text(fields), {0, 0, 0}});
  EXPECT_EQ(Hex(Step()), Hex(Concat({BinHeader(ZFILE, {0, 0, 5, 1}), Subpacket(info, ZCRCW)})));
}

INSTANTIATE_TEST_SUITE_P(Times, ZmodemSendTimes, testing::ValuesIn(kTimes), TimeCaseName);

class ZrTimes : public ZReceiveTest, public testing::WithParamInterface<TimeCase> {
 protected:
  void TearDown() override {
    ZReceiveTest::TearDown();
    TavZmdSetOptions(0);
  }
  // Receives m.bin offered with the case's time; returns its time afterwards.
  time_t Receive() {
    Start();
    const Bytes data = zwire::Pattern(10);
    const std::string fields = std::string("10 ") + GetParam().octal + " 100644";
    PeerSend(
        Concat({zwire::Bin(ZFILE, {0, 0, 0, 0}), zwire::Sub(zwire::Info("m.bin", fields), 'k')}));
    EXPECT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, zwire::Pos(0))));
    PeerSend(Concat({zwire::Bin(ZDATA, zwire::Pos(0)), zwire::Sub(data, 'h'),
                     zwire::Hex(ZEOF, zwire::Pos(10))}));
    EXPECT_TRUE(ExpectPeerReceives(zwire::kZrinitAnswer));
    EXPECT_EQ(ReadFile(TempPath("m.bin")), data);
    return ModifiedTime(TempPath("m.bin"));
  }
};

TEST_P(ZrTimes, AReceivedFileGetsTheOfferedTime) {
  TavZmdSetOptions(TAVZMD_OPT_FILE_TIMES);
  EXPECT_EQ(Receive(), GetParam().time);
}

TEST_P(ZrTimes, WithoutTheOptionTheFileKeepsItsOwnTime) { EXPECT_NE(Receive(), GetParam().time); }

INSTANTIATE_TEST_SUITE_P(Times, ZrTimes, testing::ValuesIn(kTimes), TimeCaseName);

}  // namespace
}  // namespace itest
