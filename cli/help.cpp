/*
 * Holds the command line's usage texts as raw string literals, one for the program as a whole and
 * one for each of its commands. Nothing is computed: each function returns a pointer to static
 * storage, which stays valid for the life of the program and must not be freed or written to.
 * Option values and bounds that choices.h keeps in tables are typed out again here by hand, so a
 * change there shows in the help only once the matching texts are edited too.
 */
#include "help.h"

namespace cli {

// Leaves the options to the three texts below, so a new option needs no edit here, while a new
// command belongs in both the usage lines and the command list.
const char* GeneralHelpText() {
  // The text begins right after the opening parenthesis because a line break there would print as
  // an empty first line. That first line therefore sits further right in the source than on the
  // screen; judge columns by the lines under it. Line breaks and spaces print as typed, and a
  // closing parenthesis directly followed by a double quote would end the literal.
  return R"(Usage: tavzmd send [options] FILE...
       tavzmd receive [options] [FILE]
       tavzmd term [options] -l LINE | -- COMMAND [ARGS...]
       tavzmd --help | --version

Moves files with XMODEM, YMODEM or ZMODEM over a serial port, a pty, TCP,
or stdin/stdout.

Commands:
  send      send FILEs: several in one ZMODEM or YMODEM batch, one with
            XMODEM
  receive   receive what the sender offers into --dir (ZMODEM, YMODEM),
            or into FILE (XMODEM)
  term      a terminal on a line or a command that runs the transfers the
            other end's sz or rz starts

tavzmd COMMAND --help lists that command's options; man tavzmd tells the
whole story.

Exit status: 0 completed, 1 not completed, 2 bad usage or a line or file
that cannot be opened.

Examples:
  tavzmd send -l /dev/ttyUSB0 --baud 57600 firmware.bin
  tavzmd receive -p xmodem-1k -l /dev/ttyS0 capture.bin
  tavzmd receive -l listen:127.0.0.1:2300 -d incoming
  tavzmd send -p ymodem -l /dev/ttyACM0 u-boot.img
  tavzmd term -l /dev/ttyUSB0 --baud 250000
)";
}

// The options for the line, protocol, progress and tracing are repeated in ReceiveHelpText, so an
// edit to a shared one has to be made in both; --skip-missing and --recursive appear in this text
// alone.
const char* SendHelpText() {
  // With --skip-missing and three FILEs of which one cannot be read, CheckFiles lets the other two
  // go; when none is left it still refuses the run. The xmodem choice is sent through the CRC
  // sender as well, since that one answers both a checksum and a CRC receiver.
  return R"(Usage: tavzmd send [options] FILE...

Sends FILE, or several FILEs in one ZMODEM or YMODEM batch.

Options:
  -p, --protocol P     zmodem (default), ymodem, ymodem-g, xmodem (checksum),
                       xmodem-crc, xmodem-1k
  -l, --line LINE      - (stdin/stdout, the default), a device path,
                       tcp:HOST:PORT or listen:HOST:PORT
      --baud N         serial speed, 50 to 4000000, default 115200 (8N1)
      --flow F         none (default) or rtscts
      --carrier        end the transfer when the carrier (DCD) drops
      --skip-missing   send the FILEs that can be read, name the others
  -r, --recursive      ZMODEM, YMODEM: a FILE that is a directory sends the
                       files below it as DIR/sub/file (links not followed,
                       empty directories cannot be carried)
  -q, --quiet          nothing on stderr but an error that stops tavzmd
      --progress S     auto (default), bar, plain or none
      --idle-timeout S cancel after S seconds of silence (default 60,
                       0 = never)
      --trace FILE     write a hex dump of both directions to FILE
      --tick-ms N      the port's tick in milliseconds (default 10)
      --crc16          ZMODEM: 16-bit CRCs only
      --escape-all     ZMODEM: escape every control byte, both ways
  -h, --help           this text

Ctrl-C cancels; on the terminal's own line (-l -) Ctrl-X six times does.
Exit status: 0 sent (or skipped by the receiver), 1 not completed, 2 bad
usage or a file or line that cannot be opened. More in man tavzmd.
)";
}

