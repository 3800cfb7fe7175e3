/* A caller's misuses of the library, each answered with an error it can
 * read, never a crash, a hang or a touched transfer; and a cancel from
 * another thread, many times. Built as C against the installed header
 * only, with the peers of lrzsz (sz, rz) on socketpairs.
 *
 *   caller_misuse WORKDIR [CANCEL-ROUNDS [cancel]]
 *
 * "cancel" runs only the thread cancel (for a ThreadSanitizer build). */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <tavzmd/caller.h>
#include <time.h>
#include <unistd.h>

/* CHECK adds to this and carries on, so one run reports all failed checks; main turns a nonzero
   count into exit status 1. The cancel thread does not touch it, so it needs no lock. */
static int failures = 0;
static const char* work = ".";

/* The message arguments are evaluated only on failure, and the last error is read after them, so a
   library call among them could replace the text being reported. */
#define CHECK(cond, ...)                                         \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "FAIL %s:%d: ", __FILE__, __LINE__);       \
      fprintf(stderr, __VA_ARGS__);                              \
      fprintf(stderr, " (last error: %s)\n", TavZmdLastError()); \
      failures++;                                                \
    }                                                            \
  } while (0)

/* A NULL text counts as "not found", so a check on a missing error text fails instead of crashing. */
static int Contains(const char* text, const char* part) {
  return text && strstr(text, part) != NULL;
}

static void Path(char* out, size_t room, const char* name) {
  snprintf(out, room, "%s/%s", work, name);
}

/* A peer program on the other end of a socketpair; returns its PID. */
static pid_t Peer(int fd, const char* dir, char* const argv[]) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 0);
    dup2(fd, 1);
    /* _exit, not exit: the child must not flush stdio buffers or run exit handlers it copied from
       the parent. */
    if (chdir(dir) != 0) _exit(127);
    execvp(argv[0], argv);
    _exit(127);
  }
  /* Only the child may hold this end. With a copy left open here, the peer's exit would not show
     as end of file on our side. */
  close(fd);
  return pid;
}

static void MakeFile(const char* path, long size) {
  FILE* f = fopen(path, "wb");
  long i;
  /* A fixed pattern that needs no seed: byte 0 is 0, byte 1 is 7919 >> 3 = 989, cut to 221. It
     repeats after 2048 bytes. */
  for (i = 0; i < size; ++i) fputc((int)((i * 7919) >> 3) & 0xFF, f);
  fclose(f);
}

static int SameFiles(const char* a, const char* b) {
  FILE* fa = fopen(a, "rb");
  FILE* fb = fopen(b, "rb");
  int same = fa && fb;
  while (same) {
    int ca = fgetc(fa), cb = fgetc(fb);
    /* This catches a difference in length too: EOF is negative and so equals no byte value. Two
       empty files count as the same, and a file that cannot be opened counts as different. */
    if (ca != cb) same = 0;
    if (ca == EOF || cb == EOF) break;
  }
  if (fa) fclose(fa);
  if (fb) fclose(fb);
  return same;
}

/* ---- the time zone ------------------------------------------------------ */

static void TimeZoneLeftAlone(void) {
  /* The process must be started with TZ=Europe/Berlin. main looks before and after the library
     calls, so a change that one of them leaves behind shows up the second time. */
  const char* tz = getenv("TZ");
  CHECK(tz && strcmp(tz, "Europe/Berlin") == 0, "TZ is %s, not the process's own",
        tz ? tz : "unset");
}

/* ---- checks before the line --------------------------------------------- */

