/* tavzmd/caller.h: what a Linux program needs to run the entry points of
 * tavzmd.h as a terminal program runs them: a line to open, a window of its
 * own, the message loop (or a step call for its own poll loop), and
 * callbacks for the questions the library would ask a person and for
 * progress. One transfer at a time, everything on the caller's thread.
 *
 *   TavZmdLine* line = TavZmdOpenLine("/dev/ttyUSB0", &options);
 *   TavZmdWindow window = TavZmdCreateWindow(line, NULL, NULL);
 *   if (TavZmdZMODEM_R(window, "incoming", TAVZMD_ON_EXISTS_SKIP, 0) == 1)
 *     TavZmdRun(window);
 *   TavZmdDestroyWindow(window);
 *   TavZmdCloseLine(line);
 *
 * TavZmdSendFiles and TavZmdReceiveFiles do all of that in one call.
 *
 * Threads. Every call is made on one thread, the one that runs the loop
 * (TavZmdRun or TavZmdStep), except:
 *   TavZmdCancel                  any thread, and signal handlers;
 *   TavZmdRestoreLines            signal handlers (async-signal-safe);
 *   TavZmdVersion, TavZmdCallerVersion  any thread.
 *
 * States. A transfer runs from an entry point (or TavZmdSendFiles,
 * TavZmdReceiveFiles) that started it until TavZmdRun returns or TavZmdStep
 * returns -1. While one runs:
 *   - TavZmdOpenLine, TavZmdOpenLineFds, TavZmdCreateWindow, TavZmdSendFiles
 *     and TavZmdReceiveFiles fail at once ("a transfer is running; ...") and
 *     leave it alone: the library has one thread, which runs the transfer,
 *     so a second line cannot wait for its turn inside the call;
 *   - TavZmdLinePeek, TavZmdLineTake and TavZmdLineWrite return 0;
 *   - TavZmdCloseLine of the transfer's line ends it as a lost line
 *     (TAVZMD_CARRIER_LOST) and the loop returns; TavZmdDestroyWindow ends
 *     it as TAVZMD_ABORTED. TavZmdGetResult then counts the bytes moved.
 * The callbacks (ask, progress, messages, idle) run on the loop's thread
 * inside TavZmdRun or TavZmdStep. From them a caller may call TavZmdCancel,
 * TavZmdCloseLine, TavZmdGetResult, TavZmdLastError,
 * TavZmdProgressBreak and (in the ask callback) TavZmdAskOnTerminal; never
 * TavZmdRun, TavZmdStep, TavZmdStepLine or an entry point.
 * The settings (TavZmdSetAsk, TavZmdSetProgress, TavZmdShowProgress,
 * TavZmdSetOptions) are made between transfers.
 *
 * Returned pointers. TavZmdVersion's text lives as long as the process;
 * TavZmdLastError's until the next call that fails; the data of
 * TavZmdLinePeek until the next call of the library; the strings of a
 * TavZmdQuestion or TavZmdProgress only during the callback. The library
 * copies the line options at open; a `trace` stream must stay open, and
 * `idleUser` valid, until the line is closed.
 *
 * Arguments. Every pointer is checked: a NULL where one is needed fails
 * the call with an error (NULL, 0 or TAVZMD_NONE), and no exception or
 * abort leaves the library. */
#ifndef TAVZMD_CALLER_H
#define TAVZMD_CALLER_H

#include <stdint.h>
#include <stdio.h>

#include "tavzmd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface; TavZmdCallerVersion gives the library's. */
#define TAVZMD_CALLER_VERSION 3
int TavZmdCallerVersion(void);
/* The library's version text, "1.115 (TAVZMD32, product 4.170)". */
const char* TavZmdVersion(void);
/* Why the last call of this header that failed did: one line, kept until
   the next call that fails. */
const char* TavZmdLastError(void);
/* The same failure as a code a program can test (TAVZMD_ERROR_NONE until a
   call has failed). Later versions may add codes; a program takes an
   unknown one as a failure its text explains. */
enum TavZmdErrorCode {
  TAVZMD_ERROR_NONE = 0,
  TAVZMD_ERROR_ARGUMENT = 1,   /* a NULL, empty or unknown argument (protocol, onExists) */
  TAVZMD_ERROR_BUSY = 2,       /* a transfer is running */
  TAVZMD_ERROR_LINE = 3,       /* the line could not be opened (or another process has it) */
  TAVZMD_ERROR_FILE = 4,       /* a file or directory named cannot be used as asked */
  TAVZMD_ERROR_SYSTEM = 5,     /* the system refused what the library needs; an internal error */
  TAVZMD_ERROR_NOT_STARTED = 6 /* the line opened, but the transfer did not start */
};
int TavZmdLastErrorCode(void);

