// The header recogniser: every accepted form, damaged headers, cancel, and
// the same bytes fed whole, in chunks and one byte at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/port/port.h"
#include "session/tavzmd_data.h"
#include "support/bytes.h"
#include "support/memory_port.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"

namespace {

using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Text;

Bytes Hex(const char* digits, bool xon = true) {
  return Concat(
      {{0x2A, 0x2A, 0x18, 0x42}, Text(digits), {0x0D, 0x0A}, xon ? Bytes{0x11} : Bytes{}});
}

// The image the recogniser hands over: ZBIN form, the CRC-16 behind.
Bytes Image(unsigned char type, Bytes fields) {
  Bytes image = Concat({{0x2A, 0x18, 0x41, type}, fields});
  const std::uint16_t crc = TavZmdCrc16(image.data() + 3, 5);
  image.push_back(static_cast<unsigned char>(crc & 0xFF));
  image.push_back(static_cast<unsigned char>(crc >> 8));
  return image;
}

// A binary CRC-32 header as the published protocol sends it: every byte
// after the form letter ZDLE-escaped, the CRC least significant byte first.
Bytes Bin32(unsigned char type, Bytes fields, std::uint32_t flip = 0) {
  Bytes body = Concat({{type}, fields});
  std::uint32_t reg = 0xFFFFFFFFu;
  for (unsigned char b : body) reg = TavZmdCrc32Byte(b, reg);
  const std::uint32_t crc = ~reg ^ flip;
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<unsigned char>(crc >> (8 * i)));
  Bytes escaped(2 * body.size());
  escaped.resize(TavZmdEscapeInto(body.data(), static_cast<int>(body.size()), escaped.data()));
  return Concat({{0x2A, 0x18, 0x43}, escaped});
}

const Bytes kZrpos = Hex("090004000074bc");
const Bytes kZrposImage = Image(ZRPOS, {0x00, 0x04, 0x00, 0x00});
const Bytes kZnak = Hex("0600000000cd85");
const Bytes kCan6 = Bytes(6, 0x18);

// Our port on the in-memory line, keeping NULs as a transfer does.
class Line : public testing::Test {
 protected:
  void SetUp() override {
    line_.KeepNuls();
    std::memset(&TavZmdData, 0, sizeof TavZmdData);
    TavZmdHeaderReset();
  }
  void TearDown() override {
    TavZmdHeaderReset();
    std::memset(&TavZmdData, 0, sizeof TavZmdData);
  }
  // The peer's bytes, all in our receive queue.
  void Feed(const Bytes& bytes) {
    const std::size_t target = line_.port().ReceiveQueued() + bytes.size();
    line_.PeerSends(bytes);
    ASSERT_EQ(line_.port().ReceiveQueued(), target);
  }
  // Everything we have sent since last asked.
  Bytes PeerGets() { return line_.PeerReceives(); }
  // What is still waiting in our receive queue, taken out.
  Bytes Queued() {
    Bytes left(line_.port().ReceiveQueued());
    if (!left.empty()) {
      EXPECT_EQ(tavhpt::ReadBytes(left.data(), static_cast<win::DWORD>(left.size())),
                static_cast<int>(left.size()));
    }
    return left;
  }
  KupDpmMsg Note() {
    return KupDpmMsg{nullptr, nullptr, tavhpt::MSG_DATA, 2,
                     static_cast<win::LPARAM>(line_.port().ReceiveQueued())};
  }
  int Get(unsigned char* image) {
    KupDpmMsg note = Note();
    return TavZmdGetHeader(image, &note);
  }

  testsupport::MemoryPort line_;
};

struct RecogniserCase {
  const char* name;
  Bytes input;
  std::vector<Bytes> images;  // headers accepted, in order
  Bytes sent;                 // our answers (ZNAK)
  Bytes left;                 // still queued after the last header
};

