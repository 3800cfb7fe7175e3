// The descriptor-pair link shared by the device, socket and stdio links:
// non-blocking reads and writes on two descriptors (often the same one).
#pragma once

#include <string>

#include "host/port/link.h"

namespace host {

class FdPairLink : public Link {
 public:
  // Makes both descriptors non-blocking; `own` closes them at the end (and
  // marks them close-on-exec), otherwise their old flags are saved in the
  // line-state table and put back at the end or on any way out.
  FdPairLink(int readFd, int writeFd, bool own, std::string name);
  ~FdPairLink() override;
  FdPairLink(const FdPairLink&) = delete;
  FdPairLink& operator=(const FdPairLink&) = delete;

  ssize_t Read(void* buffer, std::size_t size) override;
  ssize_t Write(const void* data, std::size_t size) override;
  void DiscardOutput() override;
  int ReadFd() const override { return readFd_; }
  int WriteFd() const override { return writeFd_; }
  std::string Describe() const override { return name_; }

 private:
  int readFd_;
  int writeFd_;
  bool own_;
  bool writeIsSocket_;
  int readEntry_;   // saved flags, -1 for none
  int writeEntry_;  // -1 too when both sides are one descriptor
  std::string name_;
};

// "WHAT: reason" from errno.
std::string ErrnoText(const std::string& what);

}  // namespace host