/* `text` (a file's name) as it may be shown on a terminal: control bytes
   as ^X, C1 controls and bytes that are not UTF-8 as \xNN. Writes at most
   `outSize` bytes with the closing NUL to `out` (cut at a character);
   returns the length of the whole form. */
unsigned TavZmdShownText(const char* text, char* out, unsigned outSize);

/* The language of the texts the library shows (its captions, messages,
   prompts and progress lines): 0x0411 Japanese (its own texts, and under a
   Japanese locale with TAVZMD_OPT_LOCALE_TEXTS), 0x0409 English. A caller
   with texts of its own picks theirs by it, so that one language is shown. */
unsigned TavZmdTextLanguage(void);

/* ---- the line ---------------------------------------------------------- */

typedef struct TavZmdLine TavZmdLine;

/* The options start with their size, so that later versions can add fields
   at the end without breaking callers built before: `size` is
   sizeof(struct TavZmdLineOptions) as the caller was built
   (TAVZMD_LINE_OPTIONS_INIT sets it), and the library takes the fields of
   those bytes that it knows, the rest at their defaults. A size of 0 means
   this layout whole, for callers that zero the struct and set fields by
   name. */
struct TavZmdLineOptions {
  unsigned size;                     /* sizeof(struct TavZmdLineOptions), or 0 */
  unsigned baud;                     /* device: bits a second, 8N1; 0 = 115200 */
  int rtsCts;                        /* device: RTS/CTS flow control */
  int carrier;                       /* device: a lost DCD ends the transfer */
  unsigned tickMs;                   /* the port's tick; 0 = 10 ms */
  FILE* trace;                       /* a time-stamped hex dump of both directions, or NULL */
  unsigned idleTimeoutSec;           /* cancel a transfer after this long without a byte
                                        either way, as the user's cancel does; 0 = never */
  void (*onIdleTimeout)(void* user); /* called as that cancel is made, or NULL */
  void* idleUser;
};
/* The options at their defaults, with their size (every field given, so
   that no compiler warns of one left out; it grows with the struct). */
#define TAVZMD_LINE_OPTIONS_INIT \
  { sizeof(struct TavZmdLineOptions), 0, 0, 0, 0, 0, 0, 0, 0 }

/* Opens a line and makes it the one the entry points use. `lineName`:
 *   "-"              stdin and stdout, raw while open where they are terminals
 *   "tcp:HOST:PORT"  a connection to HOST
 *   "listen:HOST:PORT" waits for one connection on HOST:PORT
 *   anything else    a serial device or pty, raw, at options->baud, taken
 *                    for this process alone while open (the tty's exclusive
 *                    flag, flock, and a LCK..NAME file in /run/lock or
 *                    /var/lock where writable); one another process holds
 *                    is refused: "DEVICE is in use (by PID N)"
 * `options` may be NULL. NULL when the line cannot be opened (also for a
 * NULL or empty name, and while a transfer runs). */
TavZmdLine* TavZmdOpenLine(const char* lineName, const struct TavZmdLineOptions* options);
/* The same over descriptors the caller has (both may be one); with `own`
   they are closed with the line. Descriptors that are not open are
   refused ("descriptor N is not open"). */
TavZmdLine* TavZmdOpenLineFds(int readFd, int writeFd, int own,
                              const struct TavZmdLineOptions* options);
/* The descriptor the line reads, -1 for none (to see whether it is a terminal). */
int TavZmdLineFd(const TavZmdLine* line);
/* Milliseconds since the last byte moved on the line in either direction. */
long long TavZmdLineIdleMs(const TavZmdLine* line);
/* Milliseconds since the peer's last byte (our own sends do not count). */
long long TavZmdLineSilentMs(const TavZmdLine* line);
/* Lets what is still queued leave (at most 5 s), puts back the modes the
   line changed and closes it. During a transfer on the line (also from a
   callback) the transfer ends at once as a lost line, and the line's
   descriptors are closed once the loop has seen its end; the handle is
   gone either way. */
void TavZmdCloseLine(TavZmdLine* line);
/* Async-signal-safe: puts back the modes and descriptor flags of every open
   line and gives up the devices' locks (lock files removed), for a program
   that leaves from a signal handler. */
void TavZmdRestoreLines(void);

/* ---- the caller's window and the loop ---------------------------------- */

/* The window's messages from WM_USER (0x400) up reach `onMessage` (may be
   NULL): the dummy message of TvaZmdSetDumMes, the line's notifications
   (0x502 data, 0x504 carrier) and the final 0x502 with wParam 0 at the end
   of a transfer. */
typedef void (*TavZmdMessageFn)(void* user, unsigned msg, uintptr_t wParam, intptr_t lParam);
/* A hidden window, made the line's notification window: the hWndParent of
   the entry points. NULL on failure. */