static void ChecksBeforeTheLine(void) {
  char dir[512], file[512], missing[512];
  const char* paths[2];
  int sv[2];
  const char* kept;
  Path(dir, sizeof dir, "adir");
  Path(file, sizeof file, "afile");
  Path(missing, sizeof missing, "missing");
  /* The result is ignored on purpose: in a reused WORKDIR the directory is already there.
     "missing" is never created and must not exist. */
  mkdir(dir, 0755);
  MakeFile(file, 10);

  /* A line that cannot be opened: each refusal below must come before it. */
  paths[0] = NULL;
  /* The error text is what proves the order. Had the line been tried first, the message would be
     about the connection and Contains would fail. */
  CHECK(TavZmdSendFiles("tcp:127.0.0.1:1", NULL, TAVZMD_PROTOCOL_ZMODEM, 0, paths, 1) ==
                TAVZMD_NONE &&
            Contains(TavZmdLastError(), "NULL"),
        "SendFiles paths[0] NULL");
  paths[0] = missing;
  CHECK(TavZmdSendFiles("tcp:127.0.0.1:1", NULL, TAVZMD_PROTOCOL_ZMODEM, 0, paths, 1) ==
                TAVZMD_NONE &&
            Contains(TavZmdLastError(), "missing: No such file") &&
            TavZmdLastErrorCode() == TAVZMD_ERROR_FILE,
        "SendFiles missing file");
  paths[0] = dir;
  CHECK(TavZmdSendFiles("tcp:127.0.0.1:1", NULL, TAVZMD_PROTOCOL_ZMODEM, 0, paths, 1) ==
                TAVZMD_NONE &&
            Contains(TavZmdLastError(), "adir: is a directory"),
        "SendFiles directory");
  paths[0] = file;
  CHECK(TavZmdSendFiles("tcp:127.0.0.1:1", NULL, 99, 0, paths, 1) == TAVZMD_NONE &&
            Contains(TavZmdLastError(), "unknown protocol 99"),
        "SendFiles unknown protocol");
  /* paths[0] is still a good file, so only a check that looks at the later entries can refuse this
     call. */
  paths[1] = NULL;
  CHECK(TavZmdSendFiles("tcp:127.0.0.1:1", NULL, TAVZMD_PROTOCOL_ZMODEM, 0, paths, 2) ==
                TAVZMD_NONE &&
            Contains(TavZmdLastError(), "NULL"),
        "SendFiles paths[1] NULL");
  CHECK(TavZmdReceiveFiles("tcp:127.0.0.1:1", NULL, TAVZMD_PROTOCOL_ZMODEM, 0, missing, 1) ==
                TAVZMD_NONE &&
            Contains(TavZmdLastError(), "missing: No such file"),
        "ReceiveFiles into a missing directory");
  CHECK(TavZmdReceiveFiles("tcp:127.0.0.1:1", NULL, TAVZMD_PROTOCOL_YMODEM, 0, file, 1) ==
                TAVZMD_NONE &&
            Contains(TavZmdLastError(), "afile: Not a directory") &&
            TavZmdLastErrorCode() == TAVZMD_ERROR_FILE,
        "ReceiveFiles into a regular file");
  /* Protocol and directory are valid here, so the refusal can only come from onExists; the next
     call reverses this, with a valid onExists and a bad protocol. */
  CHECK(TavZmdReceiveFiles("tcp:127.0.0.1:1", NULL, TAVZMD_PROTOCOL_ZMODEM, 0, dir, 7) ==
                TAVZMD_NONE &&
            Contains(TavZmdLastError(), "unknown onExists 7") &&
            TavZmdLastErrorCode() == TAVZMD_ERROR_ARGUMENT,
        "ReceiveFiles unknown onExists");
  CHECK(TavZmdReceiveFiles("tcp:127.0.0.1:1", NULL, 0, 0, dir, 1) == TAVZMD_NONE &&
            Contains(TavZmdLastError(), "unknown protocol 0") &&
            TavZmdLastErrorCode() == TAVZMD_ERROR_ARGUMENT,
        "ReceiveFiles unknown protocol");

  /* The line's own arguments. */
  CHECK(TavZmdOpenLine(NULL, NULL) == NULL && TavZmdLastError()[0] != ':' &&
            TavZmdLastError()[0] != '\0',
        "OpenLine(NULL)");
  CHECK(TavZmdOpenLine("", NULL) == NULL && Contains(TavZmdLastError(), "empty"), "OpenLine(\"\")");
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  close(sv[1]);
  /* The number was valid a moment ago and nothing has been opened since, so it cannot have been
     reused for another descriptor. */
  CHECK(TavZmdOpenLineFds(sv[1], sv[1], 0, NULL) == NULL && Contains(TavZmdLastError(), "not open"),
        "OpenLineFds on a closed descriptor");
  /* The first descriptor is good, so the message has to single out the second one. */
  CHECK(TavZmdOpenLineFds(sv[0], 987, 0, NULL) == NULL &&
            Contains(TavZmdLastError(), "987 is not open"),
        "OpenLineFds on a never-open descriptor");
  close(sv[0]);
  CHECK(TavZmdCreateWindow(NULL, NULL, NULL) == NULL, "CreateWindow(NULL)");

  /* The entry points refuse a NULL window, YMODEM's too. */
  CHECK(TavZmdYR(NULL, dir, 1) == 0, "YR(NULL)");
  CHECK(TavZmdYR_G(NULL, dir, 1) == 0, "YR_G(NULL)");

  /* The last error lives until the next failing call, successful ones between. */
  TavZmdOpenLine("", NULL);
  kept = TavZmdLastError();
  (void)TavZmdVersion();
  (void)TavZmdCallerVersion();
  TavZmdCancel();
  /* `kept` is the library's own pointer, not a copy, so this fails if one of the calls in between
     reused or cleared the text behind it. */
  CHECK(Contains(kept, "empty"), "the kept error text changed");
}

