// Column widths through the C library's own tables: the text is read as
// UTF-8 in a locale of that encoding made for this alone, so the process's
// locale is left as the caller set it.
#include "host/progress/text_width.h"

#include <locale.h>

#include <cwchar>
#include <vector>

namespace host {
namespace {

// The UTF-8 locale, made once; 0 where the system has none (then every
// byte counts one column, which is right for ASCII).
locale_t Utf8() {
  static const locale_t utf8 = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return utf8;
}

// The characters of `text` as (byte length, columns) pairs.
struct Piece {
  std::size_t bytes;
  int columns;
};

std::vector<Piece> Pieces(const std::string& text) {
  std::vector<Piece> pieces;
  const locale_t utf8 = Utf8();
  const locale_t before = utf8 ? ::uselocale(utf8) : static_cast<locale_t>(nullptr);
  std::mbstate_t state{};
  for (std::size_t at = 0; at < text.size();) {
    wchar_t c = 0;
    std::size_t n = utf8 ? std::mbrtowc(&c, text.data() + at, text.size() - at, &state) : 1;
    int columns = 1;
    if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      n = 1;  // a byte that is no character: shown as one column at most
      state = std::mbstate_t{};
    } else if (utf8) {
      columns = ::wcwidth(c);
      if (columns < 0) columns = 1;
    }
    pieces.push_back({n, columns});
    at += n;
  }
  if (utf8) ::uselocale(before);
  return pieces;
}

// At most `width` columns of `text`, from its start or (`fromEnd`) its end.
std::string Cut(const std::string& text, int width, bool fromEnd) {
  const std::vector<Piece> pieces = Pieces(text);
  int used = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = fromEnd ? pieces[pieces.size() - 1 - i] : pieces[i];
    if (used + p.columns > width) break;
    used += p.columns;
    bytes += p.bytes;
  }
  return fromEnd ? text.substr(text.size() - bytes) : text.substr(0, bytes);
}

// The length of the valid UTF-8 character at the front of `text`, or 0.
std::size_t Utf8Length(const unsigned char* text, std::size_t size) {
  const unsigned char c = text[0];
  std::size_t n = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong form
    if (c == 0xED) high = 0x9F;  // no surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (size < n || text[1] < low || text[1] > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
  }
  return n;
}

void AddHex(std::string* out, unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  *out += "\\x";
  *out += kDigits[c >> 4];
  *out += kDigits[c & 0x0F];
}

}  // namespace

std::string ShownText(const std::string& text) {
  std::string out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = bytes[at];
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
      ++at;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    const std::size_t n = Utf8Length(bytes + at, text.size() - at);
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
    if (n == 0 || (n == 2 && c == 0xC2 && bytes[at + 1] < 0xA0)) {
      const std::size_t bad = n == 0 ? 1 : n;
      for (std::size_t i = 0; i < bad; ++i) AddHex(&out, bytes[at + i]);
      at += bad;
      continue;
    }
    out.append(text, at, n);
    at += n;
  }
  return out;
}

int TextColumns(const std::string& text) {
  int columns = 0;
  for (const Piece& p : Pieces(text)) columns += p.columns;
  return columns;
}

std::string CutToColumns(const std::string& text, int width) { return Cut(text, width, false); }

std::string FitLine(const std::string& head, const std::string& file, const std::string& tail,
                    int width, int fileColumns) {
  std::string whole = head + file + tail;
  if (TextColumns(whole) <= width) return whole;
  constexpr int kEllipsis = 3;
  const int fileRoom = width - TextColumns(head) - TextColumns(tail);
  if (fileRoom < fileColumns || fileRoom <= kEllipsis) return "";
  return head + "..." + Cut(file, fileRoom - kEllipsis, true) + tail;
}

}  // namespace host