const RecogniserCase kCases[] = {
    {"hex_zrpos_on_xon", kZrpos, {kZrposImage}, {}, {}},
    {"hex_zfin_on_lf", Hex("0800000000022d", false), {Image(ZFIN, {0, 0, 0, 0})}, {}, {}},
    {"hex_zack_on_lf",
     Concat({Hex("033412000025c9", false), Hex("033412000025c9", false)}),
     {Image(ZACK, {0x34, 0x12, 0, 0}), Image(ZACK, {0x34, 0x12, 0, 0})},
     {},
     {}},
    {"upper_case_digits", Hex("090004000074BC"), {kZrposImage}, {}, {}},
    // Links that are not 8-bit clean lose the line end, in part or whole.
    {"hex_without_line_end",
     Concat({{0x2A, 0x2A, 0x18, 0x42}, Text("090004000074bc")}),
     {kZrposImage},
     {},
     {}},
    {"hex_without_xon_then_next",
     Concat({{0x2A, 0x2A, 0x18, 0x42}, Text("090004000074bc\r\n"), kZrpos}),
     {kZrposImage, kZrposImage},
     {},
     {}},
    {"hex_without_line_end_then_binary",
     Concat({{0x2A, 0x2A, 0x18, 0x42},
             Text("090004000074bc"),
             {0x2A, 0x2A, 0x18, 0x41, 0x04, 0x00, 0x00, 0x05, 0x01, 0x66, 0xD2}}),
     {kZrposImage, Image(ZFILE, {0x00, 0x00, 0x05, 0x01})},
     {},
     {}},
    {"hex_escaped_xon",
     Concat({Hex("090004000074bc", false), {0x18, 0x51}}),
     {kZrposImage},
     {},
     {}},
    {"line_feed_with_high_bit",
     Concat({{0x2A, 0x2A, 0x18, 0x42}, Text("090004000074bc"), {0x0D, 0x8A, 0x11}}),
     {kZrposImage},
     {},
     {}},
    {"leading_garbage", Concat({Text("rz\r\x01\x7f*x"), kZrpos}), {kZrposImage}, {}, {}},
    {"single_pad_hex_dropped",
     Concat({{0x2A, 0x18, 0x42}, Text("090004000074bc\r\n\x11")}),
     {},
     {},
     {}},
    {"three_pads", Concat({{0x2A}, kZrpos}), {kZrposImage}, {}, {}},
    // Non-digits would read as zeros: an all-zero ZRQINIT with a right CRC.
    {"pads_then_garbage_no_header",
     Concat({{0x2A, 0x2A}, Bytes(18, 0x7E), {0x0D, 0x0A, 0x11}}),
     {},
     {},
     {}},
    {"pads_zdle_then_garbage_no_header",
     Concat({{0x2A, 0x2A, 0x18, 0x7E}, Bytes(16, 0x00)}),
     {},
     {},
     {}},
    {"non_hex_digit_draws_znak", Concat({Hex("0900040000x4bc"), kZrpos}), {kZrposImage}, kZnak, {}},
    {"header_cut_short_then_next",
     Concat({Bytes(kZrpos.begin(), kZrpos.begin() + 10), kZrpos}),
     {kZrposImage},
     kZnak,
     {}},
    {"two_pads_binary",
     {0x2A, 0x2A, 0x18, 0x41, 0x04, 0x00, 0x00, 0x05, 0x01, 0x66, 0xD2},
     {Image(ZFILE, {0x00, 0x00, 0x05, 0x01})},
     {},
     {}},
    {"binary_escaped_position",
     {0x2A, 0x18, 0x41, 0x0A, 0x18, 0x51, 0x00, 0x00, 0x00, 0x2B, 0xBD},
     {Image(ZDATA, {0x11, 0x00, 0x00, 0x00})},
     {},
     {}},
    {"bad_digit_then_good", Concat({Hex("090004000074bd"), kZrpos}), {kZrposImage}, kZnak, {}},
    {"bad_binary_crc", {0x2A, 0x18, 0x41, 0x04, 0x00, 0x00, 0x05, 0x01, 0x66, 0xD3}, {}, kZnak, {}},
    {"five_can_change_nothing", Concat({Bytes(5, 0x18), kZrpos}), {kZrposImage}, {}, {}},
    {"can_count_restarts",
     Concat({Bytes(3, 0x18), Text("x"), Bytes(3, 0x18), kZrpos}),
     {kZrposImage},
     {},
     {}},
    {"subpacket_stays_queued",
     Concat({{0x2A, 0x18, 0x41, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x46, 0xAE},
             {0x01, 0x02, 0x03, 0x18, 0x6B, 0x18, 0xD0, 0x4A}}),
     {Image(ZDATA, {0, 0, 0, 0})},
     {},
     {0x01, 0x02, 0x03, 0x18, 0x6B, 0x18, 0xD0, 0x4A}},
    {"next_header_stays_queued",
     Concat({kZrpos, Hex("0800000000022d", false)}),
     {kZrposImage},
     {},
     Hex("0800000000022d", false)},
    {"bin32_accepted", Bin32(ZRPOS, {0x00, 0x04, 0x00, 0x00}), {kZrposImage}, {}, {}},
    {"bin32_escaped_bytes",
     Bin32(ZDATA, {0x11, 0x18, 0x93, 0x00}),
     {Image(ZDATA, {0x11, 0x18, 0x93, 0x00})},
     {},
     {}},
    {"bin32_after_two_pads",
     Concat({{0x2A}, Bin32(ZFIN, {0, 0, 0, 0})}),
     {Image(ZFIN, {0, 0, 0, 0})},
     {},
     {}},
    {"bin32_damaged_then_good",
     Concat({Bin32(ZRPOS, {0x00, 0x04, 0x00, 0x00}, 0x100), kZrpos}),
     {kZrposImage},
     kZnak,
     {}},
};