/* ---- a transfer and the calls made while it runs ------------------------- */

struct During {
  TavZmdLine* line;
  int closeInCallback; /* TavZmdCloseLine from the progress callback */
  int openInCallback;  /* a second line opened while the transfer runs */
  /* Also ends the attempts: once the refusal has been seen, the callback tries no further opens. */
  int secondOpenRefused;
  /* Says that the line has already gone to TavZmdCloseLine, which keeps both the callback and
     ReceiveFromSz from closing it a second time. */
  int closed;
};

static void OnProgress(void* user, const struct TavZmdProgress* p) {
  struct During* d = (struct During*)user;
  int sv[2];
  /* Waits until bytes have moved, so the attempt falls in the middle of a transfer and not in its
     opening exchange. */
  if (d->openInCallback && p->event == TAVZMD_PROGRESS_UPDATE && p->done > 0 &&
      !d->secondOpenRefused) {
    TavZmdLine* other;
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    other = TavZmdOpenLineFds(sv[0], sv[1], 1, NULL);
    /* The error text is read straight after the call, since the next failing call replaces it. */
    d->secondOpenRefused = other == NULL && Contains(TavZmdLastError(), "transfer is running");
    if (other)
      TavZmdCloseLine(other);
    else {
      /* A refused open takes no ownership, so both ends are still ours to close. */
      close(sv[0]);
      close(sv[1]);
    }
    CHECK(TavZmdOpenLine("tcp:127.0.0.1:1", NULL) == NULL &&
              Contains(TavZmdLastError(), "transfer is running"),
          "a second OpenLine during a transfer");
  }
  if (d->closeInCallback && !d->closed) {
    /* Set before the call, so a progress report raised by the close itself would not close the
       line again. */
    d->closed = 1;
    TavZmdCloseLine(d->line);
  }
}

/* A ZMODEM receive from sz of a file of `size`; the callback does what `d` says. */
/* Ends a peer process: SIGTERM, and SIGKILL if it is still there after two
   seconds (rz can hang in its own signal handling once its line is gone). */
static void EndPeer(pid_t peer) {
  int status = 0;
  /* Harmless if the peer has already exited: its PID stays reserved until waitpid collects it. */
  kill(peer, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(peer, &status, WNOHANG) == peer) return;
    struct timespec t = {0, 10000000};
    nanosleep(&t, NULL);
  }
  kill(peer, SIGKILL);
  waitpid(peer, &status, 0);
}

/* Starts sz as the peer, receives data.bin into WORKDIR/in and returns the outcome. It stays
   TAVZMD_NONE if the window or the receive could not be started, which the callers' checks then
   report. The caller must zero `d` first; its line is filled in here. */
