// How wide text is on a terminal: columns of UTF-8 text (a Japanese
// character takes two), and the bar's line fitted to a width.
#pragma once

#include <string>

namespace host {

// `text` as it may reach a terminal: control bytes as ^X (ESC as ^[, DEL
// as ^?), C1 controls and bytes that are not UTF-8 as \xNN; a name with an
// escape sequence or a newline in it can then neither drive the terminal
// nor break the line.
std::string ShownText(const std::string& text);
// The terminal columns `text` (UTF-8) takes.
int TextColumns(const std::string& text);
// At most `width` columns of `text`, from its start.
std::string CutToColumns(const std::string& text, int width);
// `head` + `file` + `tail` in at most `width` columns, the file's name
// shortened from its start where needed ("..." and its end, at least
// `fileColumns` columns of it all told); "" when that does not fit.
std::string FitLine(const std::string& head, const std::string& file, const std::string& tail,
                    int width, int fileColumns);

}  // namespace host
