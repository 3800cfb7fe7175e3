// The caller's answer to the library's file dialog on Windows: the path
// given on the command line, typed into the system's dialog as a person
// would type it.
#pragma once

#include <windows.h>

// When `dlg` is a visible file dialog, types `path` into its name box,
// presses OK and returns true.
bool AnswerFileDialog(HWND dlg, const char* path);
