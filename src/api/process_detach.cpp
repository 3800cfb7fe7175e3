// Process detach: nothing to undo (the module handle is made in the
// session layer, at load).
#include "api/entry_points.h"

extern "C" int WEP(int) { return 1; }
