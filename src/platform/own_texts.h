// The texts the stand-ins show a person themselves (the console's prompts,
// the progress display's batch place and time left, the existing-file
// question's extra choices), in the thread's user-interface language: one
// table, an English and a Japanese column, so that they read in the same
// language as the library's resource texts beside them.
#pragma once

namespace win {

enum class OwnText {
  Choice,            // "choice: "
  AnswerWithNumber,  // a typed answer that is none of the choices
  OkCancel,          // a message box with OK and Cancel
  Ok,                // a message box with OK alone
  FileToSend,        // the open dialog's prompt
  FileToSave,        // the save dialog's prompt
  FileDialogHint,    // after the offered name
  ReplaceIt,         // after a path that exists
  KeepBackup,        // the existing-file question's backup choice
  SkipFile,          // its skip choice
  BatchFile,         // before a file's place in its batch
  BatchOf,           // between that place and the batch's count
  PlainOf,           // between bytes done and the file's size on a plain line
  PlainBytes,        // after a file's size on a plain line's first line
  PlainFrom,         // before the position a plain line's file starts at
  TimeLeft,          // before the estimate of the time left
};

// The text in the thread's language: Japanese unless English was chosen
// (the library's own resource texts are Japanese).
const char* OwnTextOf(OwnText text);

}  // namespace win
