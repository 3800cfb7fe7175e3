/* Receives files by ZMODEM over TCP into a directory, step by step the way
 * a terminal program does it: open the line, make a window, call the entry
 * point, run the loop; progress comes through a callback.
 *
 *   receive_tcp tcp:HOST:PORT|listen:HOST:PORT DIR
 *
 * Build: cc receive_tcp.c $(pkg-config --cflags --libs tavzmd) */
#include <stdio.h>
#include <string.h>
#include <tavzmd/caller.h>

static void ShowProgress(void* user, const struct TavZmdProgress* p) {
  (void)user;
  if (p->file[0] == '\0') return; /* the display opened before a file was offered */
  if (p->event == TAVZMD_PROGRESS_UPDATE) {
    fprintf(stderr, "\r%s: %lld bytes, %.0f bytes/s", p->file, p->done, p->rate);
  } else if (p->event == TAVZMD_PROGRESS_CLOSE) {
    fprintf(stderr, "\r%s: %lld of %lld bytes\n", p->file, p->done, p->size);
  }
}

int main(int argc, char** argv) {
  struct TavZmdLineOptions options;
  TavZmdLine* line;
  TavZmdWindow window;
  int outcome = TAVZMD_NONE;

  if (argc < 3) {
    fprintf(stderr, "usage: %s tcp:HOST:PORT|listen:HOST:PORT DIR\n", argv[0]);
    return 2;
  }
  memset(&options, 0, sizeof options); /* every option at its default */
  options.idleTimeoutSec = 60;
  line = TavZmdOpenLine(argv[1], &options);
  if (!line) {
    fprintf(stderr, "receive_tcp: %s\n", TavZmdLastError());
    return 2;
  }
  TavZmdSetProgress(ShowProgress, NULL);
  TavZmdSetOptions(TAVZMD_OPT_CRC32 | TAVZMD_OPT_FILE_TIMES);
  window = TavZmdCreateWindow(line, NULL, NULL);
  /* 1: an existing file of the same name is replaced once the new one is complete. */
  if (window && TavZmdZMODEM_R(window, argv[2], TAVZMD_ON_EXISTS_OVERWRITE, 0) == 1)
    outcome = TavZmdRun(window);
  TavZmdDestroyWindow(window);
  TavZmdCloseLine(line);

  printf("%s\n", TavZmdOutcomeText(outcome));
  return outcome == TAVZMD_COMPLETED ? 0 : 1;
}
