// Placeholder until the receiver lands: the engine ignores notifications.
#include "zmodem/zmodem_receive.h"

int TavZmdZR_OnNotify(KupDpmMsg*) { return 0; }
void TavZmdZR_Reset() {}
