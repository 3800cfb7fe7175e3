// line_relay: runs two shell commands and joins them through an imitated
// line, with the faults a test asks for, decided per direction.
//
//   line_relay [OPTIONS] [--] 'COMMAND A' 'COMMAND B'
//
// Theory of operation. Each command gets one end of a socketpair as stdin
// and stdout; the relay holds the other ends and moves bytes between them
// in one poll loop: a2b is what A writes and B reads, b2a the reverse.
// A direction is a queue of bytes in flight. Bytes read from the writer
// enter the queue (faults are decided here, by position, from a generator
// seeded per direction, so a run is the same for the same --seed and the
// same bytes whatever the timing); a serializer puts them on the wire one
// byte time (10 bits at the baud rate) after another; each arrives
// --latency later and is written to the reader as soon as it takes it.
// While the queue holds --buffer bytes the relay stops reading from the
// writer, so a full line pushes back as a real one does. A stall stops
// both the serializer and the delivery; a cut closes both commands' line
// once the bytes before it have been delivered. When a writer closes its
// end, the reader sees the end of input after the last byte in flight;
// bytes for a reader that has closed vanish, as on a line into the void.
//
// Options (each also as --a2b-NAME or --b2a-NAME for one direction):
//   --rate BAUD         0 (default) means as fast as the reader takes it
//   --latency MS        time from a byte's end on the wire to its arrival
//   --buffer BYTES      bytes in flight before the line pushes back (65536)
//   --corrupt P         per byte: a random bit flipped or the byte replaced
//   --drop P            per byte: the byte lost
//   --burst P:K         per byte: K bytes in a row replaced
//   --stall-at T:S      at T seconds after the start, nothing for S seconds
//   --stall-after N:S   once N bytes have gone on the wire, likewise
//   --cut-after N       after the first N bytes, the line is cut
//   --drop-at I,J,...   lose the bytes at these positions (from 0)
//   --flip-at I,J,...   flip a random bit of the bytes at these positions
//   --pass-control H,.. drop every control byte (0x00-0x1F, 0x80-0x9F) but
//                       these, given in hex: a link that is not 8-bit clean
// and, for the whole run: --seed N (default 1), --timeout S (default 120).
//
// On exit it prints per direction what it did, then "line_relay: a=CODE
// b=CODE" (124 for a command killed at the time limit, 128+N for a
// signal); its status is 0 when both exited 0, else 1 for A's failure plus
// 2 for B's plus 4 when the time limit struck; 64 for bad usage.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kUsage = 64;
constexpr int kTimedOut = 124;
// A UART driver's output queue is a few KiB; the kernel's socket buffers
// would otherwise hold hundreds of KiB beyond --buffer, out of the test's control.
constexpr int kSocketBuffer = 4096;
constexpr size_t kChunk = 65536;
constexpr double kMinWait = 0.001;

struct Faults {
  double baud = 0;
  double latency = 0;  // seconds
  size_t buffer = 65536;
  double corrupt = 0, drop = 0, burst = 0;
  long burstLength = 0;
  double stallAt = -1, stallAtFor = 0;
  long long stallAfter = -1;
  double stallAfterFor = 0;
  long long cutAfter = -1;
  std::set<long long> dropAt, flipAt;
  bool filterControl = false;
  std::set<long long> passControl;  // the control bytes that pass the filter
};

struct Byte {
  double t;  // entered the queue, then: arrives at the reader
  unsigned char v;
};

struct Direction {
  const char* name;
  Faults f;
  int in = -1, out = -1;  // indexes into the socket table
  uint64_t rng = 0;
  std::deque<Byte> line;  // read, not yet on the wire
  std::deque<Byte> wire;  // on the wire, by arrival time
  double txFree = 0;      // when the serializer is free for the next byte
  double stallUntil = 0;
  bool stallAtDone = false, stallAfterDone = false;
  long burstLeft = 0;
  bool inEof = false, outClosed = false, shutDone = false, cutPending = false;
  long long read = 0, onWire = 0, passed = 0, corrupted = 0, dropped = 0, filtered = 0,
            vanished = 0, lostToCut = 0;
  int stalls = 0;
};

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

