// Message objects: the accessor values of the message classes, the default
// class that supplies nothing, and the crack error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/kupdpm_msg.h"
#include "platform/loop.h"
#include "platform/ui.h"

namespace {

// Messages are built by hand, paired with the accessor class chosen for their number, and read
// back through KupDpmMsgGet. A table drives the decoding cases, while separate tests compare class
// pointers to see which messages share a class and which fall back to the default. The last group
// asks for accessors a class does not supply and follows the question this raises, with a scripted
// Ui giving the answer and a hook catching the fatal exit.
win::HWND Handle(std::uintptr_t v) { return reinterpret_cast<win::HWND>(v); }

// The accessor class is looked up from uMsg here, so a message cannot be paired with another
// message's decoders. The default window 0x1234 matters: the activation rows of the table expect
// it as the "self" window.
KupDpmMsg Make(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam,
               win::HWND hWnd = Handle(0x1234)) {
  return KupDpmMsg{KupDpmAccessorsFor(uMsg), hWnd, uMsg, wParam, lParam};
}

struct AccessorCase {
  const char* name;
  win::UINT uMsg;
  win::WPARAM wParam;
  win::LPARAM lParam;
  KupDpmAccessor which;
  std::uintptr_t expected;
};

// Coordinates come back sign-extended to pointer width, so a Y of 0xFFFE is expected as -2 in all
// its bits and not as 0xFFFE.
std::uintptr_t Signed(std::intptr_t v) { return static_cast<std::uintptr_t>(v); }

// Key lParam: repeat 3, scan code 0x1E, extended, ALT, was down, released.
constexpr win::LPARAM kKeyBits = static_cast<win::LPARAM>(0xE11E0003u);

// Most values are halves of a parameter: 0x00020004 splits into identifier 4 and notify code 2. In
// kKeyBits the low word is the repeat count, bits 16 to 23 the scan code, and bits 24, 29, 30 and
// 31 the four flags. With activation state 0 the activated and deactivated windows swap. The
// control type is the distance from 0x132, so 0x135 gives 3 and 0x138 gives 6, while message 25
// gives 0.
const AccessorCase kAccessorCases[] = {
    {"CommandIdentifier", 0x111, 0x00020004, 0x777, KUPDPM_IDENTIFIER, 4},
    {"CommandNotifyCode", 0x111, 0x00020004, 0x777, KUPDPM_NOTIFY_CODE, 2},
    {"CommandControl", 0x111, 0x00020004, 0x777, KUPDPM_OTHER_WINDOW, 0x777},
    {"TimerIdentifier", 0x113, 10, 0, KUPDPM_IDENTIFIER, 10},
    {"ActivateState", 0x6, 0x00010002, 0x999, KUPDPM_ACTIVATION_STATE, 2},
    {"ActivateMinimized", 0x6, 0x00010002, 0x999, KUPDPM_MINIMIZED, 1},
    {"ActivateNotMinimized", 0x6, 0x00000001, 0x999, KUPDPM_MINIMIZED, 0},
    {"ActivateOther", 0x6, 0x00010002, 0x999, KUPDPM_OTHER_WINDOW, 0x999},
    {"ActivateActivatedSelf", 0x6, 1, 0x999, KUPDPM_ACTIVATED_WINDOW, 0x1234},
    {"ActivateDeactivatedSelf", 0x6, 1, 0x999, KUPDPM_DEACTIVATED_WINDOW, 0x1234},
    {"InactiveActivatedOther", 0x6, 0, 0x999, KUPDPM_ACTIVATED_WINDOW, 0x999},
    {"InactiveDeactivatedOther", 0x6, 0, 0x999, KUPDPM_DEACTIVATED_WINDOW, 0x999},
    {"MdiActivateSelf", 0x222, 0x555, 0x1234, KUPDPM_ACTIVATION_STATE, 1},
    {"MdiActivateOther", 0x222, 0x555, 0x999, KUPDPM_ACTIVATION_STATE, 0},
    {"MdiDeactivated", 0x222, 0x555, 0x999, KUPDPM_DEACTIVATED_WINDOW, 0x555},
    {"MouseX", 0x201, 0x0009, 0xFFFE0010, KUPDPM_X, 0x10},
    {"MouseNegativeY", 0x201, 0x0009, 0xFFFE0010, KUPDPM_Y, Signed(-2)},
    {"MouseNegativeX", 0x209, 0, 0x0005FFFF, KUPDPM_X, Signed(-1)},
    {"MousePoint", 0x200, 0, 0x00050006, KUPDPM_POINT, 0x00050006},
    {"MouseKeyState", 0x204, 0x10009, 0, KUPDPM_FLAGS, 9},
    {"NcMouseHitTest", 0xA1, 2, 0x00050006, KUPDPM_HIT_TEST, 2},
    {"KeyVirtualKey", 0x100, 0x41, kKeyBits, KUPDPM_VIRTUAL_KEY, 0x41},
    {"KeyRepeat", 0x100, 0x41, kKeyBits, KUPDPM_REPEAT_COUNT, 3},
    {"KeyScanCode", 0x101, 0x41, kKeyBits, KUPDPM_SCAN_CODE, 0x1E},
    {"KeyExtended", 0x104, 0x41, kKeyBits, KUPDPM_EXTENDED_KEY, 1},
    {"KeyAlt", 0x105, 0x41, kKeyBits, KUPDPM_ALT_HELD, 1},
    {"KeyWasDown", 0x100, 0x41, kKeyBits, KUPDPM_KEY_WAS_DOWN, 1},
    {"KeyReleased", 0x101, 0x41, kKeyBits, KUPDPM_KEY_RELEASED, 1},
    {"KeyNotReleased", 0x100, 0x41, 0x00000001, KUPDPM_KEY_RELEASED, 0},
    {"CharCharacter", 0x102, 0x61, kKeyBits, KUPDPM_CHARACTER, 0x61},
    {"SysCharScanCode", 0x106, 0x61, kKeyBits, KUPDPM_SCAN_CODE, 0x1E},
    {"ColourDeviceContext", 0x135, 0x4444, 0x888, KUPDPM_DEVICE_CONTEXT, 0x4444},
    {"ColourControl", 0x135, 0x4444, 0x888, KUPDPM_OTHER_WINDOW, 0x888},
    {"ColourButtonType", 0x135, 0x4444, 0x888, KUPDPM_CONTROL_TYPE, 3},
    {"ColourStaticType", 0x138, 0x4444, 0x888, KUPDPM_CONTROL_TYPE, 6},
    {"ColourMessage25Type", 25, 0x4444, 0x888, KUPDPM_CONTROL_TYPE, 0},
    {"SizeWidth", 0x5, 0, 0x00200030, KUPDPM_WIDTH, 0x30},
    {"SizeHeight", 0x5, 0, 0x00200030, KUPDPM_HEIGHT, 0x20},
    {"ScrollCode", 0x115, 0x00400005, 0, KUPDPM_SCROLL_CODE, 5},
    {"ScrollPosition", 0x114, 0x00400005, 0, KUPDPM_POSITION, 0x40},
    {"CreateStruct", 0x1, 0, 0xABCD, KUPDPM_CREATE_STRUCT, 0xABCD},
};

class AccessorTest : public ::testing::TestWithParam<AccessorCase> {};

TEST_P(AccessorTest, DecodesTheValue) {
  const AccessorCase& c = GetParam();
  const KupDpmMsg msg = Make(c.uMsg, c.wParam, c.lParam);
  EXPECT_EQ(KupDpmMsgGet(&msg, c.which), c.expected);
}

// The row's name becomes the test's name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Classes, AccessorTest, ::testing::ValuesIn(kAccessorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageClassTest, SixteenBitAccessorsKeepTheLowWord) {
  const KupDpmMsg msg = Make(0x111, 0xFFFFFFFFu, 0);
  // The notify code is unsigned, unlike a coordinate: a high word of 0xFFFF stays 0xFFFF and does
  // not widen to -1.
  EXPECT_EQ(KupDpmMsgGet(&msg, KUPDPM_NOTIFY_CODE), 0xFFFFu);
  EXPECT_EQ(KupDpmMsgGet(&msg, KUPDPM_IDENTIFIER), 0xFFFFu);
}