struct Feeding {
  const char* name;
  std::size_t chunk;  // 0: all at once
};

const Feeding kFeedings[] = {{"whole", 0}, {"bytewise", 1}, {"chunks_of_3", 3}, {"chunks_of_7", 7}};

class Recogniser : public Line,
                   public testing::WithParamInterface<std::tuple<RecogniserCase, Feeding>> {};

TEST_P(Recogniser, AcceptsWhatItShould) {
  const RecogniserCase& c = std::get<0>(GetParam());
  const std::size_t chunk =
      std::get<1>(GetParam()).chunk ? std::get<1>(GetParam()).chunk : c.input.size();
  // With bytes expected to stay queued, the caller stops at its last header.
  const std::size_t stopAfter = c.left.empty() ? SIZE_MAX : c.images.size();
  std::vector<Bytes> images;
  for (std::size_t at = 0; at < c.input.size(); at += chunk) {
    const std::size_t n = std::min(chunk, c.input.size() - at);
    Feed(Bytes(c.input.begin() + at, c.input.begin() + at + n));
    while (images.size() < stopAfter) {
      unsigned char image[10];
      std::memset(image, 0xEE, sizeof image);
      const int r = Get(image);
      if (r != 10) {
        ASSERT_EQ(r, -1);
        break;
      }
      images.emplace_back(image, image + 10);
    }
  }
  EXPECT_EQ(images, c.images);
  EXPECT_EQ(PeerGets(), c.sent);
  // A header delivered before its line end arrived leaves that line end
  // queued, for whoever reads next to skip.
  Bytes left = Queued();
  const auto lineEnd = [](unsigned char b) { return b == 0x0D || b == 0x0A || b == 0x11; };
  while (left.size() > c.left.size() && lineEnd(left.front())) left.erase(left.begin());
  EXPECT_EQ(left, c.left);
  EXPECT_EQ(TavZmdData.nStateSwitch, 0);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Recogniser,
                         testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kFeedings)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// A hex header is complete with its last digit: it does not wait for a
