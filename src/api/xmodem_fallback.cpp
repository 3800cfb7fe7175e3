// Placeholder until the hand-over lands.
#include "zmodem/zmodem_frame.h"

int TavZmdStartXmodemFallback(KupDpmMsg*, unsigned char) { return -1; }