TEST(MessageClassTest, UnlistedMessagesGetTheDefaultClass) {
  for (win::UINT m : {0x2u, 0x10u, 0x12u, 0x401u, 0x502u, 0x505u}) {
    // Pointers are compared, so these messages must get the one default object, not an equal copy.
    EXPECT_EQ(KupDpmAccessorsFor(m), KupDpmDefaultAccessors()) << m;
  }
  for (int a = 0; a < KUPDPM_ACCESSOR_COUNT; ++a) {
    EXPECT_EQ(KupDpmDefaultAccessors()->decode[a], nullptr) << a;
  }
}

TEST(MessageClassTest, NoClassSuppliesTheLastAccessor) {
  for (win::UINT m = 0; m < 0x400; ++m) {
    EXPECT_EQ(KupDpmAccessorsFor(m)->decode[KUPDPM_UNSUPPLIED], nullptr) << m;
  }
}

TEST(MessageClassTest, SeventySixMessagesHaveAClassOfTheirOwn) {
  // Message 0x19 is 25 in the table above. Its class serves eight messages, so its pointer is left
  // out of the count below.
  const KupDpmAccessors* shared = KupDpmAccessorsFor(0x19u);
  int own = 0;
  for (win::UINT m = 0; m < 0x10000; ++m) {
    const KupDpmAccessors* cls = KupDpmAccessorsFor(m);
    // This counts messages, not distinct classes: two messages sharing some other class would add
    // 2.
    if (cls != KupDpmDefaultAccessors() && cls != shared) ++own;
  }
  EXPECT_EQ(own, 76);
  for (win::UINT m : {0x19u, 0x132u, 0x133u, 0x134u, 0x135u, 0x136u, 0x137u, 0x138u}) {
    EXPECT_EQ(KupDpmAccessorsFor(m), KupDpmAccessorsFor(0x19u)) << m;
  }
}

