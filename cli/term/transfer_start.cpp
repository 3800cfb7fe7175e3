// Starting a transfer from the session: the options, the screen's mode
// and bar, and the files to send as the user names them.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../texts.h"
#include "../tree_walk.h"
#include "prompt.h"
#include "session_state.h"

namespace cli::term {
namespace {

void SetTransferOptions(const TermOptions& opts) {
  TavZmdSetOptions(unsigned{TAVZMD_OPT_FILE_TIMES} | unsigned{TAVZMD_OPT_LOCALE_TEXTS} |
                   (opts.crc32 ? unsigned{TAVZMD_OPT_CRC32} : 0u) |
                   (opts.escapeAll ? unsigned{TAVZMD_OPT_ESCAPE_ALL} : 0u) |
                   unsigned{TAVZMD_OPT_TREE_NAMES} | (opts.dirs ? unsigned{TAVZMD_OPT_DIRS} : 0u));
}

// A batch's directories stand for the files below them, announced as
// DIR/sub/file (as send -r); what is passed over is said, and what cannot
// be read makes the answer wrong.
std::vector<std::string> ExpandTrees(Session& s, const std::vector<std::string>& words,
                                     bool* allReadable) {
  std::vector<std::string> files;
  for (const std::string& w : words) {
    struct stat st {};
    if (::stat(w.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      files.push_back(w);
      continue;
    }
    TreeFiles tree;
    WalkTree(w, &tree);
    for (const std::string& n : tree.notices) s.tty.Say(n);
    for (const std::string& u : tree.unreadable) s.tty.Say(u);
    if (!tree.unreadable.empty() || tree.paths.empty()) *allReadable = false;
    files.insert(files.end(), tree.paths.begin(), tree.paths.end());
  }
  return files;
}

}  // namespace

// Before an entry point: the transfer's options, and its bar on the screen.
void PrepareTransfer(Session& s) {
  SetTransferOptions(s.opts);
  TavZmdShowProgress(TAVZMD_SHOW_BAR, stdout);
  s.transferBegan = Clock::now();
}

// After an entry point: the screen shows the transfer's text lines from a
// line of their own, or the bar goes again.
void Started(Session& s, bool started, bool quietly) {
  if (started) {
    s.mode = Mode::Transfer;
    s.tty.TextOutput(true);
    if (!s.tty.AtLineStart()) s.tty.Show("\n");
    return;
  }
  TavZmdShowProgress(TAVZMD_SHOW_NONE, nullptr);
  s.peer.End();
  if (!quietly) s.tty.Say(T(Text::NotStarted));
}

namespace {

bool Readable(const std::string& path, std::string* why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = path + ": " + T(Text::NotRegularFile);
    return false;
  }
  if (::access(path.c_str(), R_OK) != 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

// Asks for the files to send until every one named can be read; nothing
// for an empty answer or a given-up prompt.
std::vector<std::string> AskFiles(Session& s, const std::string& prompt, bool one) {
  for (;;) {
    const std::optional<std::string> answer = AskLine(s.tty, prompt);
    if (!answer) return {};
    std::vector<std::string> files = SplitWords(*answer);
    if (files.empty()) return {};
    if (one && files.size() > 1) {
      s.tty.Say(T(Text::TermOneFile));
      continue;
    }
    bool allReadable = true;
    if (!one) files = ExpandTrees(s, files, &allReadable);
    std::string why;
    for (const std::string& f : files) {
      if (!Readable(f, &why)) {
        s.tty.Say(why);
        allReadable = false;
      }
    }
    if (allReadable) return files;
  }
}

std::vector<const char*> Texts(const std::vector<std::string>& words) {
  std::vector<const char*> texts;
  texts.reserve(words.size());
  for (const std::string& w : words) texts.push_back(w.c_str());
  return texts;
}

void StartZmodemSend(Session& s, const std::vector<std::string>& files) {
  s.answers.file = files.front();
  PrepareTransfer(s);
  s.peer.Begin(true);
  const std::vector<const char*> paths = Texts(files);
  Started(s, (files.size() == 1 ? TavZmdZMODEM_S(s.window, "")
                                : TavZmdZMODEM_SBatch(s.window, paths.data(),
                                                      static_cast<int>(paths.size()))) == 1);
}

}  // namespace cli::term
