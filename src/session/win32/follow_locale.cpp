// On Windows the library's texts are its compiled resources, in the one
// language they carry, and the system's C runtime has no message locale to
// follow: the thread's language is the caller's to set, not the library's.
#include "session/services.h"

void TavZmdFollowLocale(bool) {}