static int ReceiveFromSz(struct During* d, long size, int closeBetweenSteps,
                         struct TavZmdResult* result) {
  char src[512], in[512];
  int sv[2], outcome = TAVZMD_NONE, steps = 0;
  pid_t peer;
  TavZmdWindow window;
  char* argv[] = {"sz", "-q", "data.bin", NULL};
  Path(src, sizeof src, "data.bin");
  Path(in, sizeof in, "in");
  mkdir(in, 0755);
  MakeFile(src, size);
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  d->line = TavZmdOpenLineFds(sv[0], sv[0], 1, NULL);
  peer = Peer(sv[1], work, argv);
  /* Registered before the receive starts, so that no early report is missed. */
  TavZmdSetProgress(OnProgress, d);
  window = TavZmdCreateWindow(d->line, NULL, NULL);
  if (window && TavZmdZMODEM_R(window, in, 1, 0) == 1) {
    if (closeBetweenSteps) {
      int ms = 0;
      /* A negative value means the transfer has ended; a positive one means there is nothing to do
         for a while. */
      while ((ms = TavZmdStep(window)) >= 0) {
        /* The line is closed after the second step, then stepping goes on, because the transfer
           still has to notice the loss and end by itself. */
        if (++steps == 2 && !d->closed) {
          d->closed = 1;
          TavZmdCloseLine(d->line);
        }
        if (ms > 0) {
          /* Sleeps 1 ms however long the step allows, so arriving bytes are soon picked up. */
          struct timespec t = {0, 1000000};
          nanosleep(&t, NULL);
        }
      }
      outcome = TavZmdGetResult(NULL);
    } else {
      outcome = TavZmdRun(window);
    }
  }
  TavZmdGetResult(result);
  /* `d` lives on the caller's stack, so the library must not keep a pointer to it past this
     function. */
  TavZmdSetProgress(NULL, NULL);
  TavZmdDestroyWindow(window);
  /* Skipped if the callback or the step loop closed the line already; a second close would use a
     line that is gone. */
  if (!d->closed) TavZmdCloseLine(d->line);
  EndPeer(peer);
  return outcome;
}

static void CallsDuringATransfer(void) {
  struct During d;
  struct TavZmdResult result;
  char src[512], got[512];
  int outcome;
  Path(src, sizeof src, "data.bin");
  Path(got, sizeof got, "in/data.bin");

  memset(&d, 0, sizeof d);
  d.closeInCallback = 1;
  outcome = ReceiveFromSz(&d, 300000, 0, &result);
  CHECK(outcome == TAVZMD_CARRIER_LOST, "CloseLine in the progress callback: outcome %d", outcome);

  memset(&d, 0, sizeof d);
  /* Ten times the size of the other receives, so that two steps cannot finish it before the close. */
  outcome = ReceiveFromSz(&d, 3000000, 1, &result);
  CHECK(outcome == TAVZMD_CARRIER_LOST, "CloseLine between steps: outcome %d", outcome);

  memset(&d, 0, sizeof d);
  d.openInCallback = 1;
  /* Removes what the earlier receives left, so that SameFiles judges only what this one writes. */
  unlink(got);
  outcome = ReceiveFromSz(&d, 300000, 0, &result);
  CHECK(d.secondOpenRefused, "a second OpenLineFds during a transfer was not refused");
  CHECK(outcome == TAVZMD_COMPLETED && SameFiles(src, got),
        "the transfer beside a refused second line: outcome %d", outcome);
}

/* ---- the result of a send whose window the caller destroyed --------------- */

static void ResultAfterDestroyWindow(void) {
  char src[512], out[512];
  const char* paths[1];
  int sv[2];
  pid_t peer;
  TavZmdLine* line;
  TavZmdWindow window;
  struct TavZmdResult result;
  char* argv[] = {"rz", "-q", "-y", NULL};
  long long moved = 0;
  Path(src, sizeof src, "big.bin");
  Path(out, sizeof out, "rzout");
  mkdir(out, 0755);
  MakeFile(src, 4000000);
  paths[0] = src;
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  line = TavZmdOpenLineFds(sv[0], sv[0], 1, NULL);
  peer = Peer(sv[1], out, argv);
  window = TavZmdCreateWindow(line, NULL, NULL);
  if (window && TavZmdZMODEM_SBatch(window, paths, 1) == 1) {
    struct stat st;
    char got[600];
    snprintf(got, sizeof got, "%s/big.bin", out);
    /* Breaks off about halfway: the file has 4,000,000 bytes, and the loop stops once rz has more
       than 2,000,000 on disk. */
    while (TavZmdStep(window) >= 0) {
      if (stat(got, &st) == 0 && st.st_size > 2000000) break;
    }
    TavZmdDestroyWindow(window);
    /* Cleared so that the common clean-up below does not destroy the same window twice. */
    window = NULL;
    TavZmdGetResult(&result);
    /* Measured again, since rz may have written more after the loop's last look. If this fails,
       `moved` stays 0 and the check below fails. */
    if (stat(got, &st) == 0) moved = st.st_size;
    /* What left this side: what the peer wrote, and what the kernel's and
       the peer's buffers still held. */
    CHECK(result.outcome == TAVZMD_ABORTED, "DestroyWindow during a send: outcome %d",
          result.outcome);
    /* The count may be 64 KiB below the peer's file size or 1 MiB above it. With 2,100,000 bytes
       on disk, anything from 2,034,464 to 3,148,576 passes. */
    CHECK(moved > 0 && result.bytes + 65536 >= moved && result.bytes <= moved + 1048576,
          "GetResult after DestroyWindow: %lld bytes, the peer has %lld", result.bytes, moved);
  } else {
    CHECK(0, "the send did not start");
  }
  TavZmdDestroyWindow(window);
  TavZmdCloseLine(line);
  EndPeer(peer);
}

