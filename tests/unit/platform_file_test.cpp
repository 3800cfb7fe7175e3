// The file table: open modes, reading, writing, seeking, the harmless closes
// of 0 and -1, and the failure injection of the engines' tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_faults.h"
#include "platform/win.h"

namespace {

using namespace win;

// Files are opened, written, read and moved through small integer handles in a fresh temporary
// directory, then checked from outside through ordinary streams and stat. Written bytes may be
// held in memory for a while, so many tests turn on when those bytes reach the file and which call
// reports their loss. The fixture counts open handles before and after each test, so every test
// has to close what it opens.
constexpr UINT kError = static_cast<UINT>(-1);

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/platform_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    openBefore_ = OpenFileCount();
  }
  void TearDown() override {
    // An injected fault would outlive the test that set it, so it is cleared even when a test
    // stopped halfway.
    SetFileFaultForTests(0, false, false);
    // A handle left open by the test body makes the count differ and fails that test, not a later
    // one.
    EXPECT_EQ(OpenFileCount(), openBefore_);
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  // This reads through a separate stream, so it shows only what has reached the file, not the
  // bytes a handle still holds.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string dir_;
  int openBefore_ = 0;
};

TEST_F(FileTest, CreateWritesAnEmptyFileAnew) {
  std::string p = Path("a");
  Put(p, "old contents");
  OFSTRUCT of{};
  HFILE f = OpenFile(p.c_str(), &of, OF_CREATE | OF_WRITE);
  ASSERT_GE(f, 1);
  EXPECT_EQ(_lwrite(f, "new", 3), 3u);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(Contents(p), "new");
}

TEST_F(FileTest, WriteKeepsTheContentAndSeeksFromTheEnd) {
  std::string p = Path("b");
  Put(p, "12345");
  HFILE f = OpenFile(p.c_str(), nullptr, OF_WRITE);
  ASSERT_GE(f, 1);
  // A seek returns the new position, here the length 5. Opening for writing does not truncate and
  // starts at the front, so without the seek "67" would replace "12".
  EXPECT_EQ(_llseek(f, 0, FILE_END), 5);
  EXPECT_EQ(_lwrite(f, "67", 2), 2u);
  _lclose(f);
  EXPECT_EQ(Contents(p), "1234567");
}

