// Messages for the user on stderr while a transfer runs. When stderr is the
// data line's own terminal, text written during the transfer would land in
// the peer's data, so the messages wait until the line is free.
#pragma once

#include <string>

namespace cli {

void HoldNotices(bool hold);
bool NoticesHeld();
// With --quiet nothing is printed but the fatal errors, which do not come here.
void QuietNotices(bool quiet);
// Prints "tavzmd: TEXT" now, or keeps it for FlushNotices while held.
void Notice(const std::string& text);
void FlushNotices();
// A file's name as it may reach the terminal (control bytes and what is
// not UTF-8 escaped).
std::string Shown(const std::string& name);

}  // namespace cli