uint64_t Next(uint64_t& s) {  // splitmix64: small, fast, the same everywhere
  uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double Uniform(uint64_t& s) { return static_cast<double>(Next(s) >> 11) / 9007199254740992.0; }

unsigned char Replaced(uint64_t& s, unsigned char v) {  // any other byte
  return static_cast<unsigned char>(v ^ (1 + Next(s) % 255));
}

unsigned char Flipped(uint64_t& s, unsigned char v) {
  return static_cast<unsigned char>(v ^ (1u << (Next(s) % 8)));
}

// Faults decided by position as a byte enters the line. Returns false
// when the byte is lost.
bool Damage(Direction& d, long long pos, unsigned char& v) {
  const Faults& f = d.f;
  if (f.filterControl && (v & 0x60) == 0 && f.passControl.count(v) == 0) {
    ++d.filtered;
    return false;
  }
  if (f.dropAt.count(pos)) {
    ++d.dropped;
    return false;
  }
  const unsigned char was = v;
  if (f.flipAt.count(pos)) v = Flipped(d.rng, v);
  if (d.burstLeft == 0 && f.burst > 0 && Uniform(d.rng) < f.burst) d.burstLeft = f.burstLength;
  if (d.burstLeft > 0) {
    --d.burstLeft;
    v = Replaced(d.rng, v);
  }
  if (f.corrupt > 0 && Uniform(d.rng) < f.corrupt) {
    v = (Next(d.rng) & 1) ? Flipped(d.rng, v) : Replaced(d.rng, v);
  }
  if (f.drop > 0 && Uniform(d.rng) < f.drop) {
    ++d.dropped;
    return false;
  }
  if (v != was) ++d.corrupted;
  return true;
}

bool Number(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == '\0' && out >= 0;
}

bool Count(const std::string& s, long long& out) {
  double x = 0;
  if (!Number(s, x) || x != std::floor(x)) return false;
  out = static_cast<long long>(x);
  return true;
}

bool Pair(const std::string& s, double& a, double& b) {
  const size_t colon = s.find(':');
  return colon != std::string::npos && Number(s.substr(0, colon), a) &&
         Number(s.substr(colon + 1), b);
}

bool Positions(const std::string& s, std::set<long long>& out) {
  size_t from = 0;
  while (from <= s.size()) {
    size_t comma = s.find(',', from);
    if (comma == std::string::npos) comma = s.size();
    long long pos = 0;
    if (!Count(s.substr(from, comma - from), pos)) return false;
    out.insert(pos);
    from = comma + 1;
  }
  return true;
}

bool HexBytes(const std::string& s, std::set<long long>& out) {
  size_t from = 0;
  while (from <= s.size()) {
    size_t comma = s.find(',', from);
    if (comma == std::string::npos) comma = s.size();
    const std::string item = s.substr(from, comma - from);
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 16);
    if (item.empty() || *end != '\0' || v < 0 || v > 0xFF) return false;
    out.insert(v);
    from = comma + 1;
  }
  return true;
}

// One direction's option NAME with VALUE; false when either is not understood.
bool Set(Faults& f, const std::string& name, const std::string& value) {
  double x = 0, y = 0;
  long long n = 0;
  if (name == "rate") return Number(value, f.baud);
  if (name == "latency") return Number(value, x) && ((f.latency = x / 1000), true);
  if (name == "buffer")
    return Count(value, n) && n > 0 && ((f.buffer = static_cast<size_t>(n)), true);
  if (name == "corrupt") return Number(value, f.corrupt) && f.corrupt <= 1;
  if (name == "drop") return Number(value, f.drop) && f.drop <= 1;
  if (name == "burst") {
    if (!Pair(value, f.burst, y) || f.burst > 1 || y < 1 || y != std::floor(y)) return false;
    f.burstLength = static_cast<long>(y);
    return true;
  }
  if (name == "stall-at") return Pair(value, f.stallAt, f.stallAtFor);
  if (name == "stall-after") {
    if (!Pair(value, x, f.stallAfterFor) || x != std::floor(x)) return false;
    f.stallAfter = static_cast<long long>(x);
    return true;
  }
  if (name == "cut-after") return Count(value, f.cutAfter);
  if (name == "drop-at") return Positions(value, f.dropAt);
  if (name == "flip-at") return Positions(value, f.flipAt);
  if (name == "pass-control") {
    f.filterControl = true;
    return HexBytes(value, f.passControl);
  }
  return false;
}

pid_t Spawn(const char* command, int fd) {
  const pid_t pid = fork();
  if (pid != 0) {
    if (pid > 0) setpgid(pid, pid);  // both sides set it: no race with the exec
    return pid;
  }
  setpgid(0, 0);  // its own group, so the time limit reaches whatever it started
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
  dup2(fd, 0);
  dup2(fd, 1);
  if (fd > 2) close(fd);
  execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  _exit(127);
}

int Code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

void OnChild(int) {}  // only wakes ppoll

int sockets[2] = {-1, -1};  // the relay's ends: A's, B's

// Stalls that begin now; while one lasts nothing moves in this direction.
bool Stalled(Direction& d, double now, double start) {
  const Faults& f = d.f;
  if (!d.stallAtDone && f.stallAt >= 0 && now >= start + f.stallAt) {
    d.stallAtDone = true;
    d.stallUntil = std::max(d.stallUntil, start + f.stallAt + f.stallAtFor);
    ++d.stalls;
  }
  if (!d.stallAfterDone && f.stallAfter >= 0 && d.onWire >= f.stallAfter) {
    d.stallAfterDone = true;
    d.stallUntil = std::max(d.stallUntil, now + f.stallAfterFor);
    ++d.stalls;
  }
  if (now >= d.stallUntil) return false;
  d.txFree = std::max(d.txFree, d.stallUntil);
  return true;
}