TEST_F(FileTest, ReadReturnsShortOnlyAtTheEnd) {
  std::string p = Path("c");
  Put(p, "abcdef");
  HFILE f = OpenFile(p.c_str(), nullptr, OF_READ);
  ASSERT_GE(f, 1);
  char buf[8] = {};
  EXPECT_EQ(_lread(f, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(_llseek(f, 0, FILE_CURRENT), 4);
  // Four of the six bytes are consumed, so asking for 8 yields the last 2, and the next read gives
  // 0, which means the end and not an error.
  EXPECT_EQ(_lread(f, buf, 8), 2u);
  EXPECT_EQ(_lread(f, buf, 8), 0u);
  EXPECT_EQ(_llseek(f, 1, FILE_BEGIN), 1);
  // 7 is none of the three seek origins, so the call is refused.
  EXPECT_EQ(_llseek(f, 0, 7), -1);
  EXPECT_EQ(_lwrite(f, "x", 1), kError);  // opened for reading
  _lclose(f);
}

struct OpenFailure {
  const char* name;
  const char* file;
  UINT style;
};

class FileOpenFailureTest : public FileTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(FileOpenFailureTest, FailsWithTheErrorReported) {
  // The two rows that name "dir" need a real directory, to show that one is not accepted as a
  // file.
  mkdir(Path("dir").c_str(), 0700);
  OFSTRUCT of{};
  EXPECT_EQ(OpenFile(Path(GetParam().file).c_str(), &of, GetParam().style), HFILE_ERROR);
  // The structure was zeroed beforehand, so a nonzero code must come from this call.
  EXPECT_NE(of.nErrCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, FileOpenFailureTest,
                         ::testing::Values(OpenFailure{"MissingRead", "none", OF_READ},
                                           OpenFailure{"MissingWrite", "none", OF_WRITE},
                                           OpenFailure{"MissingExist", "none", OF_EXIST},
                                           OpenFailure{"MissingDelete", "none", OF_DELETE},
                                           OpenFailure{"NoDirectory", "no/x", OF_CREATE},
                                           OpenFailure{"DirectoryRead", "dir", OF_READ},
                                           OpenFailure{"DirectoryExist", "dir", OF_EXIST}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTest, ExistAndDeleteKeepNothingOpen) {
  std::string p = Path("d");
  Put(p, "x");
  // The 1 returned here means success and is not a handle: the open count below is unchanged, so
  // there is nothing to close.
  EXPECT_EQ(OpenFile(p.c_str(), nullptr, OF_EXIST), 1);
  EXPECT_EQ(OpenFileCount(), openBefore_);
  EXPECT_EQ(OpenFile(p.c_str(), nullptr, OF_DELETE), 1);
  EXPECT_EQ(OpenFile(p.c_str(), nullptr, OF_EXIST), HFILE_ERROR);
}

TEST_F(FileTest, ClosingZeroOrMinusOneNeverTouchesStandardDescriptors) {
  EXPECT_EQ(_lclose(0), HFILE_ERROR);
  EXPECT_EQ(_lclose(-1), HFILE_ERROR);
  // F_GETFD fails on a closed descriptor, so this shows that standard input survived both closes.
  EXPECT_NE(fcntl(0, F_GETFD), -1);
  std::string p = Path("e");
  HFILE f = OpenFile(p.c_str(), nullptr, OF_CREATE | OF_READWRITE);
  ASSERT_GE(f, 1);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(_lclose(f), HFILE_ERROR);  // closed once only
  // Even a read of no bytes fails on a closed handle, so the handle is checked before the length.
  EXPECT_EQ(_lread(f, nullptr, 0), kError);
  EXPECT_NE(fcntl(0, F_GETFD), -1);
  EXPECT_NE(fcntl(1, F_GETFD), -1);
  EXPECT_NE(fcntl(2, F_GETFD), -1);
}

TEST_F(FileTest, HandlesAreTableSlotsNotDescriptors) {
  std::string p = Path("f");
  HFILE a = OpenFile(p.c_str(), nullptr, OF_CREATE | OF_WRITE);
  HFILE b = OpenFile(p.c_str(), nullptr, OF_READ);
  ASSERT_GE(a, 1);
  ASSERT_GE(b, 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(OpenFileCount(), openBefore_ + 2);
  EXPECT_EQ(_lwrite(a, "zz", 2), 2u);
  char buf[2];
  // The two bytes were written through the other handle, which is still open, so a read must see
  // what another handle may be holding.
  EXPECT_EQ(_lread(b, buf, 2), 2u);
  _lclose(a);
  _lclose(b);
}

TEST_F(FileTest, InjectedFaultsFailReadsAndWrites) {
  std::string p = Path("g");
  HFILE f = OpenFile(p.c_str(), nullptr, OF_CREATE | OF_READWRITE);
  ASSERT_GE(f, 1);
  // The flags are reads first, then writes, so this fails only the writes of f.
  SetFileFaultForTests(f, false, true);
  EXPECT_EQ(_lwrite(f, "x", 1), kError);
  SetFileFaultForTests(f, false, false);
  EXPECT_EQ(_lwrite(f, "x", 1), 1u);
  _llseek(f, 0, FILE_BEGIN);
  // Handle 0 names no file, yet the read of f below fails, so a fault set on 0 reaches f too.
  SetFileFaultForTests(0, true, false);
  char c;
  EXPECT_EQ(_lread(f, &c, 1), kError);
  SetFileFaultForTests(0, false, false);
  EXPECT_EQ(_lread(f, &c, 1), 1u);
  _lclose(f);
}

// The held and read-ahead bytes never show: positions stay exact and every
// byte lands where it was written, whatever mix of pieces, seeks and reads.
TEST_F(FileTest, BufferedPiecesKeepPositionsAndContentExact) {
  std::string p = Path("h");
  HFILE f = OpenFile(p.c_str(), nullptr, OF_CREATE | OF_READWRITE);
  ASSERT_GE(f, 1);
  std::string expected;
  for (int i = 0; i < 200; ++i) {  // about 100 KiB in 1000-byte pieces
    // The lengths cycle through 500, 750 and 1000, 149750 bytes in all. That is more than the 64
    // KiB a handle holds, so bytes go to the file while the loop is still running.
    const std::string piece(500 + (i % 3) * 250, static_cast<char>('a' + i % 26));
    ASSERT_EQ(_lwrite(f, piece.data(), static_cast<UINT>(piece.size())), piece.size());
    expected += piece;
    ASSERT_EQ(_llseek(f, 0, FILE_CURRENT), static_cast<LONG>(expected.size()));
  }
  EXPECT_EQ(_llseek(f, 0, FILE_END), static_cast<LONG>(expected.size()));
  // Read back from the middle, then overwrite there after the read-ahead.
  ASSERT_EQ(_llseek(f, 70000, FILE_BEGIN), 70000);
  char buf[100];
  ASSERT_EQ(_lread(f, buf, 100), 100u);
  EXPECT_EQ(std::string(buf, 100), expected.substr(70000, 100));
  EXPECT_EQ(_llseek(f, 0, FILE_CURRENT), 70100);
  // The read may have fetched well past 70100, but the write must land at the position the caller
  // sees.
  ASSERT_EQ(_lwrite(f, "XYZ", 3), 3u);
  expected.replace(70100, 3, "XYZ");
  EXPECT_EQ(_llseek(f, -3, FILE_CURRENT), 70100);
  ASSERT_EQ(_lread(f, buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), expected.substr(70100, 5));
  // The five bytes just read end at 70105, and 10 more make 70115.
  EXPECT_EQ(_llseek(f, 10, FILE_CURRENT), 70115);
  ASSERT_EQ(_lread(f, buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), expected.substr(70115, 2));
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(Contents(p), expected);
}

TEST_F(FileTest, FlushOpenFilesShowsHeldBytesToOtherReaders) {
  std::string p = Path("i");
  HFILE f = OpenFile(p.c_str(), nullptr, OF_CREATE | OF_WRITE);
  ASSERT_GE(f, 1);
  ASSERT_EQ(_lwrite(f, "held", 4), 4u);
  FlushOpenFiles();
  EXPECT_EQ(Contents(p), "held");
  _lclose(f);
}

// A write that fails on its way to the disk is reported by the call that
// sends it there: a later _lwrite, or the close.
TEST_F(FileTest, HeldBytesThatCannotBeWrittenFailALaterCall) {
  // Every write to this device fails as if the disk were full, so the error appears exactly when
  // held bytes are sent.
  HFILE f = OpenFile("/dev/full", nullptr, OF_WRITE);
  ASSERT_GE(f, 1);
  const std::string piece(1024, 'x');
  UINT result = 0;
  int calls = 0;
  // The cap of 100 calls ends the loop even if no write ever fails.
  while (result != kError && calls < 100) {
    result = _lwrite(f, piece.data(), static_cast<UINT>(piece.size()));
    ++calls;
  }
  EXPECT_EQ(result, kError);
  EXPECT_EQ(calls, 65);  // the 65th KiB no longer fits beside the 64 held
  // This succeeds because the failed call left the buffer with room again; the byte is only held,
  // and the close then fails to send it.
  EXPECT_EQ(_lwrite(f, "y", 1), 1u);
  EXPECT_EQ(_lclose(f), HFILE_ERROR);
}

// A modification time set on an open file stays: the held bytes go first,
// so the close writes nothing that would move it.
TEST_F(FileTest, ASetModificationTimeSurvivesTheClose) {
  const std::string p = Path("t");
  HFILE f = OpenFile(p.c_str(), nullptr, OF_CREATE | OF_WRITE);
  ASSERT_GE(f, 1);
  EXPECT_EQ(_lwrite(f, "held", 4), 4u);
  // 2001-09-09 01:46:40 UTC: 1e9 s after 1970, in 100-ns steps from 1601.
  const std::uint64_t t = 116444736000000000ULL + 1000000000ULL * 10000000ULL;
  // A FILETIME carries the 64-bit count as two 32-bit halves, low half first.
  const FILETIME when{static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(t >> 32)};
  ASSERT_EQ(SetFileTime(FileHandle(f), nullptr, nullptr, &when), TRUE);
  FILETIME got{};
  ASSERT_EQ(GetFileTime(FileHandle(f), nullptr, nullptr, &got), TRUE);
  EXPECT_EQ(got.dwLowDateTime, when.dwLowDateTime);
  EXPECT_EQ(got.dwHighDateTime, when.dwHighDateTime);
  EXPECT_EQ(_lclose(f), 0);
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_EQ(Contents(p), "held");
}

// Held bytes lost on the way to the file, by whichever call sent them,
// make the close fail too.
TEST_F(FileTest, HeldBytesLostOnTheWayFailTheClose) {
  HFILE f = OpenFile("/dev/full", nullptr, OF_WRITE);
  ASSERT_GE(f, 1);
  EXPECT_EQ(_lwrite(f, "lost", 4), 4u);
  const FILETIME when{0, 0x01000000};
  // Setting the time sends the four held bytes first, and that is where they are lost.
  EXPECT_EQ(SetFileTime(FileHandle(f), nullptr, nullptr, &when), FALSE);
  // Nothing is left to send by now, so the close can fail only because the earlier loss is
  // remembered for the handle.
  EXPECT_EQ(_lclose(f), HFILE_ERROR);
}

TEST_F(FileTest, HeldBytesReachTheFileWhenTheProcessExits) {
  const std::string p = Path("j");
  // The statement runs in a child process, so its unclosed handle does not disturb the fixture's
  // count here. std::exit runs the exit handlers, which have to write out "kept"; std::_Exit skips
  // them and marks a failed setup with 2.
  EXPECT_EXIT(
      {
        HFILE f = OpenFile(p.c_str(), nullptr, OF_CREATE | OF_WRITE);
        if (f < 1 || _lwrite(f, "kept", 4) != 4) std::_Exit(2);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(Contents(p), "kept");
}

}  // namespace
