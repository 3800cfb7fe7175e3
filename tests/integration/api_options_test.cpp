// TavZmdSetOptions: the previous flags come back, and a running transfer
// keeps the options it started with.
#include <gtest/gtest.h>

#include "zmodem_receive_wire.h"

namespace itest {
namespace {

class ApiOptions : public ZReceiveTest {
 protected:
  void TearDown() override {
    if (TavZmdData.hWnd) win::DestroyWindow(TavZmdData.hWnd);
    TavZmdSetOptions(0);
    ZReceiveTest::TearDown();
  }
};

TEST_F(ApiOptions, ReturnsThePreviousFlags) {
  EXPECT_EQ(TavZmdSetOptions(TAVZMD_OPT_CRC32), 0);
  EXPECT_EQ(TavZmdSetOptions(TAVZMD_OPT_CRC32 | TAVZMD_OPT_ESCAPE_ALL), TAVZMD_OPT_CRC32);
  EXPECT_EQ(TavZmdSetOptions(0), TAVZMD_OPT_CRC32 | TAVZMD_OPT_ESCAPE_ALL);
  EXPECT_EQ(TavZmdOptions(), 0u);
}

TEST_F(ApiOptions, ARunningTransferKeepsItsOptions) {
  TavZmdSetOptions(TAVZMD_OPT_CRC32);
  ASSERT_EQ(TavZmdZMODEM_R(caller_, dir_.c_str(), 0, 0), 1);
  EXPECT_EQ(TavZmdSetOptions(0), -1);
  EXPECT_EQ(TavZmdOptions(), static_cast<unsigned>(TAVZMD_OPT_CRC32));
}

}  // namespace
}  // namespace itest
