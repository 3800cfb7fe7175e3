/* tavzmd: XMODEM/ZMODEM file transfers driven by window messages.
 * A caller starts one transfer with an entry point; the transfer runs on the
 * caller's message loop and ends when its hidden window is destroyed and the
 * port's previous window receives the final data notification (0x502, 0). */
#ifndef TAVZMD_TAVZMD_H
#define TAVZMD_TAVZMD_H

#include <stdint.h>

#ifdef __cplusplus
struct HWND__;
extern "C" {
#else
struct HWND__;
#endif

typedef struct HWND__* TavZmdWindow;

/* What a receive does with a file whose name exists here: the nZOption of
   TavZmdZMODEM_R, TavZmdYR and TavZmdYR_G (and the onExists of caller.h's
   TavZmdReceiveFiles). */
enum TavZmdOnExists {
  TAVZMD_ON_EXISTS_ASK = 0, /* the existing-file question */
  TAVZMD_ON_EXISTS_OVERWRITE = 1,
  TAVZMD_ON_EXISTS_RESUME = 2,
  TAVZMD_ON_EXISTS_BACKUP = 3, /* the old file kept under its backup name */
  TAVZMD_ON_EXISTS_SKIP = 4
};

/* Entry points: 1 = transfer started, 0 = not. */
int TavZmdZMODEM_R(TavZmdWindow hWndParent, const char* lpszDir, int nZOption, int fAutoChk);
int TavZmdZMODEM_S(TavZmdWindow hWndParent, const char* lpszDir);
int TavZmdXR_SUM(TavZmdWindow hWndParent, const char* lpszDir, int nXOption);
int TavZmdXR_CRC(TavZmdWindow hWndParent, const char* lpszDir, int nXOption);
int TavZmdXR_1K(TavZmdWindow hWndParent, const char* lpszDir, int nXOption);
int TavZmdXS_SUM(TavZmdWindow hWndParent, const char* lpszDir, int ignored);
int TavZmdXS_CRC(TavZmdWindow hWndParent, const char* lpszDir, int ignored);
int TavZmdXS_1K(TavZmdWindow hWndParent, const char* lpszDir, int ignored);
unsigned TvaZmdSetDumMes(unsigned nMsg);
int WEP(int ignored);
/* Ours: a ZMODEM batch send of `count` files in one session. Each is
   offered once the receiver has ended the one before (taken or skipped),
   then one ZFIN; files after the first that cannot be opened are counted
   refused (TAVZMD_REASON_NOT_READABLE) and passed over. */
int TavZmdZMODEM_SBatch(TavZmdWindow hWndParent, const char* const* paths, int count);
/* Ours: YMODEM (mode 20) and YMODEM-g (mode 23). A receive asks with "C"
   (TavZmdYR) or "G" (TavZmdYR_G) and takes every file the sender announces
   into lpszDir, an existing one as nZOption says (as TavZmdZMODEM_R; a
   resume receives the file whole and replaces the shorter one). A send
   sends the `count` files in one batch, streaming when the receiver asks
   with "G"; files after the first that cannot be opened are counted
   refused and passed over. */
int TavZmdYR(TavZmdWindow hWndParent, const char* lpszDir, int nZOption);
int TavZmdYR_G(TavZmdWindow hWndParent, const char* lpszDir, int nZOption);
int TavZmdYS(TavZmdWindow hWndParent, const char* const* paths, int count);

#ifndef _WIN32
/* The window framework's procedures, exported for the windows and dialogs
   the library makes; a caller has no use for them. (The Windows DLL
   exports them in the system's calling convention, by ordinal.) */
intptr_t KupDpmWindowProc(TavZmdWindow hWnd, unsigned msg, uintptr_t wParam, intptr_t lParam);
intptr_t KupDpmDialogWindowProc(TavZmdWindow hWnd, unsigned msg, uintptr_t wParam, intptr_t lParam);
intptr_t KupDpmDialogProc(TavZmdWindow hWnd, unsigned msg, uintptr_t wParam, intptr_t lParam);
#endif

/* How the last transfer ended. */
enum TavZmdOutcome {
  TAVZMD_NONE = 0, /* no transfer has ended yet */
  TAVZMD_COMPLETED = 1,
  TAVZMD_CANCELLED = 2, /* cancelled here (the user, or the caller's idle time-out) */
  TAVZMD_PEER_CANCELLED = 3,
  TAVZMD_TIMED_OUT = 4,
  TAVZMD_CARRIER_LOST = 5,
  TAVZMD_FILE_ERROR = 6,  /* a file could not be read or written */
  TAVZMD_REFUSED = 7,     /* the peer or the local side refused the file */
  TAVZMD_HANDED_OVER = 8, /* a ZMODEM send fell back to XMODEM */
  TAVZMD_FAILED = 9,      /* the protocol gave up (too many retries) */
  TAVZMD_SKIPPED = 10,    /* the peer skipped the offered file */
  TAVZMD_ABORTED = 11     /* the transfer window was destroyed by its parent */
};

/* Why the last file was not taken (or not offered), when the library can say. */
enum TavZmdReason {
  TAVZMD_REASON_NONE = 0,
  TAVZMD_REASON_ALREADY_COMPLETE = 1, /* resume: the local file is as long as the offer */
  TAVZMD_REASON_LOCAL_LONGER = 2,     /* resume: the local file is longer than the offer */
  TAVZMD_REASON_NAME_REFUSED = 3,     /* the offered name is not a safe plain name */
  TAVZMD_REASON_NOT_WRITABLE = 4,     /* the destination cannot be written (or is a link) */
  TAVZMD_REASON_NO_ROOM = 5,          /* the offered size does not fit the free space */
  TAVZMD_REASON_TOO_LARGE = 6,        /* 4 GiB or more: past the protocols' 32-bit positions */
  TAVZMD_REASON_NOT_READABLE = 7,     /* a file of a batch send cannot be opened for reading */
  TAVZMD_REASON_STREAM_DAMAGED = 8, /* YMODEM-g: a damaged block, which the stream cannot repeat */
  TAVZMD_REASON_ENDED_SHORT = 9,    /* received: the file ended before its announced size */
  TAVZMD_REASON_CHANGED = 10,       /* sent: the file changed while it was being sent */
  TAVZMD_REASON_PATH_UNSAFE = 11,   /* TAVZMD_OPT_DIRS: the path is absolute, a drive or backslash
                                       form, or has an empty, "." or ".." component */
  TAVZMD_REASON_PATH_LINK = 12,     /* TAVZMD_OPT_DIRS: a component of the path is a symbolic
                                       link in the receive directory */
  TAVZMD_REASON_BAD_SIZE = 13       /* the offered size is negative */
};

struct TavZmdResult {
  int outcome;        /* enum TavZmdOutcome */
  int mode;           /* protocol mode of the transfer */
  unsigned filesDone; /* files received or sent completely */
  unsigned filesSkipped;
  unsigned filesRefused;
  long long bytes;    /* data bytes moved (XMODEM: whole blocks) */
  unsigned blocks;    /* XMODEM blocks acknowledged or accepted */
  unsigned retries;   /* NAKs, ZRPOS re-sends, time-out re-sends */
  char lastFile[256]; /* name of the last file, as shown */
  int error;          /* the system's reason (errno) for a file error, 0 when none known */
  int reason;         /* enum TavZmdReason for the last file not taken */
  char partFile[512]; /* where the last file left unfinished stands (its partial file), or "" */
};

/* Capabilities beyond the library's own wire format, for the transfers
 * started after the call (flags 0, the default, is the format as it always
 * was). TavZmdSetOptions returns the previous flags, or -1 and changes
 * nothing while a transfer runs. */
enum TavZmdOption {
  TAVZMD_OPT_CRC32 = 1,        /* ZMODEM: offer and use 32-bit CRCs where the peer can */
  TAVZMD_OPT_ESCAPE_ALL = 2,   /* ZMODEM: escape every control byte, both ways */
  TAVZMD_OPT_FILE_TIMES = 4,   /* ZMODEM: the offer carries the file's modification time,
                                  and a received file gets the time it is offered with */
  TAVZMD_OPT_LOCALE_TEXTS = 8, /* the captions, messages and dialog texts in the language of
                                 the current LC_MESSAGES locale: the library's Japanese ones
                                 where it is Japanese, English ones elsewhere */
  TAVZMD_OPT_DIRS = 16,        /* ZMODEM and YMODEM receive: a name with directories ("a/b/f")
                                  is received into those subdirectories of the receive
                                  directory, made where missing; a path that could leave it
                                  is refused (TAVZMD_REASON_PATH_UNSAFE, _PATH_LINK), and no
                                  link is followed below it. Without it only the last
                                  component of a name is kept */
  TAVZMD_OPT_TREE_NAMES = 32   /* ZMODEM and YMODEM batch send: a path with a "/./" (Windows
                                  also "\.\") is announced as what follows its last one, with
                                  '/' between the components ("src/./proj/a/f" as "proj/a/f"),
                                  as long as that has no ".." component; any other path as its
                                  last component */
};
int TavZmdSetOptions(unsigned flags);

/* Copies the record of the last ended transfer; returns its outcome. */
int TavZmdGetResult(struct TavZmdResult* out);
/* Ours: the offered files of the last ended receive that are not here
   intact, in the order they came (the first 256): refused, or ended short
   of their offered size. Copies the index-th one's name as offered
   (control bytes as '?') into `name` (`size` bytes, cut to fit) and
   returns its enum TavZmdReason; -1 past the last. A file skipped by the
   caller's choice, or found complete here, is not one of them. */
int TavZmdGetUntaken(unsigned index, char* name, unsigned size);
const char* TavZmdOutcomeText(int outcome);

#ifdef __cplusplus
}
#endif
#endif
