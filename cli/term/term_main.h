// `tavzmd term`: the terminal with ZMODEM auto-start.
#pragma once

namespace cli::term {

// argv[1] is "term"; returns the exit status.
int Main(int argc, char** argv);

}  // namespace cli::term