// Moves what is due: onto the wire, then to the reader. Returns true when
// this direction's cut has come.
bool Advance(Direction& d, double now, double start) {
  if (Stalled(d, now, start)) return false;
  const double byteTime = d.f.baud > 0 ? 10.0 / d.f.baud : 0;
  while (!d.line.empty()) {
    const double begin = std::max(d.txFree, d.line.front().t);
    if (begin > now) break;
    d.txFree = begin + byteTime;
    d.wire.push_back({d.txFree + d.f.latency, d.line.front().v});
    d.line.pop_front();
    ++d.onWire;
    if (d.f.stallAfter >= 0 && !d.stallAfterDone && Stalled(d, now, start)) return false;
  }
  unsigned char chunk[kChunk];
  while (!d.wire.empty() && d.wire.front().t <= now) {
    size_t n = 0;
    while (n < kChunk && n < d.wire.size() && d.wire[n].t <= now) chunk[n] = d.wire[n].v, ++n;
    if (d.outClosed || sockets[d.out] < 0) {
      d.vanished += static_cast<long long>(n);
    } else {
      const ssize_t put = send(sockets[d.out], chunk, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put < 0 && (errno == EAGAIN || errno == EINTR)) break;
      if (put < 0) {
        d.outClosed = true;  // the reader has gone: the rest vanishes
        continue;
      }
      n = static_cast<size_t>(put);
      d.passed += put;
    }
    d.wire.erase(d.wire.begin(), d.wire.begin() + static_cast<long>(n));
  }
  const bool empty = d.line.empty() && d.wire.empty();
  if (empty && d.cutPending) return true;
  if (empty && d.inEof && !d.shutDone && !d.outClosed && sockets[d.out] >= 0) {
    shutdown(sockets[d.out], SHUT_WR);
    d.shutDone = true;
  }
  return false;
}

// When this direction next needs a look without any fd becoming ready.
double NextEvent(const Direction& d, double now, double start) {
  double next = 1e300;
  if (!d.stallAtDone && d.f.stallAt >= 0) next = start + d.f.stallAt;
  if (now < d.stallUntil) return std::min(next, d.stallUntil);
  if (!d.line.empty()) next = std::min(next, std::max(d.txFree, d.line.front().t));
  if (!d.wire.empty()) next = std::min(next, d.wire.front().t);
  return next;
}

void Take(Direction& d, double now) {
  unsigned char chunk[kChunk];
  const size_t room = d.f.buffer - std::min(d.f.buffer, d.line.size() + d.wire.size());
  const ssize_t got = read(sockets[d.in], chunk, std::min(room, kChunk));
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) {
    d.inEof = true;
    return;
  }
  for (ssize_t i = 0; i < got; ++i) {
    const long long pos = d.read++;
    if (d.f.cutAfter >= 0 && pos >= d.f.cutAfter) {
      d.cutPending = true;
      ++d.lostToCut;
      continue;
    }
    unsigned char v = chunk[i];
    if (Damage(d, pos, v)) d.line.push_back({now, v});
  }
  if (d.f.cutAfter >= 0 && d.read >= d.f.cutAfter) d.cutPending = true;
}

}  // namespace

