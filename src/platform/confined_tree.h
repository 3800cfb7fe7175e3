// The place of a path for the file calls: the directory descriptor to
// reach it from and the last component, beneath the confined tree where the
// path lies in it (see ConfineFiles in win.h).
#pragma once

#include <string>

namespace win {

struct FilePlace {
  int dirFd = -1;         // AT_FDCWD for a path outside the confined tree
  std::string leaf;       // the last component, or the whole path outside the tree
  bool confined = false;  // inside: no link is followed, not even at the leaf
  bool ownsFd = false;
  FilePlace() = default;
  FilePlace(const FilePlace&) = delete;
  FilePlace& operator=(const FilePlace&) = delete;
  ~FilePlace();
};

// False with errno set when a directory on the way cannot be opened (ELOOP
// for a link, ENOTDIR for a file, EACCES for an empty, "." or ".."
// component).
bool FindPlace(const char* path, FilePlace* place);

}  // namespace win
