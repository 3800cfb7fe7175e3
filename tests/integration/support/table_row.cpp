/*
 * Judges where a row's transfer settled: an ended one by the result it left, a running one by its
 * live record and its result so far.
 */
#include "support/table_row.h"

#include "session/tavzmd_data.h"

namespace itest {

void ExpectSettled(const TransferFixture& fixture, int after, int outcome, bool checkPort) {
  if (after == kEnded) {
    EXPECT_EQ(TavZmdData.hWnd, nullptr) << "the transfer should have ended";
    if (outcome != kAnyOutcome) {
      EXPECT_EQ(TavZmdGetResult(nullptr), outcome);
    }
    if (checkPort) fixture.ExpectPortHandedBack();
    return;
  }
  // A failure here leaves only this function; the calling test runs on.
  ASSERT_NE(TavZmdData.hWnd, nullptr) << "the transfer ended";
  EXPECT_EQ(TavZmdData.nStateSwitch, after);
  if (outcome != kAnyOutcome) {
    EXPECT_EQ(TavZmdCurrentResult().outcome, outcome);
  }
}

}  // namespace itest
