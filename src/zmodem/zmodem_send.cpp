// Placeholder until the sender lands: the engine ignores notifications.
#include "zmodem/zmodem_send.h"

int TavZmdZS_OnNotify(KupDpmMsg*) { return 0; }
void TavZmdZS_Reset() {}
