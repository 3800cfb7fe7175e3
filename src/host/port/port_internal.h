// The inside of a Port, shared by the port's own files (the core, the trace
// and the ordinal operations).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/port/port.h"

namespace host {

// A byte FIFO in one vector: appended at the back, consumed from a head
// index, compacted only when the consumed part is the larger half.
class ByteQueue {
 public:
  std::size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }
  const unsigned char* data() const { return bytes_.data() + head_; }
  void Append(const void* data, std::size_t n);
  // Room for n more bytes at the back; Commit keeps the first `used` of them.
  unsigned char* Reserve(std::size_t n);
  void Commit(std::size_t reserved, std::size_t used);
  void Consume(std::size_t n);
  void Clear();
  // Puts bytes back in front of the waiting ones.
  void Prepend(const void* data, std::size_t n);

 private:
  std::vector<unsigned char> bytes_;
  std::size_t head_ = 0;
};

// Hex dump of the bytes moved, for --trace.
void TraceBytes(std::FILE* out, win::Nanos sinceStart, char direction, const unsigned char* data,
                std::size_t n);

struct Port::Impl {
  Impl(std::unique_ptr<Link> link, PortOptions options);
  ~Impl();

  // Moving bytes between the link and the queues.
  void Fill();
  void Flush();
  void Service();
  void ScheduleService();
  void UpdateInterest();
  // After a read that emptied the link, the next waits kReadPause: a peer
  // that streams in small pieces then finds nobody to wake for each piece
  // (waking a sleeping reader is what costs it most), and we take the pieces
  // in one read. Bytes wait at most that long; a full queue never pauses,
  // and a write of ours ends the pause, since its answer is awaited.
  void PauseReading();
  void EndReadPause();
  void LoseCarrier();
  void ReportLoss();

  // Taking bytes out for the library; marks the state changed when some
  // are left waiting.
  // Takes up to `count` waiting bytes into `buffer`, or drops them when it
  // is null.
  std::size_t Take(void* buffer, std::size_t count);

  // The notification policy.
  void OnIdle();
  void OnTick();
  bool StartTick(win::HWND window, win::DWORD id);
  bool StopTick(win::HWND window, win::DWORD id);
  void SetNotifyWindow(win::HWND window);

  bool DrainSend(win::Nanos limit);
  win::Nanos Now() const;
  void Trace(char direction, const unsigned char* data, std::size_t n);

  std::unique_ptr<Link> link;
  PortOptions options;
  ByteQueue rx;
  ByteQueue tx;

  tavhpt::DCB settings{};  // the record the library edits in place
  bool dropNul = true;     // fNull as last applied
  char evtChar = 0;        // EvtChar as last applied; kept, has no effect here

  win::HWND notifyWindow = nullptr;
  win::DWORD mode = 0;
  // The state changed since the last data notification was posted.
  bool changed = false;
  // A data notification was posted and the loop has not yet got past it.
  bool posted = false;
  int markerTimer = 0;

  bool lost = false;
  bool lossReported = false;
  // SendBytes queues without writing (HoldSends): pieces put out together
  // leave in one write.
  bool holdSends = false;

  int readWatcher = 0;
  int readPauseTimer = 0;  // reading waits while this runs
  int writeWatcher = 0;    // 0 when the write descriptor is the read one
  int idleHook = 0;
  int serviceTimer = 0;  // a pending move of a link without descriptors
  bool serviceWanted = false;
  int tickTimer = 0;
  win::HWND tickWindow = nullptr;
  win::DWORD tickId = 0;

  // While keeping (KeepTaken), every byte taken is also kept here, so that
  // PutBackKept can make it wait again.
  bool keeping = false;
  std::vector<unsigned char> keptBytes;

  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  win::Nanos created{0};
  win::Nanos lastActivity{0};
  win::Nanos lastHeard{0};  // the last byte received
};

}  // namespace host