// line end that a link may have eaten, and one that comes later is skipped.
TEST_F(Line, SplitHeaderCompletesAtItsLastDigit) {
  unsigned char image[10];
  Feed(Bytes(kZrpos.begin(), kZrpos.begin() + 9));
  EXPECT_EQ(Get(image), -1);
  Feed(Bytes(kZrpos.begin() + 9, kZrpos.end() - 3));
  ASSERT_EQ(Get(image), 10);
  EXPECT_EQ(Bytes(image, image + 10), kZrposImage);
  Feed(Concat({Bytes(kZrpos.end() - 3, kZrpos.end()), Hex("0800000000022d", false)}));
  ASSERT_EQ(Get(image), 10);
  EXPECT_EQ(Bytes(image, image + 10), Image(ZFIN, {0, 0, 0, 0}));
  EXPECT_EQ(Queued(), Bytes{});
}

TEST_F(Line, NothingWaitingReadsNothing) {
  unsigned char image[10];
  EXPECT_EQ(Get(image), -1);
}

TEST_F(Line, SixthCanReportsTheCancelAndDrainsTheQueue) {
  unsigned char image[10];
  Feed(Concat({Bytes(5, 0x18)}));
  EXPECT_EQ(Get(image), HDR_NONE);
  Feed(Concat({{0x18}, kZrpos, Bytes(3000, 0x55)}));
  EXPECT_EQ(Get(image), HDR_PEER_CANCEL);
  EXPECT_EQ(TavZmdData.nStateSwitch, 0) << "the recogniser only reports";
  EXPECT_EQ(line_.port().ReceiveQueued(), 0u);
  EXPECT_TRUE(PeerGets().empty());
}

TEST_F(Line, CanInsideAHeaderIsAnEscape) {
  // Six CAN while a binary header is collected are escapes, not a cancel.
  unsigned char image[10];
  Feed(Concat({{0x2A, 0x18, 0x41}, kCan6}));
  EXPECT_EQ(Get(image), -1);
  EXPECT_EQ(TavZmdData.nStateSwitch, 0);
}

TEST_F(Line, ResendAfterZnakSendsTheZnak) {
  unsigned char pos[4] = {0x00, 0x04, 0x00, 0x00};
  ASSERT_EQ(TavZmdSendHeader(ZHEX, ZRPOS, pos), 1);
  EXPECT_EQ(PeerGets(), kZrpos);
  unsigned char image[10];
  Feed(Hex("090004000074bd"));
  EXPECT_EQ(Get(image), -1);
  EXPECT_EQ(PeerGets(), kZnak);
  unsigned char area[4] = {9, 9, 9, 9};
  ASSERT_EQ(TavZmdSendHeader(ZRESEND, 0, area), 1);
  EXPECT_EQ(PeerGets(), kZnak);
  EXPECT_EQ(Bytes(area, area + 4), (Bytes{0, 0, 0, 0}));
}

TEST_F(Line, ResetDropsAPartialHeader) {
  unsigned char image[10];
  Feed(Bytes(kZrpos.begin(), kZrpos.begin() + 12));
  EXPECT_EQ(Get(image), -1);
  EXPECT_EQ(TavZmdGetHeader(nullptr, nullptr), 0);
  Feed(Bytes(kZrpos.begin() + 12, kZrpos.end()));
  EXPECT_EQ(Get(image), -1);
  Feed(kZrpos);
  EXPECT_EQ(Get(image), 10);
}

// While a send runs before its ZEOF, an XMODEM receiver's start byte is
// reported; a 'C' inside a hex header is just a digit.
TEST_F(Line, DuringASendStartBytesAreReportedButADigitCIsADigit) {
  TavZmdData.wWork = 999;
  unsigned char image[10];
  Feed(Hex("0100000c079fdb"));
  ASSERT_EQ(Get(image), 10);
  EXPECT_EQ(Bytes(image, image + 10), Image(ZRINIT, {0x00, 0x00, 0x0C, 0x07}));
  Feed(Text("G"));
  EXPECT_EQ(Get(image), HDR_XMODEM_G);
  Feed(Text("C"));
  EXPECT_EQ(Get(image), HDR_XMODEM_C);
  Feed({NAK});
  EXPECT_EQ(Get(image), HDR_XMODEM_NAK);
  EXPECT_EQ(TavZmdData.nStateSwitch, 0) << "the recogniser only reports";
}

