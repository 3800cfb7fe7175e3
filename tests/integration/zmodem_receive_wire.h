// What a ZMODEM sender puts on the wire, built independently of the
// library's framing (own CRC-16, own escaping), for the receiver's tests.
#pragma once

#include <cstdint>
#include <string>

#include "api/entry_points.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"
#include "xmodem/checksum.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zmodem_receive.h"

namespace zwire {

using itest::Bytes;

inline std::uint16_t Crc16(const Bytes& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char b : bytes) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) {
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// The CRC-32 of ZBIN32 headers and their subpackets, bit by bit: init and
// final complement, reflected polynomial 0xEDB88320.
inline std::uint32_t Crc32(const Bytes& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

inline Bytes Pos(std::uint32_t p) {
  return {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
          static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 24)};
}

inline Bytes Escape(const Bytes& in) {
  Bytes out;
  unsigned char prev = 0;
  for (unsigned char b : in) {
    const bool special = b == 0x10 || b == 0x11 || b == 0x13 || b == 0x90 || b == 0x91 ||
                         b == 0x93 || b == 0x18 || ((b & 0x7F) == 0x0D && (prev & 0x7F) == 0x40);
    if (special) {
      out.push_back(0x18);
      out.push_back(static_cast<unsigned char>(b ^ 0x40));
    } else {
      out.push_back(b);
    }
    prev = b;
  }
  return out;
}

// A hex header: what our receiver sends, and what senders send most.
inline Bytes Hex(unsigned char type, const Bytes& p = Pos(0)) {
  Bytes body = {type, p[0], p[1], p[2], p[3]};
  const std::uint16_t crc = Crc16(body);
  body.push_back(static_cast<unsigned char>(crc >> 8));
  body.push_back(static_cast<unsigned char>(crc & 0xFF));
  Bytes out = {'*', '*', 0x18, 'B'};
  static const char* digits = "0123456789abcdef";
  for (unsigned char b : body) {
    out.push_back(static_cast<unsigned char>(digits[b >> 4]));
    out.push_back(static_cast<unsigned char>(digits[b & 15]));
  }
  out.push_back(0x0D);
  out.push_back(0x0A);
  if (type != ZACK && type != ZFIN) out.push_back(0x11);
  return out;
}

// A binary CRC-16 header, as a sender sends ZFILE and ZDATA.
inline Bytes Bin(unsigned char type, const Bytes& p = Pos(0)) {
  Bytes body = {type, p[0], p[1], p[2], p[3]};
  const std::uint16_t crc = Crc16(body);
  body.push_back(static_cast<unsigned char>(crc >> 8));
  body.push_back(static_cast<unsigned char>(crc & 0xFF));
  return itest::Concat({{'*', 0x18, 'A'}, Escape(body)});
}

// A data subpacket with the end byte 'h' (ZCRCE) .. 'k' (ZCRCW).
inline Bytes Sub(const Bytes& data, unsigned char end) {
  Bytes covered = data;
  covered.push_back(end);
  const std::uint16_t crc = Crc16(covered);
  return itest::Concat(
      {Escape(data),
       {0x18, end},
       Escape({static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc & 0xFF)})});
}

// A binary CRC-32 header: type, P0..P3, the CRC-32 least significant byte
// first, all escaped.
inline Bytes Bin32(unsigned char type, const Bytes& p = Pos(0)) {
  Bytes body = {type, p[0], p[1], p[2], p[3]};
  const Bytes crc = Pos(Crc32(body));
  body.insert(body.end(), crc.begin(), crc.end());
  return itest::Concat({{'*', 0x18, 'C'}, Escape(body)});
}

// A subpacket of a ZBIN32 frame: the CRC-32 of data and end byte, least
// significant byte first.
inline Bytes Sub32(const Bytes& data, unsigned char end) {
  Bytes covered = data;
  covered.push_back(end);
  return itest::Concat({Escape(data), {0x18, end}, Escape(Pos(Crc32(covered)))});
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// File information: name, NUL, "length mtime mode", NUL.
inline Bytes Info(const std::string& name, const std::string& rest) {
  return itest::Concat({Text(name), {0}, Text(rest), {0}});
}

inline Bytes Offer(const std::string& name, long size) {
  return itest::Concat(
      {Bin(ZFILE, {0, 0, 0, 0}), Sub(Info(name, std::to_string(size) + " 0 100644"), 'k')});
}

// Data of a given length and seed that is not all one byte.
inline Bytes Pattern(std::size_t n, unsigned seed = 1) {
  Bytes out(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 16);
  }
  return out;
}

const Bytes kFirstZrinit = Hex(ZRINIT, {0x00, 0x00, 0x0C, 0x07});
// The ZRINIT that answers ZRQINIT and ZEOF.
const Bytes kZrinitAnswer = Hex(ZRINIT, {0x00, 0x00, 0x00, 0x07});

}  // namespace zwire

namespace itest {

// A ZMODEM receive on the fixture's line, the test playing the sender.
class ZReceiveTest : public TransferFixture {
 protected:
  // Starts the receive into the temp directory and takes the first ZRINIT.
  void Start(int nZOption = 0) {
    ASSERT_EQ(TavZmdZMODEM_R(caller_, dir_.c_str(), nZOption, 0), 1);
    ASSERT_TRUE(ExpectPeerReceives(zwire::kFirstZrinit));
  }
  // Offers a file and takes the ZRPOS that asks for it from `from`. A
  // resume (`from` above 0) first checks the local bytes with a ZCRC
  // request for them, which the test answers as the sender of the same file.
  void OfferAndExpect(const std::string& name, long size, std::uint32_t from = 0) {
    PeerSend(zwire::Offer(name, size));
    if (from > 0) {
      ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZCRC, zwire::Pos(from))));
      AnswerCrcOf(LocalBytes(name), from);
    }
    ASSERT_TRUE(ExpectPeerReceives(zwire::Hex(ZRPOS, zwire::Pos(from))));
  }
  // Answers a ZCRC request with the CRC-32 of the first `n` bytes of `data`.
  void AnswerCrcOf(const Bytes& data, std::uint32_t n) {
    const std::uint32_t crc = ~TavZmdCrc32Buffer(data.data(), static_cast<int>(n), 0xFFFFFFFF);
    PeerSend(zwire::Hex(ZCRC, zwire::Pos(crc)));
  }
  // Where a received file stands until it is complete.
  std::string PartPath(const std::string& name) const { return TempPath(name + ".part"); }
  // The bytes of `name` here: its partial file where there is one.
  Bytes LocalBytes(const std::string& name) const {
    const Bytes part = ReadFile(PartPath(name));
    return part.empty() ? ReadFile(TempPath(name)) : part;
  }
  // Runs `ticks` ticks and checks that nothing went to the peer.
  void ExpectSilence(int ticks = 20) {
    RunTicks(ticks);
    EXPECT_EQ(Hex(TakePeerReceived()), "");
  }
  bool RunUntilState(int state, win::Nanos limit = 5s) {
    return RunUntil([state] { return TavZmdData.nStateSwitch == state; }, limit);
  }
  // Bytes handed to the port so far, sent or still queued.
  std::uint64_t BytesOut() const { return port_->BytesOut() + port_->SendQueued(); }
};

}  // namespace itest
