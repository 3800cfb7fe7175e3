// The ZMODEM batch send: each file offered on the ZRINIT that ends the one
// before, a skip moving on to the next, files that cannot be opened passed
// over and counted, one ZFIN at the end, and the outcome of the whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zmodem_send_wire.h"

namespace itest {
namespace {

struct BatchFile {
  std::string name;
  Bytes contents;
};

class ZmodemSendBatch : public ZmodemSendTest {
 protected:
  // Starts the batch on `names`; the files with contents are written first.
  void StartBatch(const std::vector<std::string>& names) {
    for (const BatchFile& f : files_) WriteTempFile(f.name, f.contents);
    for (const std::string& n : names) paths_.push_back(TempPath(n));
    std::vector<const char*> argv;
    for (const std::string& p : paths_) argv.push_back(p.c_str());
    ASSERT_EQ(TavZmdZMODEM_SBatch(caller_, argv.data(), static_cast<int>(argv.size())), 1);
    ASSERT_TRUE(ExpectPeerReceives(HexHeader(ZRQINIT)));
    Deliver(Zrinit());
  }
  // The offer of `f` is on the line; the receiver takes it whole.
  void Take(const BatchFile& f) {
    ASSERT_EQ(Hex(Step()), Hex(Offer(f.name, static_cast<long>(f.contents.size()))));
    Deliver(HexHeader(ZRPOS, Pos(0)));
    ASSERT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(0))));
    ASSERT_EQ(Hex(Step()),
              Hex(Concat({Subpacket(f.contents, ZCRCE),
                          HexHeader(ZEOF, Pos(static_cast<std::uint32_t>(f.contents.size())))})));
    Deliver(Zrinit());
  }
  // A skip needs no ZRINIT: the next offer, or ZFIN, answers it.
  void Skip(const BatchFile& f) {
    ASSERT_EQ(Hex(Step()), Hex(Offer(f.name, static_cast<long>(f.contents.size()))));
    Deliver(HexHeader(ZSKIP));
  }
  void EndsWithOneZfin() {
    ASSERT_EQ(Hex(Step()), Hex(HexHeader(ZFIN)));
    Deliver(HexHeader(ZFIN));
    ASSERT_TRUE(ExpectPeerReceives({'O', 'O'}));
    ASSERT_TRUE(RunUntilTransferEnds(1s));
  }

  const std::vector<BatchFile> files_ = {
      {"a.bin", Pattern(10, 1)}, {"b.bin", Pattern(20, 2)}, {"c.bin", Pattern(30, 3)}};
  std::vector<std::string> paths_;
};

TEST_F(ZmodemSendBatch, EachFileIsOfferedOnTheZrinitThatEndsTheOneBefore) {
  StartBatch({"a.bin", "b.bin", "c.bin"});
  for (const BatchFile& f : files_) Take(f);
  EndsWithOneZfin();
  EXPECT_EQ(Result().outcome, TAVZMD_COMPLETED);
  EXPECT_EQ(Result().filesDone, 3u);
  EXPECT_EQ(Result().bytes, 60);
  EXPECT_STREQ(Result().lastFile, "c.bin");
}

TEST_F(ZmodemSendBatch, ASkippedFileMovesOnToTheNext) {
  StartBatch({"a.bin", "b.bin", "c.bin"});
  Take(files_[0]);
  Skip(files_[1]);
  Take(files_[2]);
  EndsWithOneZfin();
  EXPECT_EQ(Result().outcome, TAVZMD_COMPLETED);
  EXPECT_EQ(Result().filesDone, 2u);
  EXPECT_EQ(Result().filesSkipped, 1u);
  EXPECT_EQ(Result().bytes, 40);
}

TEST_F(ZmodemSendBatch, EveryFileSkippedIsASkippedBatch) {
  StartBatch({"a.bin", "b.bin"});
  Skip(files_[0]);
  Skip(files_[1]);
  EndsWithOneZfin();
  EXPECT_EQ(Result().outcome, TAVZMD_SKIPPED);
  EXPECT_EQ(Result().filesSkipped, 2u);
  EXPECT_EQ(Result().filesDone, 0u);
}

TEST_F(ZmodemSendBatch, AFileThatCannotBeOpenedIsPassedOverAndCounted) {
  StartBatch({"a.bin", "gone.bin", "c.bin"});
  Take(files_[0]);
  Take(files_[2]);
  EndsWithOneZfin();
  EXPECT_EQ(Result().outcome, TAVZMD_COMPLETED);
  EXPECT_EQ(Result().filesDone, 2u);
  EXPECT_EQ(Result().filesRefused, 1u);
  EXPECT_EQ(Result().reason, TAVZMD_REASON_NOT_READABLE);
  EXPECT_EQ(win::OpenFileCount(), 0);
}

// A late ZRPOS (the receiver's repeat of an earlier request) after the
// ZEOF at the file's end takes that ZEOF back, and the stream goes again
// from there; the receiver's ZRINIT that follows still says it has the
// whole file, since it answers only a ZEOF at its own position.
TEST_F(ZmodemSendBatch, AZrinitAfterALateZrposStillCountsTheFile) {
  StartBatch({"a.bin", "b.bin"});
  const BatchFile& a = files_[0];
  ASSERT_EQ(Hex(Step()), Hex(Offer(a.name, 10)));
  Deliver(HexHeader(ZRPOS, Pos(0)));
  ASSERT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(0))));
  ASSERT_EQ(Hex(Step()), Hex(Concat({Subpacket(a.contents, ZCRCE), HexHeader(ZEOF, Pos(10))})));
  Deliver(HexHeader(ZRPOS, Pos(4)));
  ASSERT_FALSE(Step().empty());  // the stream again from 4
  Deliver(Zrinit());
  Take(files_[1]);
  EndsWithOneZfin();
  EXPECT_EQ(Result().outcome, TAVZMD_COMPLETED);
  EXPECT_EQ(Result().filesDone, 2u);
  EXPECT_EQ(Result().bytes, 30);
}

// After the first file the next offer goes out whatever the receiver's
// ZRINIT repeats: a ZRINIT sent before our offer arrived is not answered
// with a second one.
TEST_F(ZmodemSendBatch, ARepeatedZrinitAfterAnOfferIsNotAnsweredAgain) {
  StartBatch({"a.bin", "b.bin"});
  Take(files_[0]);
  ASSERT_EQ(Hex(Step()), Hex(Offer("b.bin", 20)));
  Deliver(Zrinit());
  EXPECT_TRUE(Step().empty());
}

}  // namespace
}  // namespace itest
