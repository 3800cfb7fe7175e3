// A hostile ZMODEM sender on stdin/stdout, for the receiver's interop test:
// it offers files under names that try to leave the receive directory or
// cannot be shown, and checks each answer: ZRPOS for a name the receiver
// may reduce to a plain name (the file's six bytes then follow), ZSKIP for
// one it must refuse. Its framing is its own (own CRC-16, own escaping), so
// it shares no mistake with the library. Exits 0 when every answer was the
// expected one and the session ended with ZFIN, 1 otherwise.
//
//   hostile_sender          the receiver keeps last components
//   hostile_sender --dirs   the receiver recreates directories (receive --dirs);
//                           the receive directory holds "link", a symbolic link
//                           to a directory outside it
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

enum : unsigned char {
  kZrinit = 1,
  kZfile = 4,
  kZskip = 5,
  kZfin = 8,
  kZrpos = 9,
  kZdata = 10,
  kZeof = 11
};

// Each answer comes at once from a receiver on the same machine; ten
// seconds mean it never comes.
constexpr int kAnswerMs = 10000;

struct Offer {
  std::string info;  // the ZFILE subpacket's data
  bool stored;       // ZRPOS expected, else ZSKIP
};

std::string Named(const std::string& name) { return name + std::string(1, '\0') + "6 0 100644"; }

const Offer kOffers[] = {
    {Named("../x"), true},        {Named("/tmp/x"), true},
    {Named("a/../../x"), true},   {Named("C:\\x"), true},
    {Named(""), false},           {Named(std::string(300, 'n')), false},
    {Named("evil\nname"), false}, {"no-terminating-nul", false},
    {Named("link/x"), true},
};

// With directories: only a clean relative path below the receive directory.
const Offer kDirOffers[] = {
    {Named("../x"), false},
    {Named("/tmp/x"), false},
    {Named("a/../../x"), false},
    {Named("a/./x"), false},
    {Named("a//x"), false},
    {Named("a/"), false},
    {Named("C:\\x"), false},
    {Named("C:x"), false},
    {Named("a\\..\\..\\x"), false},
    {Named("link/x"), false},
    {Named("link"), false},
    {Named("sub/e\x1bvil/x"), false},
    {Named("sub/\x7f"), false},
    {Named("sub/ok"), true},
    {Named(""), false},
    {Named(std::string(300, 'n')), false},
    {Named("sub/" + std::string(252, 'n')), false},
    {"no-terminating-nul", false},
    {Named("sub/deeper/x"), true},
};

std::uint16_t Crc16(const Bytes& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char b : bytes) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) {
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

Bytes Escape(const Bytes& in) {
  Bytes out;
  for (unsigned char b : in) {
    if ((b & 0x7F) == 0x10 || (b & 0x7F) == 0x11 || (b & 0x7F) == 0x13 || b == 0x18 ||
        (b & 0x7F) == 0x0D) {
      out.push_back(0x18);
      out.push_back(static_cast<unsigned char>(b ^ 0x40));
    } else {
      out.push_back(b);
    }
  }
  return out;
}

Bytes Body(unsigned char type, std::uint32_t pos) {
  Bytes body = {type, static_cast<unsigned char>(pos), static_cast<unsigned char>(pos >> 8),
                static_cast<unsigned char>(pos >> 16), static_cast<unsigned char>(pos >> 24)};
  const std::uint16_t crc = Crc16(body);
  body.push_back(static_cast<unsigned char>(crc >> 8));
  body.push_back(static_cast<unsigned char>(crc & 0xFF));
  return body;
}

Bytes HexHeader(unsigned char type, std::uint32_t pos) {
  Bytes out = {'*', '*', 0x18, 'B'};
  char digits[3];
  for (unsigned char b : Body(type, pos)) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    out.push_back(static_cast<unsigned char>(digits[0]));
    out.push_back(static_cast<unsigned char>(digits[1]));
  }
  out.insert(out.end(), {0x0D, 0x0A});
  if (type != kZfin) out.push_back(0x11);
  return out;
}

Bytes BinHeader(unsigned char type, std::uint32_t pos) {
  Bytes out = {'*', 0x18, 'A'};
  const Bytes escaped = Escape(Body(type, pos));
  out.insert(out.end(), escaped.begin(), escaped.end());
  return out;
}

Bytes Subpacket(const Bytes& data, unsigned char end) {
  Bytes covered = data;
  covered.push_back(end);
  const std::uint16_t crc = Crc16(covered);
  Bytes out = Escape(data);
  out.insert(out.end(), {0x18, end});
  const Bytes tail =
      Escape({static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc & 0xFF)});
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

bool Send(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The next hex header from the receiver (the only form it sends): its
// type, or -1 when none comes in time or the line ends.
int NextHeader() {
  Bytes window;
  for (;;) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, kAnswerMs) <= 0) return -1;
    unsigned char b;
    if (read(0, &b, 1) != 1) return -1;
    window.push_back(b);
    // "**", ZDLE, 'B' and 14 digits.
    if (window.size() < 18) continue;
    const std::size_t at = window.size() - 18;
    if (window[at] != '*' || window[at + 1] != '*' || window[at + 2] != 0x18 ||
        window[at + 3] != 'B') {
      continue;
    }
    Bytes body;
    for (std::size_t i = at + 4; i < at + 18; i += 2) {
      const int hi = HexValue(window[i]);
      const int lo = HexValue(window[i + 1]);
      if (hi < 0 || lo < 0) break;
      body.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    if (body.size() != 7) continue;
    const std::uint16_t crc = Crc16(Bytes(body.begin(), body.begin() + 5));
    if (body[5] != (crc >> 8) || body[6] != (crc & 0xFF)) continue;
    return body[0];
  }
}

bool Expect(int wanted, const char* what) {
  const int got = NextHeader();
  if (got == wanted) return true;
  std::fprintf(stderr, "hostile_sender: %s: expected header type %d, got %d\n", what, wanted, got);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool dirs = argc > 1 && std::string(argv[1]) == "--dirs";
  if (!Expect(kZrinit, "start")) return 1;
  bool allAsExpected = true;
  const std::vector<Offer> offers =
      dirs ? std::vector<Offer>(std::begin(kDirOffers), std::end(kDirOffers))
           : std::vector<Offer>(std::begin(kOffers), std::end(kOffers));
  for (const Offer& offer : offers) {
    const Bytes info(offer.info.begin(), offer.info.end());
    Bytes frame = BinHeader(kZfile, 0);
    const Bytes sub = Subpacket(info, 'k');
    frame.insert(frame.end(), sub.begin(), sub.end());
    if (!Send(frame)) return 1;
    const int answer = NextHeader();
    if (answer == kZskip && !offer.stored) continue;
    if (answer != kZrpos || !offer.stored) {
      std::fprintf(stderr, "hostile_sender: offer %zu bytes long: answer %d\n", info.size(),
                   answer);
      allAsExpected = false;
      if (answer != kZrpos) continue;
    }
    const Bytes data = {'h', 'o', 's', 't', 'i', 'l'};
    Bytes body = BinHeader(kZdata, 0);
    const Bytes dataSub = Subpacket(data, 'h');
    body.insert(body.end(), dataSub.begin(), dataSub.end());
    const Bytes eof = HexHeader(kZeof, static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), eof.begin(), eof.end());
    if (!Send(body) || !Expect(kZrinit, "end of file")) return 1;
  }
  if (!Send(HexHeader(kZfin, 0)) || !Expect(kZfin, "end of session")) return 1;
  if (!Send({'O', 'O'})) return 1;
  return allAsExpected ? 0 : 1;
}
