// What a ZMODEM sender puts on the wire, built independently of the
// library's framing code, and the fixture the sender's tests share: it
// starts a send on a temp file and can step the engine by hand, one
// notification at a time, with nothing else of the loop running.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "api/entry_points.h"
#include "host/port/port.h"
#include "platform/loop.h"
#include "session/tavzmd_data.h"
#include "support/transfer_fixture.h"
#include "zmodem/zmodem_frame.h"
#include "zmodem/zmodem_send.h"

namespace itest {

using P4 = std::array<unsigned char, 4>;

// CRC-16/XMODEM, bit by bit.
inline unsigned Crc16(const Bytes& data) {
  unsigned reg = 0;
  for (unsigned char b : data) {
    reg ^= static_cast<unsigned>(b) << 8;
    for (int i = 0; i < 8; ++i) reg = (reg & 0x8000) ? ((reg << 1) ^ 0x1021) : (reg << 1);
    reg &= 0xFFFF;
  }
  return reg;
}

// The fixed escape set, or (`all`) every control byte, as a receiver that
// asked for ESCCTL wants it.
inline Bytes Escaped(const Bytes& in, bool all = false) {
  Bytes out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const unsigned char b = in[i];
    const bool special = b == 0x10 || b == 0x11 || b == 0x13 || b == 0x90 || b == 0x91 ||
                         b == 0x93 || b == 0x18 || (all && (b & 0x60) == 0);
    const bool crAfterAt = (b == 0x0D || b == 0x8D) && i > 0 && (in[i - 1] & 0x7F) == 0x40;
    if (special || crAfterAt) {
      out.push_back(0x18);
      out.push_back(static_cast<unsigned char>(b ^ 0x40));
    } else {
      out.push_back(b);
    }
  }
  return out;
}

inline P4 Pos(std::uint32_t v) {
  return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

inline Bytes HexHeader(unsigned char type, P4 p = {}) {
  const Bytes body{type, p[0], p[1], p[2], p[3]};
  const unsigned crc = Crc16(body);
  static const char kDigits[] = "0123456789abcdef";
  std::string text =
      "**\x18"
      "B";
  const Bytes all = Concat(
      {body, {static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc & 0xFF)}});
  for (unsigned char b : all) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  text += "\r\n";
  if (type != ZACK && type != ZFIN) text += '\x11';
  return Bytes(text.begin(), text.end());
}

inline Bytes BinHeader(unsigned char type, P4 p = {}, bool all = false) {
  Bytes body{type, p[0], p[1], p[2], p[3]};
  const unsigned crc = Crc16(body);
  body.push_back(static_cast<unsigned char>(crc >> 8));
  body.push_back(static_cast<unsigned char>(crc & 0xFF));
  return Concat({{0x2A, 0x18, 'A'}, Escaped(body, all)});
}

// A data subpacket: the escaped data, ZDLE and the end, then the CRC-16 of
// the data and the end, its two bytes escaped on their own.
inline Bytes Subpacket(const Bytes& data, unsigned char end, bool all = false) {
  Bytes covered = data;
  covered.push_back(end);
  const unsigned crc = Crc16(covered);
  const Bytes crcBytes{static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
  return Concat({Escaped(data, all), {0x18, end}, Escaped(crcBytes, all)});
}

inline Bytes InfoSubpacket(const std::string& name, long size) {
  const std::string digits = std::to_string(size);
  Bytes info(name.begin(), name.end());
  info.push_back(0);
  info.insert(info.end(), digits.begin(), digits.end());
  info.insert(info.end(), {0, 0, 0});
  return info;
}

inline Bytes Offer(const std::string& name, long size) {
  return Concat({BinHeader(ZFILE, {0, 0, 5, 1}), Subpacket(InfoSubpacket(name, size), ZCRCW)});
}

inline Bytes Pattern(std::size_t n, unsigned seed = 7) {
  Bytes b(n);
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<unsigned char>(x >> 16);
  }
  return b;
}

// The ZRINIT a common receiver answers ZRQINIT with: full duplex, I/O
// overlap, CRC-32 capable, no buffer limit.
inline Bytes Zrinit() { return HexHeader(ZRINIT, {0, 0, 0, 0x23}); }

class ZmodemSendTest : public TransferFixture {
 protected:
  // Starts a send of `contents` as `name`; the peer gets the ZRQINIT.
  void Start(const std::string& name, const Bytes& contents) {
    ui_.PushPath(WriteTempFile(name, contents));
    ASSERT_EQ(TavZmdZMODEM_S(caller_, dir_.c_str()), 1);
    ASSERT_EQ(TavZmdData.wWork, kZsBeforeEof);
    ASSERT_TRUE(ExpectPeerReceives(HexHeader(ZRQINIT)));
  }

  // Delivers what the peer sent to our port without running the loop.
  void Deliver(const Bytes& bytes) {
    PeerSend(bytes);
    win::Loop::Get().Pump();
  }

  // One engine step, as a data notification would make it; returns what
  // it sent. No other message is handled meanwhile.
  Bytes Step() {
    win::Loop::Get().Pump();
    win::DWORD waiting = 0;
    tavhpt::QueueSize(&waiting, tavhpt::KND_TAVHPT_RECVQUE);
    KupDpmMsg msg{};
    msg.hWnd = TavZmdData.hWnd;
    msg.uMsg = tavhpt::MSG_DATA;
    msg.wParam = PRT_ZMODEM_S;
    msg.lParam = static_cast<win::LPARAM>(win::LOWORD(waiting));
    TavZmdZS_OnNotify(&msg);
    win::Loop::Get().Pump();
    return TakePeerReceived();
  }

  // Offer and positioning by hand: the stream starts at the next step.
  void OfferAndPosition(const std::string& name, const Bytes& contents, std::uint32_t at) {
    Start(name, contents);
    Deliver(Zrinit());
    ASSERT_EQ(Hex(Step()), Hex(Offer(name, static_cast<long>(contents.size()))));
    Deliver(HexHeader(ZRPOS, Pos(at)));
    ASSERT_EQ(Hex(Step()), Hex(BinHeader(ZDATA, Pos(at))));
    ASSERT_EQ(TavZmdData.nStateSwitch, ZS_ZDATA);
  }

  // The done values the progress display was given, in order.
  std::vector<std::int64_t> ProgressDone() const {
    std::vector<std::int64_t> done;
    for (const auto& e : progress_.events) {
      if (e.kind == host::RecordingProgressSink::Event::Update) done.push_back(e.state.done);
    }
    return done;
  }

  static TavZmdResult Result() {
    TavZmdResult r{};
    TavZmdGetResult(&r);
    return r;
  }
};

}  // namespace itest
