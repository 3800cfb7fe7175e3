// Walking a tree for `send -r`. Symbolic links are never followed (a link
// to a parent would loop, and one to elsewhere would send what is not in
// the tree): each is named and passed over, as are devices, pipes and
// sockets. Directories without files are named too: ZMODEM and YMODEM
// carry files only, so an empty directory cannot arrive. Entries are taken
// in byte order of their names, so a tree goes out the same way each time
// and a resumed send meets the files in the order of the cut one.
#include "tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace cli {
namespace {

// The directory's own name and the path of its parent, with ".", ".." and
// a trailing '/' settled, so that `.` is sent under its real name.
void Split(const std::string& dir, std::string* parent, std::string* name) {
  std::string clean = dir;
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  const std::size_t slash = clean.rfind('/');
  std::string last = slash == std::string::npos ? clean : clean.substr(slash + 1);
  if (last == "." || last == ".." || last.empty()) {
    char real[PATH_MAX];
    if (::realpath(dir.c_str(), real) != nullptr) clean = real;
  }
  const std::size_t cut = clean.rfind('/');
  if (cut == std::string::npos) {
    *parent = ".";
    *name = clean;
  } else {
    *parent = cut == 0 ? "" : clean.substr(0, cut);
    *name = clean.substr(cut + 1);
  }
}

// `local` is the directory's path, `shown` what is announced for it.
void Walk(const std::string& local, const std::string& shown, TreeFiles* out) {
  DIR* d = ::opendir(local.c_str());
  if (d == nullptr) {
    out->unreadable.push_back(local + ": " + std::strerror(errno));
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    out->notices.push_back(local +
                           ": an empty directory (ZMODEM and YMODEM carry only files; not sent)");
  }
  for (const std::string& name : names) {
    std::string path = local;
    path += '/';
    path += name;
    std::string rel = shown;
    rel += '/';
    rel += name;
    struct stat st {};
    // Unreadable: the entry cannot be looked at, or the file not read.
    if (::lstat(path.c_str(), &st) != 0 ||
        (S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) != 0)) {
      out->unreadable.push_back(path + ": " + std::strerror(errno));
    } else if (S_ISLNK(st.st_mode)) {
      out->notices.push_back(path + ": a symbolic link, not followed (not sent)");
    } else if (S_ISDIR(st.st_mode)) {
      Walk(path, rel, out);
    } else if (!S_ISREG(st.st_mode)) {
      out->notices.push_back(path + ": not a regular file (not sent)");
    } else {
      out->paths.push_back(rel);
    }
  }
}

}  // namespace

void WalkTree(const std::string& dir, TreeFiles* out) {
  std::string parent;
  std::string name;
  Split(dir, &parent, &name);
  const std::string base = parent == "." ? "./" : parent + "/./";
  const std::size_t first = out->paths.size();
  Walk(parent == "." ? name : parent + "/" + name, name, out);
  for (auto it = out->paths.begin() + static_cast<std::ptrdiff_t>(first); it != out->paths.end();
       ++it) {
    *it = base + *it;
  }
}

}  // namespace cli
