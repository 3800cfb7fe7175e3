// tavzmd.exe: the command-line tool on Windows, the library's caller on a
// COM port, with the Linux tool's transfers: ZMODEM (batches, CRC-32,
// escape-all), YMODEM and YMODEM-g (batches), XMODEM in its three forms,
// the same option names and the same summary line.
//
// It makes a hidden window of its own, opens the port with that window as
// its notification window, starts one transfer and runs its message loop
// until the final data notification (0x502, wParam 0) comes with an
// outcome in the library's record. The library asks for the file of an
// XMODEM transfer or of a one-file ZMODEM send in the system's file
// dialog; the tool answers it with the path it was given.
#include <getopt.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/caller.h"
#include "cli/choices.h"
#include "cli/options.h"
#include "cli/summary.h"
#include "cli/win32/dialog_answer.h"
#include "host/port/win32/tavhpt32.h"
#include "tavzmd/tavzmd.h"

namespace {

constexpr int kExitCompleted = 0;
constexpr int kExitNotCompleted = 1;
constexpr int kExitUsage = 2;
constexpr UINT_PTR kDialogTimer = 1;
constexpr UINT kDialogLookMs = 100;

const char kUsage[] = R"(Usage: tavzmd send [options] -l COMn FILE...
       tavzmd receive [options] -l COMn [FILE]
       tavzmd --help

Moves files with XMODEM, YMODEM or ZMODEM over a COM port: several in one
ZMODEM or YMODEM send, one with XMODEM.

Options:
  -p, --protocol P     zmodem (default), xmodem, xmodem-crc, xmodem-1k,
                       ymodem, ymodem-g
  -l, --line COMn      the COM port
  -b, --baud N         its speed, default 115200 (8N1)
  -d, --dir DIR        ZMODEM or YMODEM receive: where files go (default:
                       current dir)
      --on-exists W    what to do with an existing file: ask (default: the
                       library's dialog), overwrite, resume, backup, skip
  -q, --quiet          nothing on stderr but an error that stops tavzmd
      --crc16          ZMODEM: 16-bit CRCs only (by default 32-bit CRCs are
                       offered and used where the peer can)
      --escape-all     ZMODEM: escape every control byte, both ways
      --skip-missing   send of several FILEs: send the ones that can be read
  -h, --help           this text

Exit status: 0 completed, 1 not completed, 2 bad usage or a port or file
that cannot be opened.
)";

enum : int { kOnExists = 256, kCrc16, kEscapeAll, kSkipMissing };
const option kLongOptions[] = {
    {"protocol", required_argument, nullptr, 'p'},
    {"line", required_argument, nullptr, 'l'},
    {"baud", required_argument, nullptr, 'b'},
    {"dir", required_argument, nullptr, 'd'},
    {"on-exists", required_argument, nullptr, kOnExists},
    {"quiet", no_argument, nullptr, 'q'},
    {"crc16", no_argument, nullptr, kCrc16},
    {"escape-all", no_argument, nullptr, kEscapeAll},
    {"skip-missing", no_argument, nullptr, kSkipMissing},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

std::string dialogPath;  // typed into the library's file dialog
bool ended = false;      // the final notification has come

int Usage(const std::string& problem) {
  std::fprintf(stderr, "tavzmd: %s\n", problem.c_str());
  return kExitUsage;
}

bool Apply(int code, const char* arg, cli::Options* o, std::string* error) {
  switch (code) {
    case 'p':
      return cli::Pick(cli::kProtocols, "protocol", arg, &o->protocol, error);
    case 'l':
      o->line = arg;
      return true;
    case 'b':
      return cli::Number("baud rate", arg, cli::kSlowestBaud, cli::kFastestBaud, &o->baud, error);
    case 'd':
      o->dir = arg;
      return true;
    case kOnExists:
      return cli::Pick(cli::kOnExistsChoices, "--on-exists choice", arg, &o->onExists, error);
    case 'q':
      o->quiet = true;
      return true;
    case kCrc16:
      o->crc32 = false;
      return true;
    case kEscapeAll:
      o->escapeAll = true;
      return true;
    case kSkipMissing:
      o->skipMissing = true;
      return true;
    default:
      *error = "bad option (see tavzmd --help)";
      return false;
  }
}

// The command line into *o; false with *error, or with an empty *error for --help.
bool Parse(int argc, char** argv, cli::Options* o, std::string* error) {
  if (argc < 2) return (*error = "missing command: send or receive (see tavzmd --help)", false);
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") return false;
  if (command != "send" && command != "receive") {
    *error = "unknown command '" + command + "': send or receive (see tavzmd --help)";
    return false;
  }
  o->direction = command == "send" ? cli::Direction::Send : cli::Direction::Receive;
  o->line.clear();
  optind = 2;
  opterr = 0;
  for (int code; (code = getopt_long(argc, argv, ":p:l:b:d:qh", kLongOptions, nullptr)) != -1;) {
    if (code == 'h') return false;
    if (code == '?' || code == ':') {
      const std::string name =
          optopt ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1]);
      *error =
          (code == ':' ? "missing value for " : "unknown option ") + name + " (see tavzmd --help)";
      return false;
    }
    if (!Apply(code, optarg, o, error)) return false;
  }
  const bool named = cli::IsBatch(o->protocol);
  const bool send = o->direction == cli::Direction::Send;
  if (argc - optind > 1 && !(named && send)) {
    *error = std::string("more than one FILE: '") + argv[optind + 1] + "'" +
             (send ? " (an XMODEM send takes exactly one)" : "");
    return false;
  }
  o->files.assign(argv + optind, argv + argc);
  if (!o->files.empty()) o->file = o->files.front();
  if (o->line.empty()) return (*error = "which COM port (-l COMn)?", false);
  if (send && o->file.empty()) return (*error = "send needs a FILE", false);
  if (!send && !named && o->file.empty()) {
    return (*error = "an XMODEM receive needs a FILE to write", false);
  }
  if (!send && named && !o->file.empty()) {
    *error = std::string("a ") + (o->protocol == cli::Protocol::Zmodem ? "ZMODEM" : "YMODEM") +
             " receive takes its file names from the sender; use --dir";
    return false;
  }
  return true;
}

