// The port's receive and send queues.
#include <cstring>

#include "host/port/port_internal.h"

namespace host {

// Unread bytes run from head_ to the end of bytes_; growth can invalidate a pointer Reserve gave.
void ByteQueue::Append(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
}

unsigned char* ByteQueue::Reserve(std::size_t n) {
  bytes_.resize(bytes_.size() + n);
  return bytes_.data() + bytes_.size() - n;
}

// Needs Reserve just before it: with 100 reserved and 30 used, the last 70 are cut.
void ByteQueue::Commit(std::size_t reserved, std::size_t used) {
  bytes_.resize(bytes_.size() - reserved + used);
}

void ByteQueue::Consume(std::size_t n) {
  head_ += n;
  if (head_ == bytes_.size()) {
    Clear();
  } else if (head_ > bytes_.size() / 2) {
    // Of 10 bytes with head_ at 6, the 4 unread move to the front.
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

void ByteQueue::Prepend(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  // Going in at head_, these bytes are read next and consumed ones stay skipped.
  bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(head_), p, p + n);
}

void ByteQueue::Clear() {
  bytes_.clear();
  head_ = 0;
}

}  // namespace host
