/* Sends one file by ZMODEM over a serial device, in one call: the library
 * opens the device, runs the transfer and closes it again.
 *
 *   send_serial DEVICE FILE [BAUD]
 *
 * Build: cc send_serial.c $(pkg-config --cflags --libs tavzmd) */
#include <stdio.h>
#include <stdlib.h>
#include <tavzmd/caller.h>

int main(int argc, char** argv) {
  struct TavZmdLineOptions line = TAVZMD_LINE_OPTIONS_INIT; /* every option at its default */
  const char* files[1];
  struct TavZmdResult result;
  int outcome;

  if (argc < 3) {
    fprintf(stderr, "usage: %s DEVICE FILE [BAUD]\n", argv[0]);
    return 2;
  }
  line.baud = argc > 3 ? (unsigned)strtoul(argv[3], NULL, 10) : 115200;
  line.idleTimeoutSec = 60; /* a receiver that falls silent ends the send */
  files[0] = argv[2];

  outcome = TavZmdSendFiles(argv[1], &line, TAVZMD_PROTOCOL_ZMODEM,
                            TAVZMD_OPT_CRC32 | TAVZMD_OPT_FILE_TIMES, files, 1);
  if (outcome == TAVZMD_NONE) {
    fprintf(stderr, "send_serial: %s\n", TavZmdLastError());
    return 2;
  }
  TavZmdGetResult(&result);
  printf("%s: %s, %lld bytes\n", argv[2], TavZmdOutcomeText(outcome), result.bytes);
  return outcome == TAVZMD_COMPLETED ? 0 : 1;
}
