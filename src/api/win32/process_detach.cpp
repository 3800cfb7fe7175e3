// Process detach on Windows: the unload entry in the system's calling
// convention, exported as _WEP@4; like WEP it has nothing to undo.
#include "platform/win.h"

extern "C" int WINAPI TavZmdUnload(int) { return 1; }