// What receiving adds to the shared options is where files go and what happens to those already
// there: --dir, --dirs and --on-exists.
const char* ReceiveHelpText() {
  // The --on-exists names must match kOnExistsChoices, which is what Pick compares against. For
  // XMODEM the matter is settled before the line is opened: CheckReceiveFile refuses an existing
  // FILE under every value but overwrite, the default ask included. Without --dir, CheckFiles
  // takes "." and makes it absolute.
  return R"(Usage: tavzmd receive [options] [FILE]

Receives the files the sender names into --dir (ZMODEM, YMODEM), or into
FILE (XMODEM).

Options:
  -p, --protocol P     zmodem (default), ymodem, ymodem-g, xmodem (checksum),
                       xmodem-crc, xmodem-1k
  -l, --line LINE      - (stdin/stdout, the default), a device path,
                       tcp:HOST:PORT or listen:HOST:PORT
      --baud N         serial speed, 50 to 4000000, default 115200 (8N1)
      --flow F         none (default) or rtscts
      --carrier        end the transfer when the carrier (DCD) drops
  -d, --dir DIR        where named files go (default: current dir)
      --dirs           ZMODEM, YMODEM: recreate the sender's subdirectories
                       under DIR (else only a name's last part is kept); a
                       path that could leave DIR or meets a link is refused
      --on-exists W    a file that exists: ask (default), overwrite,
                       resume, backup, skip. A file grows as NAME.part
                       and takes its name only when complete; resume
                       continues NAME.part (or a shorter NAME) once the
                       sender confirms those bytes. XMODEM replaces FILE
                       only with overwrite
  -q, --quiet          nothing on stderr but an error that stops tavzmd
      --progress S     auto (default), bar, plain or none
      --idle-timeout S cancel after S seconds of silence (default 60,
                       0 = never)
      --trace FILE     write a hex dump of both directions to FILE
      --tick-ms N      the port's tick in milliseconds (default 10)
      --crc16          ZMODEM: 16-bit CRCs only
      --escape-all     ZMODEM: ask the sender to escape every control byte
  -h, --help           this text

Ctrl-C cancels; on the terminal's own line (-l -) Ctrl-X six times does.
Exit status: 0 received, 1 not completed, 2 bad usage or a file or line
that cannot be opened. More in man tavzmd.
)";
}

// Here --dirs covers both directions, the work that --dirs does for receive and --recursive does
// for send, because one session can run transfers either way.
const char* TermHelpText() {
  // COMMAND's own exit status is passed on, so unlike in the other texts a 1 need not mean an
  // incomplete transfer. The baud bounds repeat kSlowestBaud and kFastestBaud, as they do in the
  // send and receive texts.
  return R"(Usage: tavzmd term [options] -l LINE
       tavzmd term [options] -- COMMAND [ARGS...]

A terminal on LINE (a serial device or pty, tcp:HOST:PORT) or on COMMAND
run on a pty of its own (ssh host, bash): what you type goes to the line,
what the line sends is shown, unchanged. When the other end starts a
ZMODEM transfer it runs here: "sz FILE" there sends FILE into --dir, "rz"
there asks here for the files to send. Ends when COMMAND does (with its
exit status), when the line hangs up, or with the escape key and q.

Options:
  -l, --line LINE      a device path or tcp:HOST:PORT
      --baud N         serial speed, 50 to 4000000, default 115200 (8N1)
      --flow F         none (default) or rtscts
  -d, --dir DIR        where received files go (default: current dir)
      --on-exists W    an existing file of a received name: ask (default),
                       overwrite, resume, backup, skip
      --auto-start A   the other end's sz: yes (receive at once, the
                       default), ask, or no (its bytes are shown); the
                       other end's rz always asks for the files to send
      --escape KEY     the escape key, a letter: b for Ctrl-B (default a)
      --log FILE       keep what the session showed in FILE (not the
                       transfers' bytes)
      --crc16          ZMODEM: 16-bit CRCs only
      --escape-all     ZMODEM: escape every control byte, both ways
      --dirs           receives recreate the sender's subdirectories under
                       DIR (as receive --dirs); a directory named for a
                       ZMODEM or YMODEM send goes as its tree
  -h, --help           this text

Keys: the escape key (Ctrl-A) then
  s  send files (ZMODEM, YMODEM or an XMODEM form)
  r  receive (ZMODEM, YMODEM or an XMODEM form)
  a  auto-start on or off
  h  this list of keys
  q  quit
  the escape key again sends it once.
During a transfer Ctrl-C cancels it (the other end is told); the session
goes on.

Exit status: COMMAND's, else 0; 2 for bad usage or a line that cannot be
opened.
)";
}

}  // namespace cli
