/*
 * Reads one edited line from descriptor 0, a byte at a time, echoing each change through the
 * UserTerminal. The text is kept exactly as shown, backslashes included, and AskLine returns it
 * that way; SplitWords turns it into words afterwards. Tab takes the last word through the same
 * SplitWords, looks it up in its directory and escapes what it adds, so completed names split back
 * into the same words.
 */
#include "prompt.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace cli::term {
namespace {

constexpr char kCtrlC = 0x03;
constexpr char kCtrlD = 0x04;
constexpr char kCtrlU = 0x15;
constexpr char kCtrlW = 0x17;
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7f;
constexpr char kEscape = 0x1b;

// The start of the last word (after a blank that is not escaped).
std::size_t LastWordStart(const std::string& line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == ' ') {
      start = i + 1;
    }
  }
  return start;
}

std::string Escaped(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// What Tab adds to the last word: the rest of the one path it can only be,
// or what all candidates share.
std::string Completion(const std::string& line) {
  const std::vector<std::string> words = SplitWords(line.substr(LastWordStart(line)));
  const std::string word = words.empty() ? "" : words.front();
  const std::size_t slash = word.rfind('/');
  // The directory part keeps its slash so that a name can be appended directly: "src/ma" splits
  // into "src/" and "ma". Without a slash the current directory is searched.
  const std::string dir = slash == std::string::npos ? "" : word.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? word : word.substr(slash + 1);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::vector<std::string> matches;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Hidden names are offered only once their dot has been typed.
    if (prefix.empty() && name[0] == '.') continue;
    if (name.compare(0, prefix.size(), prefix) == 0) matches.push_back(name);
  }
  ::closedir(d);
  if (matches.empty()) return "";
  // Starts from one match and is cut to what each other shares: for "ma", main.cpp and main.h
  // leave "main.", so "in." is added. All matches begin with the prefix, so the substr below stays
  // in range.
  std::string common = matches.front();
  for (const std::string& m : matches) {
    std::size_t n = 0;
    while (n < common.size() && n < m.size() && common[n] == m[n]) ++n;
    common.resize(n);
  }
  std::string add = Escaped(common.substr(prefix.size()));
  // A directory gets a slash so the next Tab can look inside it; anything else gets a blank, which
  // ends the word.
  if (matches.size() == 1) {
    struct stat st {};
    const bool isDir = ::stat((dir + common).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    add += isDir ? "/" : " ";
  }
  return add;
}

}  // namespace

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash makes the next character literal. One at the very end has nothing to escape and
    // is kept as itself.
    if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      // Runs of blanks produce no empty words.
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::optional<std::string> AskLine(UserTerminal& tty, const std::string& prompt) {
  if (!tty.AtLineStart()) tty.Show("\r\n");
  tty.Show(prompt);
  std::string line;
  // Removes count bytes from the screen and the line together. Count must not exceed the line's
  // length, or the subtraction wraps.
  const auto erase = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) tty.Show("\b \b");
    line.resize(line.size() - count);
  };
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // Ctrl-D gives up only on an empty line; with text present it matches no branch below and is
    // ignored.
    if (n <= 0 || c == kCtrlC || (c == kCtrlD && line.empty())) {
      tty.Show("\r\n");
      return std::nullopt;
    }
    if (c == '\r' || c == '\n') {
      tty.Show("\r\n");
      return line;
    }
    if (c == kBackspace || c == kDelete) {
      if (!line.empty()) erase(1);
    } else if (c == kCtrlU) {
      erase(line.size());
    } else if (c == kCtrlW) {
      // Trailing blanks go first, then the word: "get a.txt " becomes "get ".
      std::size_t end = line.size();
      while (end > 0 && line[end - 1] == ' ') --end;
      while (end > 0 && line[end - 1] != ' ') --end;
      erase(line.size() - end);
    } else if (c == '\t') {
      const std::string add = Completion(line);
      if (add.empty()) tty.Show("\a");
      line += add;
      tty.Show(add);
    } else if (c == kEscape) {
      // An arrow or function key: its sequence is not for the line.
      char rest[8];
      if (::read(0, rest, sizeof rest) < 0) return std::nullopt;
    } else if (static_cast<unsigned char>(c) >= ' ') {
      // The cast lets bytes from 0x80 up through, as in UTF-8 names; where char is signed they
      // would compare below a blank.
      line += c;
      tty.Show(&c, 1);
    }
  }
}

}  // namespace cli::term