// The exit hook captures nothing, so the code it receives has to land in a global. SetUp clears
// it, and 0 then means that no exit with a nonzero code was asked for.
int g_fatalCode = 0;

class CrackErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::Loop::Get().Reset();
    win::Loop::Get().SetClock(&clock_);
    win::SetUi(&ui_);
    g_fatalCode = 0;
    // The hook only records the code and returns, which lets the test carry on after a fatal exit.
    // The previous hook is kept so that TearDown can put it back.
    previous_ = win::SetFatalExitHook([](int code) { g_fatalCode = code; });
  }
  void TearDown() override {
    win::SetFatalExitHook(previous_);
    // The scripted Ui is a member of the fixture and dies with it, so the pointer to it is
    // withdrawn first.
    win::SetUi(nullptr);
  }
  win::VirtualClock clock_;
  win::ScriptedUi ui_;
  win::FatalExitHook previous_ = nullptr;
};

TEST_F(CrackErrorTest, AnsweredOkReturnsZeroAndGoesOn) {
  ui_.Push(win::IDOK);
  const int beeps = win::MessageBeepCount();
  // WM_CLOSE is 0x10, one of the messages with the default class, so no accessor can be decoded
  // from it.
  const KupDpmMsg msg = Make(win::WM_CLOSE, 0, 0, Handle(0x2A));
  EXPECT_EQ(KupDpmMsgGet(&msg, KUPDPM_IDENTIFIER), 0u);
  EXPECT_EQ(win::MessageBeepCount(), beeps);
  ASSERT_EQ(ui_.Asked().size(), 1u);
  const win::Question& q = ui_.Asked()[0];
  EXPECT_EQ(q.text, "Msg Crack Error.. hWnd(002a) uMsg(0010)\n");
  EXPECT_EQ(q.caption, "KUPDPM");
  // 0x2041 is task modal (0x2000), the information icon (0x40) and the OK and Cancel buttons (1).
  EXPECT_EQ(q.flags, 0x2041u);
  EXPECT_EQ(q.owner, nullptr);
  EXPECT_EQ(g_fatalCode, 0);
}

TEST_F(CrackErrorTest, AnyOtherAnswerEndsTheProcessWithCodeOne) {
  ui_.Push(win::IDCANCEL);
  // The timer message has a class of its own, but that class supplies no notify code. A gap in a
  // real class therefore takes the same path as the default class.
  const KupDpmMsg msg = Make(0x113, 10, 0);
  EXPECT_EQ(KupDpmMsgGet(&msg, KUPDPM_NOTIFY_CODE), 0u);
  EXPECT_EQ(g_fatalCode, 1);
}

TEST_F(CrackErrorTest, ASuppliedAccessorAsksNothing) {
  const KupDpmMsg msg = Make(0x113, 10, 0);
  EXPECT_EQ(KupDpmMsgGet(&msg, KUPDPM_IDENTIFIER), 10u);
  EXPECT_TRUE(ui_.Asked().empty());
}

}  // namespace