// The full path of a file or directory, as the dialog and the record want it.
std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::string(full) : path;
}

bool Readable(const std::string& path) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

long long FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
}

// The files to send (full paths) or the receive directory (full, ending in
// a separator) or the XMODEM file; false with *error when they cannot be.
bool CheckFiles(const cli::Options& o, std::vector<std::string>* sendPaths, std::string* dir,
                std::string* file, std::string* error) {
  if (o.direction == cli::Direction::Send) {
    for (const std::string& f : o.files) {
      if (Readable(f)) {
        sendPaths->push_back(FullPath(f));
      } else if (o.skipMissing && o.files.size() > 1) {
        std::fprintf(stderr, "tavzmd: %s: cannot be read (not sent)\n", f.c_str());
      } else {
        return (*error = f + ": cannot be read", false);
      }
    }
    if (sendPaths->empty()) return (*error = "none of the files can be read", false);
    *file = sendPaths->front();
    return true;
  }
  if (!cli::IsBatch(o.protocol)) {
    *file = FullPath(o.file);
    return true;
  }
  *dir = FullPath(o.dir.empty() ? "." : o.dir);
  if (!IsDirectory(*dir)) return (*error = *dir + ": not a directory", false);
  if (!win::EndsWithPathSeparator(dir->c_str())) *dir += '\\';
  return true;
}

std::vector<const char*> PathTexts(const std::vector<std::string>& paths) {
  std::vector<const char*> texts;
  texts.reserve(paths.size());
  for (const std::string& p : paths) texts.push_back(p.c_str());
  return texts;
}

