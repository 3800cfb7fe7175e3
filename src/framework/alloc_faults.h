// Test hooks of the framework's memory: a countdown that makes allocations
// fail, and observers of the scratch blocks taken and freed.
#pragma once

#include <cstddef>

// The next n allocations of KupDpmAlloc (and all that build on it) and of
// TempBlockList::Take succeed, every later one fails; a negative n ends the
// failures.
void KupDpmFailAllocationsAfter(int n);

// Observers of the scratch blocks: a take reports the caller's address and
// the bytes taken from the C library (the size asked plus 6); a free reports
// the caller's address. Null removes an observer.
using KupDpmTakeHook = void (*)(const void* address, std::size_t bytes);
using KupDpmFreeHook = void (*)(const void* address);
void KupDpmSetTempBlockHooks(KupDpmTakeHook onTake, KupDpmFreeHook onFree);