TEST_F(Line, AfterZeofGIsGarbage) {
  TavZmdData.wWork = 0;
  unsigned char image[10];
  Feed(Concat({Text("G"), kZrpos}));
  EXPECT_EQ(Get(image), 10);
  EXPECT_EQ(TavZmdData.nStateSwitch, 0);
}

// The digits of a hex header: the image's type, P0..P3 and CRC bytes.
std::string HexDigits(const Bytes& image) {
  static const char kDigits[] = "0123456789abcdef";
  std::string digits;
  for (std::size_t i = 3; i < image.size(); ++i) {
    digits += kDigits[image[i] >> 4];
    digits += kDigits[image[i] & 0x0F];
  }
  return digits;
}

struct SubpacketHeaderCase {
  const char* name;
  Bytes image;
  Bytes lineEnd;
  Bytes subpacket;
};

// A hex header that carries a subpacket is complete with its line end,
// wherever the reads split it: none of the line end is left for the
// subpacket reader, and none of the subpacket is eaten.
TEST_F(Line, HexHeaderWithSubpacketTakesItsLineEndAtEverySplit) {
  const Bytes zsinit = Image(ZSINIT, {0, 0, 0, 0x40});
  const Bytes zfile = Image(ZFILE, {0, 0, 0, 0});
  const SubpacketHeaderCase cases[] = {
      {"zsinit", zsinit, {0x0D, 0x0A, 0x11}, {0x00, 0x18, 0x6B, 0x5E, 0x3F}},
      {"zsinit_lf_bit7", zsinit, {0x0D, 0x8A, 0x11}, {0x00, 0x18, 0x6B, 0x5E, 0x3F}},
      {"zfile",
       zfile,
       {0x0D, 0x0A, 0x11},
       Concat({Text("a.txt"), {0}, Text("5300 0 0"), {0, 0x18, 0x6B, 1, 2}})},
      {"zfile_lf_bit7",
       zfile,
       {0x0D, 0x8A, 0x11},
       Concat({Text("a.txt"), {0}, Text("5300"), {0, 0x18, 0x6B, 1, 2}})},
  };
  for (const auto& c : cases) {
    const Bytes header =
        Concat({{0x2A, 0x2A, 0x18, 0x42}, Text(HexDigits(c.image).c_str()), c.lineEnd});
    const Bytes wire = Concat({header, c.subpacket});
    for (std::size_t split = 1; split <= header.size(); ++split) {
      SCOPED_TRACE(std::string(c.name) + " split at " + std::to_string(split));
      TavZmdHeaderReset();
      unsigned char image[10];
      Feed(Bytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(split)));
      const Bytes rest(wire.begin() + static_cast<std::ptrdiff_t>(split), wire.end());
      int found = Get(image);
      if (split < header.size()) {
        EXPECT_EQ(found, -1);
        Feed(rest);
        found = Get(image);
      } else {
        Feed(rest);
      }
      ASSERT_EQ(found, 10);
      EXPECT_EQ(Bytes(image, image + 10), c.image);
      EXPECT_EQ(Queued(), c.subpacket);
    }
  }
}

struct HexImageCase {
  const char* digits;
  Bytes image;
};

TEST(HexToImage, DigitsOfEitherCaseAndNonDigitsAsZero) {
  const HexImageCase cases[] = {
      {"0100000c079fdb", {0x2A, 0x18, 0x41, 0x01, 0x00, 0x00, 0x0C, 0x07, 0x9F, 0xDB}},
      {"0100000C079FDB", {0x2A, 0x18, 0x41, 0x01, 0x00, 0x00, 0x0C, 0x07, 0x9F, 0xDB}},
      {"zz1g00000000a-", {0x2A, 0x18, 0x41, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0xA0}},
  };
  for (const auto& c : cases) {
    Bytes buffer = Concat({{0x2A, 0x2A, 0x18, 0x42}, Text(c.digits), {0x0D, 0x0A, 0x11}});
    EXPECT_EQ(TavZmdHexToImage(buffer.data()), 1);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), c.image) << c.digits;
  }
}

}  // namespace