int main(int argc, char** argv) {
  Direction dirs[2] = {{}, {}};
  dirs[0].name = "a2b";
  dirs[1].name = "b2a";
  uint64_t seed = 1;
  double timeout = 120;
  int arg = 1;
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
    std::string name = argv[arg] + 2;
    if (name.empty()) {
      ++arg;
      break;
    }
    if (arg + 1 >= argc) break;
    const std::string value = argv[++arg];
    long long n = 0;
    bool ok = true;
    if (name == "seed") {
      ok = Count(value, n) && ((seed = static_cast<uint64_t>(n)), true);
    } else if (name == "timeout") {
      ok = Number(value, timeout);
    } else if (name.rfind("a2b-", 0) == 0 || name.rfind("b2a-", 0) == 0) {
      ok = Set(dirs[name[0] == 'a' ? 0 : 1].f, name.substr(4), value);
    } else {
      ok = Set(dirs[0].f, name, value) && Set(dirs[1].f, name, value);
    }
    if (!ok) {
      std::fprintf(stderr, "line_relay: bad option --%s %s\n", name.c_str(), value.c_str());
      return kUsage;
    }
  }
  if (argc - arg != 2) {
    std::fprintf(stderr,
                 "usage: line_relay [OPTIONS] [--] 'COMMAND A' 'COMMAND B' (see the source)\n");
    return kUsage;
  }

  int ends[2][2];
  for (int side = 0; side < 2; ++side) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends[side]) != 0) {
      std::perror("line_relay: socketpair");
      return kUsage;
    }
    for (int fd : ends[side]) {
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    sockets[side] = ends[side][0];
    fcntl(sockets[side], F_SETFL, O_NONBLOCK);
  }
  dirs[0].in = 0, dirs[0].out = 1;
  dirs[1].in = 1, dirs[1].out = 0;
  for (int i = 0; i < 2; ++i) dirs[i].rng = seed * 2 + static_cast<uint64_t>(i);

  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGCHLD);
  struct sigaction act {};
  act.sa_handler = OnChild;
  sigaction(SIGCHLD, &act, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const double start = Now();
  const double deadline = start + timeout;
  pid_t pids[2] = {Spawn(argv[arg], ends[0][1]), Spawn(argv[arg + 1], ends[1][1])};
  close(ends[0][1]);
  close(ends[1][1]);
  int codes[2] = {-1, -1};
  bool timedOut = false;
  const char* cutBy = nullptr;
  double cutAt = 0;

  while (codes[0] < 0 || codes[1] < 0) {
    int status = 0;
    pid_t done;
    while ((done = waitpid(-1, &status, WNOHANG)) > 0) {
      for (int i = 0; i < 2; ++i)
        if (pids[i] == done) codes[i] = Code(status);
    }
    if (codes[0] >= 0 && codes[1] >= 0) break;
    double now = Now();
    if (now >= deadline) {
      timedOut = true;
      std::fprintf(stderr, "line_relay: time limit of %g s reached; killing", timeout);
      for (int i = 0; i < 2; ++i) {
        if (codes[i] >= 0) continue;
        std::fprintf(stderr, " %c", 'a' + i);
        kill(-pids[i], SIGKILL);
        waitpid(pids[i], &status, 0);
        codes[i] = kTimedOut;
      }
      std::fprintf(stderr, "\n");
      break;
    }
    for (Direction& d : dirs) {
      if (!cutBy && Advance(d, now, start)) {
        cutBy = d.name;
        cutAt = now - start;
        for (int& fd : sockets) close(fd), fd = -1;
      }
    }
    pollfd fds[2] = {};
    for (int side = 0; side < 2; ++side) {
      fds[side].fd = -1;
      if (sockets[side] < 0) continue;
      short events = 0;
      for (const Direction& d : dirs) {
        if (d.in == side && !d.inEof && d.line.size() + d.wire.size() < d.f.buffer)
          events |= POLLIN;
        if (d.out == side && !d.outClosed && !d.wire.empty() && d.wire.front().t <= now &&
            now >= d.stallUntil)
          events |= POLLOUT;
      }
      if (events) fds[side].fd = sockets[side], fds[side].events = events;
    }
    double next = deadline;
    for (const Direction& d : dirs) next = std::min(next, NextEvent(d, now, start));
    // A timer's wait is at least a millisecond, so a slow line moves a few
    // bytes per wake-up rather than waking the machine for each one.
    const double wait = next <= now ? 0 : std::max(kMinWait, next - now);
    timespec ts{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
    if (ppoll(fds, 2, &ts, &waiting) <= 0) continue;
    now = Now();
    for (Direction& d : dirs) {
      const bool room = d.line.size() + d.wire.size() < d.f.buffer;
      if (sockets[d.in] >= 0 && !d.inEof && room &&
          (fds[d.in].revents & (POLLIN | POLLHUP | POLLERR)))
        Take(d, now);
    }
  }

  for (const Direction& d : dirs) {
    std::fprintf(stderr,
                 "line_relay: %s: %lld bytes read, %lld passed, %lld corrupted, %lld dropped, "
                 "%d stall(s), %lld left in flight",
                 d.name, d.read, d.passed, d.corrupted, d.dropped, d.stalls,
                 static_cast<long long>(d.line.size() + d.wire.size()));
    if (d.filtered) std::fprintf(stderr, ", %lld control bytes filtered", d.filtered);
    if (d.vanished) std::fprintf(stderr, ", %lld into a closed reader", d.vanished);
    if (d.lostToCut) std::fprintf(stderr, ", %lld after the cut", d.lostToCut);
    std::fprintf(stderr, "\n");
  }
  if (cutBy) std::fprintf(stderr, "line_relay: line cut by %s at %.2f s\n", cutBy, cutAt);
  std::fprintf(stderr, "line_relay: a=%d b=%d\n", codes[0], codes[1]);
  return (codes[0] != 0 ? 1 : 0) | (codes[1] != 0 ? 2 : 0) | (timedOut ? 4 : 0);
}
