// The services every engine and the window share, below both: the module
// handle, the display texts, one control byte out, dropping what waits,
// the one running time-out, the file dialogs and positions in a file.
#pragma once

#include <cstdint>

#include "platform/win.h"
#include "session/tavzmd_data.h"

// The library's module handle, made at process attach.
win::HINSTANCE TavZmdModule();

// The progress display's caption and protocol texts for nPrtMode.
void TavZmdSetDispText();
int TavZmdSendCode(int nCode);
// Our XMODEM and YMODEM cancel: eight CAN. (No backspaces: one left over
// after a receiver emptied its input is read as a block's start, and the
// receiver empties its input again, losing a cancel sent after it.)
void TavZmdSendCanRun();
// Our ZMODEM cancel: the same CAN, then ten backspaces.
void TavZmdSendCancel();
// Gives what waits in the send queue a bounded chance to leave (a cancel).
void TavZmdWaitForSendQueue();
// Drops everything waiting in the port's receive queue.
void TavZmdDropInput();

// One time-out at a time, a timer of the transfer window: starting one
// stops the one before, and each fires once (the window hands the expiry to
// the engine that owns the id).
constexpr win::UINT kZrinitTimer = 1;
// The grace for an auto-started receive's first answer; runs beside the others.
constexpr win::UINT kAnswerGraceTimer = 2;
constexpr win::UINT kZdataTimer = 10;
constexpr win::UINT kXmodemRecvTimer = 20;
constexpr win::UINT kXmodemEotTimer = 21;
constexpr win::UINT kYmodemSendTimer = 22;
std::uintptr_t TavZmdSetTimeOut(int nSec, int nId);
void TavZmdKillTimeOut();
// Forgets the running time-out without touching a timer (a new transfer).
void TavZmdResetTimeOuts();
// Shows the time-out message (string 211, caption 212) and returns when answered.
void TavZmdShowTimeOutMessage();

// The open (save 0) or save dialog on szFilePath, with the library's
// filter and title; 1 when a file was chosen. Nothing is opened.
int TavZmdFileDialog(int save, win::HWND owner, const char* initialDirectory);
int TavZmdSelectSendFile(win::HWND hWndParent, const char* lpszDir);
// The save dialog for a file to receive; the chosen path becomes
// szWorkPath, and the file grows beside it (TavZmdOpenFreshPart) until it
// is complete. 1 when that file is open in hFile.
struct IncomingFile;
int TavZmdSelectRecvFile(win::HWND hWndParent, const char* lpszDir, IncomingFile* in);

// Largest file the protocols' 32-bit positions can carry: 4 GiB - 1.
constexpr std::int64_t kLargestFile = 0xFFFFFFFF;
// Moves in `file` as _llseek does, but through the 64-bit seek, since a
// transfer's files reach past the 2 GiB that _llseek can tell: the position
// reached, -1 when the file cannot go there.
std::int64_t TavZmdFileSeek(win::HFILE file, std::int64_t offset, int origin);

// A file's modification time in seconds since 1970, through the system's
// file times; false when it cannot be had or set.
bool TavZmdGetFileTime(win::HFILE file, std::int64_t* unixSeconds);
bool TavZmdSetFileTime(win::HFILE file, std::int64_t unixSeconds);
// The decimal and octal fields that follow a file's name in its offer, in
// the published layout: size, modification time, mode, serial number (0),
// and the files and bytes left in the batch, this one included. Fields the
// system cannot give end the list (they are positional). Writes at most
// `room` bytes with the NUL; returns the length, 0 when it did not fit.
int TavZmdOfferFields(win::HFILE file, std::int64_t size, unsigned filesLeft,
                      std::int64_t bytesLeft, char* out, int room);

// The resource language for a locale name ("ja_JP.UTF-8" is Japanese,
// anything else English), and the switch of the library's texts to the
// language of the current message locale (false: back to its own texts).
win::LANGID TavZmdLocaleLanguage(const char* localeName);
void TavZmdFollowLocale(bool follow);

// The file at `path` opened for reading as the next of a batch send, or 0
// when it cannot be sent (counted refused in the outcome record, with why:
// a name too long, not readable, 4 GiB or more).
win::HFILE TavZmdOpenBatchFile(const char* path);
// The bytes of a batch send's files, as far as they can be measured now.
std::int64_t TavZmdBatchBytes(const char* const* paths, int count);
// The place of the file about to be shown on the progress display among
// `filesTotal` files of `bytesTotal` bytes; the files and bytes before it
// come from the outcome record.
void TavZmdShowSendPlace(unsigned filesTotal, std::int64_t bytesTotal);
