// The tool's own texts, in the language of the library's texts beside them
// (English, or Japanese under a Japanese locale; TavZmdTextLanguage says
// which): one table, an English and a Japanese column. Numbers, names,
// units, protocol and option names stay as they are in both.
#pragma once

namespace cli {

enum class Text {
  // Why a file was not taken.
  WhyAlreadyComplete,
  WhyLocalLonger,
  WhyNameRefused,
  WhyNotWritable,
  WhyNoRoom,
  WhyTooLarge,
  WhyStreamDamaged,
  WhyEndedShort,
  WhyChanged,
  WhyPathUnsafe,
  WhyPathLink,
  WhyBadSize,
  // The summary's outcome.
  IdleTimedOut,  // + seconds + Seconds
  Cancelled,
  CarrierLost,
  LineClosed,
  PeerTimedOut,  // + seconds + Seconds
  PeerAnswersUnusable,
  Failed,  // + why
  TooManyErrors,
  SkippedByReceiver,
  FileError,
  // The summary's counts.
  File,
  Files,
  Bytes,      // after a count of bytes
  Took,       // before the seconds the transfer took
  Seconds,    // after a count of seconds
  FileBytes,  // + the file's size + Bytes
  Retry,
  Retries,
  Skipped,            // after a count
  Refused,            // after a count
  NotSentCount,       // after a count
  KeptUnfinished,     // + the partial file's name
  BytesSent,          // after Bytes, for a cut ZMODEM send
  BytesAcknowledged,  // after Bytes, for a cut XMODEM or YMODEM send
  // One line for each file not here.
  NotReceived,  // between the name and why
  NotReceivedNotAsked,
  // Notices.
  NoTerminalToName,
  CancellingTransfer,
  ExistsSkipped,   // after a name
  IdleCancelling,  // + seconds + IdleCancellingEnd
  IdleCancellingEnd,
  WaitingForReceiver,
  WaitingForSender,
  NotSent,  // after why a file is not sent
  NotStarted,
  Interrupted,
  // The checks of a command's files.
  NotRegularFile,
  FileTooLarge,
  IsDirectory,
  ExistsUseOverwrite,
  PathTooLong,
  // tavzmd term.
  TermKeySend,
  TermKeyReceive,
  TermKeyAutoStart,
  TermKeyHelp,
  TermKeyQuit,
  TermSend,
  TermReceive,
  TermProtocols,
  TermProtocolOneOf,
  TermFilesToSend,
  TermFileToWrite,
  TermAutoStartOn,
  TermAutoStartOff,
  TermKeysAfter,
  TermKeysAfterEnd,
  TermSends,
  TermSendsEnd,
  TermNoSuchKey,
  TermNoSuchKeyEnd,
  TermOtherEndWaits,
  TermNothingSent,
  TermReceiveAsk,
  TermNotReceived,
  TermLineIsThisTerminal,
  TermListening,
  TermOn,
  TermOnEnd,
  TermKeysHint,
  TermOneFile,
  TermPty,
  TermCommandNotStarted,
};

// The text in the language of the library's texts.
const char* T(Text text);
// A transfer's outcome in a word or two: the library's own outcome text,
// or its Japanese counterpart.
const char* OutcomeText(int outcome);

}  // namespace cli