/* ---- a cancel from another thread ----------------------------------------- */

static void* CancelSoon(void* arg) {
  /* The argument is a number of microseconds carried in the pointer itself, so there is nothing to
     allocate or free. */
  struct timespec t = {0, (long)(size_t)arg * 1000};
  nanosleep(&t, NULL);
  TavZmdCancel();
  /* The second call may come when the first has already ended the transfer, and must not change
     the outcome. */
  TavZmdCancel();
  return NULL;
}

/* The other end of the pair stays open and silent, so the peer neither sends data nor hangs up,
   and the cancel is what should end each round. */
static void CancelFromAnotherThread(int rounds) {
  char in[512];
  int i;
  Path(in, sizeof in, "in");
  for (i = 0; i < rounds; ++i) {
    int sv[2];
    TavZmdLine* line;
    TavZmdWindow window;
    pthread_t thread;
    int outcome = TAVZMD_NONE;
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    line = TavZmdOpenLineFds(sv[0], sv[0], 1, NULL);
    window = TavZmdCreateWindow(line, NULL, NULL);
    if (window && TavZmdZMODEM_R(window, in, 1, 0) == 1) {
      /* The delay runs through 0, 300 and so on to 1800 microseconds, then starts over at round 7,
         so the cancel lands before, at or after the start of TavZmdRun. The thread is created only
         once the receive has started, so there is a transfer to cancel. */
      pthread_create(&thread, NULL, CancelSoon, (void*)(size_t)(i % 7 * 300));
      outcome = TavZmdRun(window);
      /* Joined before the window goes and the next round begins; a late second cancel could
         otherwise hit the next transfer. */
      pthread_join(thread, NULL);
    }
    TavZmdDestroyWindow(window);
    TavZmdCloseLine(line);
    /* This end was never given to the library, unlike sv[0], which the line owns. */
    close(sv[1]);
    CHECK(outcome == TAVZMD_CANCELLED, "thread cancel, round %d: outcome %d", i, outcome);
    /* One failed round is enough; going on would mostly repeat the same report. */
    if (outcome != TAVZMD_CANCELLED) break;
  }
}

int main(int argc, char** argv) {
  int rounds = 0;
  if (argc < 2) {
    fprintf(stderr, "usage: %s WORKDIR [CANCEL-ROUNDS [cancel]]\n", argv[0]);
    return 2;
  }
  work = argv[1];
  /* A count of 0, or text that atoi reads as 0, skips the cancel rounds without a failure. */
  rounds = argc > 2 ? atoi(argv[2]) : 100;
  /* Without this, a write to a peer that has gone would kill the test instead of returning an
     error. The peers inherit it, as an ignored signal stays ignored across exec. */
  signal(SIGPIPE, SIG_IGN);
  if (argc > 3 && strcmp(argv[3], "cancel") == 0) {
    CancelFromAnotherThread(rounds);
    return failures == 0 ? 0 : 1;
  }
  TimeZoneLeftAlone();
  ChecksBeforeTheLine();
  CallsDuringATransfer();
  ResultAfterDestroyWindow();
  CancelFromAnotherThread(rounds);
  TimeZoneLeftAlone();
  if (failures == 0) printf("all passed\n");
  return failures == 0 ? 0 : 1;
}
