#include "checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "notices.h"
#include "texts.h"
#include "tree_walk.h"

namespace cli {
namespace {

// ZMODEM carries a file's length and positions in 32 unsigned bits, and
// the library keeps its counts so for XMODEM too.
constexpr std::int64_t kLargestFile = 0xFFFFFFFF;
// The library keeps paths in 256-byte fields with their closing NUL; a
// receive directory also gets a separator appended.
constexpr std::size_t kLongestPath = 255;
constexpr std::size_t kLongestDir = 254;

bool Fail(const std::string& path, const std::string& why, std::string* error) {
  *error = Shown(path) + ": " + why;
  return false;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

bool CheckSendFile(const std::string& file, std::string* error) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return Fail(file, std::strerror(errno), error);
  if (!S_ISREG(st.st_mode)) return Fail(file, T(Text::NotRegularFile), error);
  if (st.st_size > kLargestFile) return Fail(file, T(Text::FileTooLarge), error);
  if (::access(file.c_str(), R_OK) != 0) return Fail(file, std::strerror(errno), error);
  return true;
}

bool CheckReceiveFile(const Options& opts, const std::string& path, std::string* error) {
  const std::string abs = Absolute(path);
  struct stat st {};
  if (::stat(abs.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(opts.file, T(Text::IsDirectory), error);
    if (opts.onExists != OnExists::Overwrite) {
      return Fail(opts.file, T(Text::ExistsUseOverwrite), error);
    }
    if (::access(abs.c_str(), W_OK) != 0) return Fail(opts.file, std::strerror(errno), error);
    return true;
  }
  const std::string parent = std::filesystem::path(abs).parent_path().string();
  if (::access(parent.c_str(), W_OK | X_OK) != 0) {
    return Fail(opts.file, std::strerror(errno), error);
  }
  return true;
}

}  // namespace

bool CheckReceiveDir(const std::string& dir, std::string* error) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return Fail(dir, std::strerror(errno), error);
  if (!S_ISDIR(st.st_mode)) return Fail(dir, std::strerror(ENOTDIR), error);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return Fail(dir, std::strerror(errno), error);
  return true;
}

namespace {

// The FILEs of a send; with -r a directory stands for every file below it,
// and what cannot be read of it joins *skipped.
std::vector<std::string> SendList(const Options& opts, std::vector<std::string>* skipped,
                                  std::vector<std::string>* passed) {
  if (!opts.recursive) return opts.files;
  std::vector<std::string> list;
  for (const std::string& typed : opts.files) {
    struct stat st {};
    if (::stat(typed.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      // A plain FILE keeps its last component, whatever "/./" it holds.
      list.push_back(typed.find("/./") == std::string::npos
                         ? typed
                         : std::filesystem::path(typed).lexically_normal().string());
      continue;
    }
    TreeFiles tree;
    WalkTree(typed, &tree);
    list.insert(list.end(), tree.paths.begin(), tree.paths.end());
    skipped->insert(skipped->end(), tree.unreadable.begin(), tree.unreadable.end());
    passed->insert(passed->end(), tree.notices.begin(), tree.notices.end());
  }
  return list;
}

}  // namespace

bool CheckFiles(const Options& opts, std::vector<std::string>* sendPaths, std::string* file,
                std::string* dir, std::vector<std::string>* skipped,
                std::vector<std::string>* passed, std::string* error) {
  sendPaths->clear();
  skipped->clear();
  passed->clear();
  file->clear();
  dir->clear();
  if (opts.direction == Direction::Send) {
    // Every file is checked before the line is opened, and each that cannot
    // be sent is named: a batch that would stop half way is not started,
    // unless asked to go on without them.
    // The library gets each path as the user typed it (it is shown so), and
    // nothing changes the working directory meanwhile.
    for (const std::string& typed : SendList(opts, skipped, passed)) {
      std::string why;
      if (!CheckSendFile(typed, &why) ||
          (typed.size() > kLongestPath && !Fail(typed, T(Text::PathTooLong), &why))) {
        skipped->push_back(why);
        continue;
      }
      sendPaths->push_back(typed);
    }
    if (!skipped->empty() && (!opts.skipMissing || sendPaths->empty())) {
      for (const std::string& why : *skipped) *error += (error->empty() ? "" : "\ntavzmd: ") + why;
      return false;
    }
    if (sendPaths->empty()) return Fail(opts.files.front(), "no file to send below it", error);
    *file = sendPaths->front();
    return true;
  }
  if (!IsBatch(opts.protocol)) {
    *file = opts.file;
    if (file->size() > kLongestPath) return Fail(opts.file, T(Text::PathTooLong), error);
    return CheckReceiveFile(opts, *file, error);
  }
  const std::string given = opts.dir.empty() ? "." : opts.dir;
  if (!CheckReceiveDir(given, error)) return false;
  *dir = Absolute(given);
  if (dir->size() > kLongestDir) return Fail(given, T(Text::PathTooLong), error);
  return true;
}

}  // namespace cli
