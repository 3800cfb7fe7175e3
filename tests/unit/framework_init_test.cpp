// Start-up of the framework: everything is refused before it, and after it
// the process's time zone is still the one it had set (only the Windows DLL
// sets Japan time).
// This file is its own process, so the start-up here is the first one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "framework/kupdpm.h"
#include "resources/resources.h"

namespace {

const KupDpmMsgEntry kMap[] = {{0, 0, nullptr, 0}};

TEST(FrameworkInitTest, RefusesBeforeStartUpAndLeavesTheTimeZoneAlone) {
  setenv("TZ", "UTC+3", 1);
  tzset();
  ASSERT_EQ(KupDpmGetInstance(), nullptr);
  win::WNDCLASSA wc{};
  wc.lpszClassName = "InitTestClass";
  EXPECT_EQ(KupDpmRegisterClass(kMap, &wc), nullptr);
  EXPECT_EQ(KupDpmRegisterDialogClass(kMap, nullptr), nullptr);
  EXPECT_EQ(
      KupDpmDialogBox(nullptr, win::MAKEINTRESOURCEA(IDD_TAVZMD_FILESELECT), nullptr, nullptr, 0),
      -1);
  EXPECT_EQ(KupDpmCreateDialog(nullptr, win::MAKEINTRESOURCEA(IDD_TAVZMD_FILESELECT), nullptr,
                               nullptr, 0),
            nullptr);
  EXPECT_EQ(KupDpmModalLoop(nullptr, 0), -1);
  EXPECT_EQ(KupDpmMessageLoop(0), -1);
  EXPECT_EQ(KupDpmSetMsgCaption("x", nullptr), 0);  // no module to take strings from

  const win::HINSTANCE module = win::RegisterModule("TAVZMD32", &TavZmdResources());
  EXPECT_EQ(KupDpmInit(module), 1);
  EXPECT_EQ(KupDpmGetInstance(), module);

  const std::time_t epoch = 0;
  std::tm local{};
  ASSERT_NE(localtime_r(&epoch, &local), nullptr);
  EXPECT_EQ(local.tm_gmtoff, -3 * 3600);
  EXPECT_EQ(local.tm_hour, 21);
  ASSERT_NE(std::getenv("TZ"), nullptr);
  EXPECT_STREQ(std::getenv("TZ"), "UTC+3");

  // Later calls change nothing.
  const win::HINSTANCE other = win::RegisterModule("OTHER", &TavZmdResources());
  EXPECT_EQ(KupDpmInit(other), 1);
  EXPECT_EQ(KupDpmGetInstance(), module);

  KupDpmClass* cls = KupDpmRegisterClass(kMap, &wc);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(wc.hInstance, module);
  EXPECT_EQ(wc.lpfnWndProc, KupDpmWindowProc);
  EXPECT_EQ(KupDpmUnregisterClass(cls), 1);
  EXPECT_FALSE(win::GetClassInfoA(module, "InitTestClass", &wc));
}

}  // namespace