// The transfer's entry point, as the Linux tool chooses it.
int Start(const cli::Options& o, HWND hwnd, const std::string& dir,
          const std::vector<std::string>& sendPaths) {
  const bool send = o.direction == cli::Direction::Send;
  TavZmdSetOptions(unsigned{TAVZMD_OPT_FILE_TIMES} | (o.crc32 ? unsigned{TAVZMD_OPT_CRC32} : 0u) |
                   (o.escapeAll ? unsigned{TAVZMD_OPT_ESCAPE_ALL} : 0u));
  const std::vector<const char*> paths = PathTexts(sendPaths);
  const int count = static_cast<int>(paths.size());
  const int onExists = static_cast<int>(o.onExists);
  switch (o.protocol) {
    case cli::Protocol::Zmodem:
      if (!send) return TavZmdZMODEM_R(hwnd, dir.c_str(), onExists, 0);
      return count == 1 ? TavZmdZMODEM_S(hwnd, "") : TavZmdZMODEM_SBatch(hwnd, paths.data(), count);
    case cli::Protocol::XmodemSum:
      // The CRC sender serves a checksum receiver's NAK as well.
      return send ? TavZmdXS_CRC(hwnd, "", 0) : TavZmdXR_SUM(hwnd, "", 0);
    case cli::Protocol::XmodemCrc:
      return send ? TavZmdXS_CRC(hwnd, "", 0) : TavZmdXR_CRC(hwnd, "", 0);
    case cli::Protocol::Xmodem1k:
      return send ? TavZmdXS_1K(hwnd, "", 0) : TavZmdXR_1K(hwnd, "", 0);
    case cli::Protocol::Ymodem:
      return send ? TavZmdYS(hwnd, paths.data(), count) : TavZmdYR(hwnd, dir.c_str(), onExists);
    case cli::Protocol::YmodemG:
      return send ? TavZmdYS(hwnd, paths.data(), count) : TavZmdYR_G(hwnd, dir.c_str(), onExists);
  }
  return 0;
}

BOOL CALLBACK AnswerDialog(HWND dlg, LPARAM) {
  return AnswerFileDialog(dlg, dialogPath.c_str()) ? win::FALSE : win::TRUE;
}

LRESULT CALLBACK CallerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // A data notification with wParam 0 is also the port's own, of bytes on
  // an idle line, and one may still be queued from before the transfer;
  // the end is the one after which the record has an outcome. A ZMODEM
  // send handed over to XMODEM goes on as an XMODEM send.
  if (msg == tavhpt::MSG_DATA && wp == 0) {
    const int outcome = TavZmdGetResult(nullptr);
    if (outcome != TAVZMD_NONE && outcome != TAVZMD_HANDED_OVER && !ended) {
      ended = true;
      PostQuitMessage(0);
    }
    return 0;
  }
  if (msg == win::WM_TIMER && wp == kDialogTimer) {
    EnumThreadWindows(GetCurrentThreadId(), AnswerDialog, 0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
  cli::Options o;
  std::string error;
  if (!Parse(argc, argv, &o, &error)) {
    if (!error.empty()) return Usage(error);
    std::fputs(kUsage, stdout);
    return kExitCompleted;
  }
  std::vector<std::string> sendPaths;
  std::string dir, file;
  if (!CheckFiles(o, &sendPaths, &dir, &file, &error)) return Usage(error);
  dialogPath = file;

  WNDCLASSA wc{};
  wc.lpfnWndProc = CallerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TavZmdCaller";
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "tavzmd", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, wc.hInstance, nullptr);
  if (!hwnd) return Usage("cannot create a window (error " + std::to_string(GetLastError()) + ")");
  if (!TavHptOpen(o.line.c_str(), o.baud, hwnd)) {
    return Usage("cannot open " + o.line + " (error " + std::to_string(GetLastError()) + ")");
  }
  SetTimer(hwnd, kDialogTimer, kDialogLookMs, nullptr);
  cli::TransferReport report;
  const auto begin = std::chrono::steady_clock::now();
  report.started = Start(o, hwnd, dir, sendPaths) == 1;
  if (report.started) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  TavHptClose();
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!report.started) {
    std::fprintf(stderr, "tavzmd: the transfer could not be started\n");
    return kExitNotCompleted;
  }
  TavZmdGetResult(&report.result);
  if (!o.quiet) {
    cli::SummaryContext context;
    // A batch has no one file whose size the bytes could be set against.
    const bool batch = sendPaths.size() > 1 || report.result.filesDone > 1;
    const bool named = o.direction == cli::Direction::Receive && cli::IsBatch(o.protocol);
    const std::string path = named && report.result.lastFile[0] ? dir + report.result.lastFile
                             : named                            ? std::string()
                                                                : file;
    context.fileSize = batch ? -1 : FileSize(path);
    std::fprintf(stderr, "%s\n", cli::SummaryLine(report, context).c_str());
  }
  // A file the receiver skipped (it has it already) is no failure of the send.
  const int outcome = report.result.outcome;
  return outcome == TAVZMD_COMPLETED || outcome == TAVZMD_SKIPPED ? kExitCompleted
                                                                  : kExitNotCompleted;
}
