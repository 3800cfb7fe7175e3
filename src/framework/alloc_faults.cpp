// The allocation countdown of the tests (alloc_faults.h).
#include "framework/alloc_faults.h"

#include "framework/framework_internal.h"

namespace {

int allocationsLeft = -1;  // negative: no failures

}  // namespace

void KupDpmFailAllocationsAfter(int n) { allocationsLeft = n; }

bool KupDpmAllocationAllowed() {
  if (allocationsLeft < 0) return true;
  if (allocationsLeft == 0) return false;
  --allocationsLeft;
  return true;
}
