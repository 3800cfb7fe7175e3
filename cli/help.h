// The --help texts of tavzmd and of each of its commands, all in one
// place: short, each with its command's own options; man tavzmd has the
// whole story.
#pragma once

namespace cli {

const char* GeneralHelpText();
const char* SendHelpText();
const char* ReceiveHelpText();
const char* TermHelpText();

}  // namespace cli