TavZmdWindow TavZmdCreateWindow(TavZmdLine* line, TavZmdMessageFn onMessage, void* user);
void TavZmdDestroyWindow(TavZmdWindow window);

/* Runs the message loop while a transfer runs (a ZMODEM send handed over
   to XMODEM runs on to the XMODEM send's end); returns TavZmdGetResult's
   outcome. */
int TavZmdRun(TavZmdWindow window);
/* For a caller with its own poll loop: this descriptor becomes readable
   when the loop has input, output or a signal to handle. */
int TavZmdLoopFd(void);
/* Does the work that is due (waiting itself only for a deadline less than
   a millisecond away); returns the milliseconds to wait on TavZmdLoopFd
   before the next call (0: call again at once), or -1 when no transfer runs
   any more. Call it again after any other call of the library before
   waiting. */
int TavZmdStep(TavZmdWindow window);

/* ---- the line between transfers (a terminal's own use) ----------------- */

/* The line's bytes wait in its receive queue (16 KiB; reading stops while it
   is full) until they are taken here or by a transfer: the auto-start check
   of TavZmdZMODEM_R reads what follows a header's "**" ZDLE from there, so
   a terminal takes what comes before and leaves the rest. */
/* TavZmdStep that also runs while no transfer does, so that the line's
   bytes keep moving and its messages reach the window; never -1. */
int TavZmdStepLine(TavZmdWindow window);
/* The bytes waiting, in order, without taking them; `*data` stays valid
   until the next call of the library. Returns their count; 0 while a
   transfer runs, since they are the transfer's. */
unsigned TavZmdLinePeek(TavZmdLine* line, const unsigned char** data);
/* Takes up to `count` waiting bytes; returns how many (0 while a transfer runs). */
unsigned TavZmdLineTake(TavZmdLine* line, unsigned count);
/* Sends bytes: 1, or 0 while a transfer runs or once the line is lost. */
int TavZmdLineWrite(TavZmdLine* line, const void* data, unsigned count);
/* 1 once the line has hung up, ended or failed (what ends a transfer as
   carrier lost), else 0. */
int TavZmdLineLost(const TavZmdLine* line);

/* The user's cancel: the transfer running now ends the way the peer
   understands (on the loop's thread, soon after). Safe from any thread and
   from a signal handler; with no transfer running it does nothing. */
void TavZmdCancel(void);
/* SIGINT and SIGTERM cancel the transfer (one that comes before the
   transfer has started cancels it as it starts); a second signal calls
   `onSecond` in the handler (it must be async-signal-safe; NULL ignores it). */
void TavZmdCancelOnSignals(void (*onSecond)(int signo));

/* A terminal's auto-start: a ZMODEM receive started with the auto-start
   check whose first ZRINIT draws no header within `ms` milliseconds (0,
   the default: it waits as it always did) was started by text that looked
   like a header. It then ends at once without a word to the peer (no
   cancel sequence), and every byte the line sent meanwhile waits in the
   receive queue again, for TavZmdLinePeek. */
void TavZmdSetAnswerGrace(unsigned ms);
/* 1 when the last transfer ended so, else 0. */
int TavZmdGaveUpUnanswered(void);

/* ---- questions ---------------------------------------------------------- */

enum TavZmdQuestionKind {
  TAVZMD_ASK_FILE_TO_SEND = 1, /* the open dialog: the file to send */
  TAVZMD_ASK_FILE_TO_SAVE = 2, /* the save dialog: the file to write */
  TAVZMD_ASK_EXISTING = 3,     /* a received file's name exists here */
  TAVZMD_ASK_MESSAGE = 4       /* a message box (the time-out): caption, text */
};
/* Answers to TAVZMD_ASK_EXISTING. */
enum TavZmdExistsAnswer {
  TAVZMD_EXISTS_OVERWRITE = 1,
  TAVZMD_EXISTS_RESUME = 2,
  TAVZMD_EXISTS_RENAME = 3,
  TAVZMD_EXISTS_CANCEL = 4, /* the reception of this file */
  TAVZMD_EXISTS_BACKUP = 5, /* keep the old file under its backup name; the new one replaces it */
  TAVZMD_EXISTS_SKIP = 6    /* the same as CANCEL: this file only, for a caller whose cancel
                               stops the whole transfer */
};
struct TavZmdQuestion {
  int kind;            /* enum TavZmdQuestionKind */
  const char* file;    /* existing: the received name; dialogs: the name first shown */
  const char* dir;     /* dialogs: the directory they open in */
  const char* caption; /* message: caption; dialogs: title */
  const char* text;    /* message: text */
};
/* Returns for a dialog 1 with the file's path in `path` (or 0 to cancel),
   for TAVZMD_ASK_EXISTING a TavZmdExistsAnswer, for a message 1. */
typedef int (*TavZmdAskFn)(void* user, const struct TavZmdQuestion* question, char* path,
                           unsigned pathSize);
/* NULL: every question is answered 0 (cancelled). */
void TavZmdSetAsk(TavZmdAskFn ask, void* user);
/* Only inside the ask callback: asks its question on the controlling
   terminal (never the data line) while the transfer goes on, and returns
   what the callback should; 0 when there is no terminal to ask on or the
   transfer ended meanwhile. */
int TavZmdAskOnTerminal(const struct TavZmdQuestion* question, char* path, unsigned pathSize);

/* ---- progress ----------------------------------------------------------- */

enum TavZmdProgressEvent {
  TAVZMD_PROGRESS_OPEN = 1, /* the display opens (a receive: before a file is known) */
  TAVZMD_PROGRESS_UPDATE = 2,
  TAVZMD_PROGRESS_NEW_FILE = 3, /* the next file of a batch */
  TAVZMD_PROGRESS_CLOSE = 4
};
struct TavZmdProgress {
  int event;           /* enum TavZmdProgressEvent */
  const char* caption; /* "receiving" or "sending", in the library's language */
  const char* file;    /* empty until known */
  const char* protocol;
  long long done; /* bytes of this file */
  long long size; /* 0: not known */
  double rate;    /* bytes a second since this file began, 0 until known */
  /* A file of a batch: the files before it and in all (0: not known), the
     bytes of the batch done and in all (0: not known). */
  unsigned filesBefore;
  unsigned filesTotal;
  long long batchDone;
  long long batchSize;
};
typedef void (*TavZmdProgressFn)(void* user, const struct TavZmdProgress* progress);
void TavZmdSetProgress(TavZmdProgressFn progress, void* user);
/* The library's own display besides the callback: a bar redrawn in place
   (for a terminal), plain lines (for a log), or none (the default). */
enum TavZmdProgressStyle { TAVZMD_SHOW_NONE = 0, TAVZMD_SHOW_BAR = 1, TAVZMD_SHOW_LINES = 2 };
void TavZmdShowProgress(int style, FILE* out);
/* Before the caller writes a line of its own to the stream the bar is
   drawn on: the bar's line is cleared, so the text starts a line of its
   own; the bar comes back below it at its next update. */
void TavZmdProgressBreak(void);

/* ---- one call per direction --------------------------------------------- */

enum TavZmdProtocol {
  TAVZMD_PROTOCOL_ZMODEM = 1,
  TAVZMD_PROTOCOL_XMODEM = 2,     /* 128-byte blocks, checksum */
  TAVZMD_PROTOCOL_XMODEM_CRC = 3, /* 128-byte blocks, CRC-16 */
  TAVZMD_PROTOCOL_XMODEM_1K = 4,  /* 1024-byte blocks, CRC-16 */
  TAVZMD_PROTOCOL_YMODEM = 5,     /* batches of named files; a send streams when asked "G" */
  TAVZMD_PROTOCOL_YMODEM_G = 6    /* YMODEM streamed: a receive asks with "G" */
};
/* Opens `line`, runs one transfer and closes the line; returns the outcome
   (TavZmdGetResult has the rest), or TAVZMD_NONE when the line could not be
   opened or the transfer not started (TavZmdLastError says why). What the
   arguments show to be impossible is refused before the line is opened,
   each with its own error: an unknown protocol; for a send a NULL path, a
   missing or unreadable file, a directory; for a receive a missing
   directory, one that is a regular file, or an unknown `onExists`. `options`
   are TavZmdSetOptions' flags; the ask and progress settings apply.
   Send: `count` files, several in one ZMODEM or YMODEM batch; XMODEM
   takes one. A directory tree goes with TAVZMD_OPT_TREE_NAMES and each
   file's path marked where its announced part begins ("src/./proj/a/f"
   is announced as "proj/a/f"); a receive with TAVZMD_OPT_DIRS recreates
   the sender's subdirectories under `target`. */
int TavZmdSendFiles(const char* line, const struct TavZmdLineOptions* lineOptions, int protocol,
                    unsigned options, const char* const* paths, int count);
/* Receive: ZMODEM or YMODEM into the directory `target` ("" the current one), an
   existing name handled by `onExists` (enum TavZmdOnExists); XMODEM into
   the file `target`, which may exist only with TAVZMD_ON_EXISTS_OVERWRITE. */
int TavZmdReceiveFiles(const char* line, const struct TavZmdLineOptions* lineOptions, int protocol,
                       unsigned options, const char* target, int onExists);

#ifdef __cplusplus
}
#endif
#endif
