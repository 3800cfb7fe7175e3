// The message classes as data: each class is the list of accessors it
// supplies with the decoder of each; the table below gives every message
// number that has a class of its own, and the numbers of the one shared
// (colour) class. Any other number gets the default class, which supplies
// nothing.
#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "framework/kupdpm_msg.h"

namespace {

// ---- decoders ------------------------------------------------------------------
using Value = std::uintptr_t;

// Returns the whole of wParam without normalising it, so a handle keeps its full pointer width and
// a flag read this way may be any nonzero value rather than 1.
Value WParam(const KupDpmMsg& m) { return m.wParam; }
Value LParam(const KupDpmMsg& m) { return static_cast<Value>(m.lParam); }
// The words come back zero-extended: wParam 0x00030005 gives 5 here and 3 from HighW.
Value LowW(const KupDpmMsg& m) { return win::LOWORD(m.wParam); }
Value HighW(const KupDpmMsg& m) { return win::HIWORD(m.wParam); }
// Folds the word to 0 or 1, so a caller may compare the result with 1, which the raw word would
// not allow.
Value HighWSet(const KupDpmMsg& m) { return win::HIWORD(m.wParam) != 0; }
// The cast to unsigned comes first, so the word is cut from plain bits whatever the sign of
// lParam.
Value LowL(const KupDpmMsg& m) { return win::LOWORD(static_cast<Value>(m.lParam)); }
Value HighL(const KupDpmMsg& m) { return win::HIWORD(static_cast<Value>(m.lParam)); }
Value HighLSet(const KupDpmMsg& m) { return HighL(m) != 0; }
// For coordinates, which can be negative on a monitor left of or above the primary one. The step
// through int16_t restores the sign: a low word of 0xFFF6 becomes -10, widened to pointer size
// before the cast back. A caller gets -10 again by converting the value to a signed type.
Value SignedLowL(const KupDpmMsg& m) {
  return static_cast<Value>(static_cast<std::intptr_t>(static_cast<std::int16_t>(LowL(m))));
}
Value SignedHighL(const KupDpmMsg& m) {
  return static_cast<Value>(static_cast<std::intptr_t>(static_cast<std::int16_t>(HighL(m))));
}
// Shifting the unsigned value and masking to one bit keeps the sign-extended upper half of a
// 64-bit lParam out of the result. The bit numbers used below are those of the Win32 keystroke
// lParam.
Value Bit(const KupDpmMsg& m, int bit) { return (static_cast<Value>(m.lParam) >> bit) & 1; }
// Worked example for the keystroke decoders: lParam 0xC11D0001 has bits 31, 30 and 24 set and bit
// 29 clear, so released, was-down and extended are 1 and alt is 0; its scan code is 0x1D and its
// repeat count 1.
Value ExtendedBit(const KupDpmMsg& m) { return Bit(m, 24); }
Value AltBit(const KupDpmMsg& m) { return Bit(m, 29); }
Value WasDownBit(const KupDpmMsg& m) { return Bit(m, 30); }
Value ReleasedBit(const KupDpmMsg& m) { return Bit(m, 31); }
// Only bits 16 to 23 belong to the scan code. The mask removes the flag bits above them: for
// 0xC11D0001 the high word alone would be 0xC11D, not 0x1D.
Value ScanCode(const KupDpmMsg& m) { return (static_cast<Value>(m.lParam) >> 16) & 0xFF; }
// Unlike the other decoders this one asks the system, so it gives the control's identifier at the
// time of the call, and wParam must still be a live window handle for the answer to mean anything.
Value DlgCtrlIdOfWParam(const KupDpmMsg& m) {
  return static_cast<Value>(win::GetDlgCtrlID(reinterpret_cast<win::HWND>(m.wParam)));
}
// WM_ACTIVATE: this window while it is being activated, else the other one.
Value SelfWhenActive(const KupDpmMsg& m) {
  // Tests the low word only, since the high word carries the minimized flag. States 1 and 2
  // (activated by other means or by a click) both give this window; state 0 gives lParam, which
  // Windows may leave null.
  return win::LOWORD(m.wParam) != 0 ? reinterpret_cast<Value>(m.hWnd) : LParam(m);
}
// WM_MDIACTIVATE: 1 when the window being activated is this one.
Value MdiIsSelf(const KupDpmMsg& m) { return LParam(m) == reinterpret_cast<Value>(m.hWnd); }
// Message 25 and WM_CTLCOLORMSGBOX (0x132) to WM_CTLCOLORSTATIC (0x138).
Value ControlType(const KupDpmMsg& m) { return m.uMsg >= 0x132 ? m.uMsg - 0x132 : 0; }

// ---- classes ---------------------------------------------------------------------
struct Supply {
  // Used by Class as the index into the decode array, so it must be below KUPDPM_ACCESSOR_COUNT.
  KupDpmAccessor which;
  KupDpmDecoder decode;
};

// Builds a class at compile time. The empty braces set every decoder to null, and those left
// unlisted stay null, which KupDpmMsgGet takes as not supplied. If an accessor is listed twice the
// later entry wins; an index outside the array fails to compile, because the results are
// constexpr.
constexpr KupDpmAccessors Class(std::initializer_list<Supply> supplies) {
  KupDpmAccessors c{};
  for (const Supply& s : supplies) c.decode[s.which] = s.decode;
  return c;
}

constexpr Supply kX{KUPDPM_X, SignedLowL};
constexpr Supply kY{KUPDPM_Y, SignedHighL};
// Hands over both coordinates still packed, x in the low word and y in the high word. Unlike kX
// and kY nothing is sign-extended, so the caller must widen each half as a signed 16-bit number.
constexpr Supply kPoint{KUPDPM_POINT, LParam};

// Every decoder is null, so any accessor called through this class ends in the crack error and the
// value 0.
constexpr KupDpmAccessors kDefault{};
constexpr KupDpmAccessors kCreate = Class({{KUPDPM_CREATE_STRUCT, LParam}});
constexpr KupDpmAccessors kMove = Class({kX, kY});
// Width and height use the unsigned decoders, unlike the coordinates of kMove: a width of 40000
// stays 40000, where SignedLowL would give -25536.
constexpr KupDpmAccessors kSize =
    Class({{KUPDPM_STATUS, WParam}, {KUPDPM_WIDTH, LowL}, {KUPDPM_HEIGHT, HighL}});
// The state and the minimized flag share wParam: 0x00010001 gives state 1 and minimized 1, while
// the whole of wParam would read as 65537.
constexpr KupDpmAccessors kActivate = Class({{KUPDPM_ACTIVATION_STATE, LowW},
                                             {KUPDPM_MINIMIZED, HighWSet},
                                             {KUPDPM_OTHER_WINDOW, LParam},
                                             {KUPDPM_ACTIVATED_WINDOW, SelfWhenActive},
                                             {KUPDPM_DEACTIVATED_WINDOW, SelfWhenActive}});
constexpr KupDpmAccessors kKillFocus = Class({{KUPDPM_ACTIVATED_WINDOW, WParam}});
constexpr KupDpmAccessors kEnable = Class({{KUPDPM_ENABLED, WParam}});
constexpr KupDpmAccessors kSetRedraw = Class({{KUPDPM_REDRAW, WParam}});
constexpr KupDpmAccessors kText = Class({{KUPDPM_TEXT, LParam}});
// The text here is the address of the buffer the handler has to fill, and the buffer size is its
// limit in characters, terminating NUL included.
constexpr KupDpmAccessors kGetText = Class({{KUPDPM_BUFFER_SIZE, WParam}, {KUPDPM_TEXT, LParam}});
constexpr KupDpmAccessors kEraseBkgnd = Class({{KUPDPM_DEVICE_CONTEXT, WParam}});
constexpr KupDpmAccessors kShowWindow = Class({{KUPDPM_SHOWN, WParam}, {KUPDPM_STATUS, LParam}});
constexpr KupDpmAccessors kActivateApp =
    Class({{KUPDPM_ACTIVATION_STATE, WParam}, {KUPDPM_THREAD, LParam}});
// Shared by two messages that pack lParam alike, but the window differs: for WM_SETCURSOR it is
// the one under the cursor, for WM_MOUSEACTIVATE the top-level parent of the window being
// activated.
constexpr KupDpmAccessors kSetCursor =
    Class({{KUPDPM_OTHER_WINDOW, WParam}, {KUPDPM_HIT_TEST, LowL}, {KUPDPM_MOUSE_MESSAGE, HighL}});
constexpr KupDpmAccessors kMinMaxInfo = Class({{KUPDPM_MIN_MAX_INFO, LParam}});
constexpr KupDpmAccessors kSpoolerStatus =
    Class({{KUPDPM_STATUS, WParam}, {KUPDPM_JOB_COUNT, LowL}});
constexpr KupDpmAccessors kDrawItem =
    Class({{KUPDPM_IDENTIFIER, WParam}, {KUPDPM_DRAW_ITEM, LParam}});
constexpr KupDpmAccessors kMeasureItem =
    Class({{KUPDPM_IDENTIFIER, WParam}, {KUPDPM_MEASURE_ITEM, LParam}});
constexpr KupDpmAccessors kDeleteItem =
    Class({{KUPDPM_IDENTIFIER, WParam}, {KUPDPM_DELETE_ITEM, LParam}});
constexpr KupDpmAccessors kCompareItem =
    Class({{KUPDPM_IDENTIFIER, WParam}, {KUPDPM_COMPARE_ITEM, LParam}});
// Same layout as kCharToItem, but the key is offered under a different accessor, so a handler that
// mixes up the two messages meets the crack error instead of a misread key.
constexpr KupDpmAccessors kVKeyToItem = Class(
    {{KUPDPM_VIRTUAL_KEY, LowW}, {KUPDPM_ITEM_POSITION, HighW}, {KUPDPM_OTHER_WINDOW, LParam}});
constexpr KupDpmAccessors kCharToItem =
    Class({{KUPDPM_CHARACTER, LowW}, {KUPDPM_ITEM_POSITION, HighW}, {KUPDPM_OTHER_WINDOW, LParam}});
// The redraw flag is the low word of lParam here, whereas kSetRedraw takes it from wParam.
constexpr KupDpmAccessors kSetFont = Class({{KUPDPM_FONT, WParam}, {KUPDPM_REDRAW, LowL}});
constexpr KupDpmAccessors kWindowPos = Class({{KUPDPM_WINDOW_POS, LParam}});
// What lParam points to depends on wParam: a plain rectangle when it is zero, the size-calculation
// parameters otherwise. No accessor gives that flag, so a handler must read wParam from the
// message itself before using the address.
constexpr KupDpmAccessors kNcCalcSize = Class({{KUPDPM_RECT, LParam}});
constexpr KupDpmAccessors kNcHitTest = Class({kX, kY, kPoint});
constexpr KupDpmAccessors kNcActivate = Class({{KUPDPM_ACTIVATION_STATE, WParam}});
constexpr KupDpmAccessors kNcMouse = Class({{KUPDPM_HIT_TEST, LowW}, kX, kY, kPoint});
// Serves both key-down and key-up messages; the released bit tells them apart without a look at
// uMsg.
constexpr KupDpmAccessors kKey = Class({{KUPDPM_ALT_HELD, AltBit},
                                        {KUPDPM_EXTENDED_KEY, ExtendedBit},
                                        {KUPDPM_KEY_RELEASED, ReleasedBit},
                                        {KUPDPM_KEY_WAS_DOWN, WasDownBit},
                                        {KUPDPM_REPEAT_COUNT, LowL},
                                        {KUPDPM_SCAN_CODE, ScanCode},
                                        {KUPDPM_VIRTUAL_KEY, LowW}});
// Matches kKey except that wParam is a character, so asking for the virtual key here reports the
// crack error.
constexpr KupDpmAccessors kChar = Class({{KUPDPM_ALT_HELD, AltBit},
                                         {KUPDPM_EXTENDED_KEY, ExtendedBit},
                                         {KUPDPM_KEY_RELEASED, ReleasedBit},
                                         {KUPDPM_KEY_WAS_DOWN, WasDownBit},
                                         {KUPDPM_REPEAT_COUNT, LowL},
                                         {KUPDPM_SCAN_CODE, ScanCode},
                                         {KUPDPM_CHARACTER, WParam}});
constexpr KupDpmAccessors kInitDialog =
    Class({{KUPDPM_ACTIVATED_WINDOW, WParam}, {KUPDPM_IDENTIFIER, DlgCtrlIdOfWParam}});
// A wParam of 0x03000065 gives identifier 101 and notify code 0x300. For menu and accelerator
// commands lParam is null, so the other window must be checked before use.
constexpr KupDpmAccessors kCommand =
    Class({{KUPDPM_OTHER_WINDOW, LParam}, {KUPDPM_IDENTIFIER, LowW}, {KUPDPM_NOTIFY_CODE, HighW}});
// The identifier is the whole of wParam, and Windows uses its low four bits internally. Mask with
// 0xFFF0 before comparing: 0xF012 becomes 0xF010, SC_MOVE.
constexpr KupDpmAccessors kSysCommand = Class({{KUPDPM_IDENTIFIER, WParam}, kX, kY, kPoint});
constexpr KupDpmAccessors kTimer = Class({{KUPDPM_IDENTIFIER, WParam}});
// The position is an unsigned 16-bit word that means something only for the thumb scroll codes,
// and the window is null when the message comes from a window's own standard scroll bar.
constexpr KupDpmAccessors kScroll =
    Class({{KUPDPM_SCROLL_CODE, LowW}, {KUPDPM_POSITION, HighW}, {KUPDPM_OTHER_WINDOW, LParam}});
constexpr KupDpmAccessors kInitMenu = Class({{KUPDPM_MENU, WParam}});
constexpr KupDpmAccessors kInitMenuPopup =
    Class({{KUPDPM_MENU, WParam}, {KUPDPM_ITEM_POSITION, LowL}, {KUPDPM_SYSTEM_MENU, HighLSet}});
// The identifier is a command for an ordinary item but a position for one that opens a submenu, so
// the flags must be read first.
constexpr KupDpmAccessors kMenuSelect =
    Class({{KUPDPM_IDENTIFIER, LowW}, {KUPDPM_FLAGS, HighW}, {KUPDPM_MENU, LParam}});
constexpr KupDpmAccessors kMenuChar =
    Class({{KUPDPM_CHARACTER, LowW}, {KUPDPM_FLAGS, HighW}, {KUPDPM_MENU, LParam}});
constexpr KupDpmAccessors kMouse = Class({kX, kY, kPoint, {KUPDPM_FLAGS, LowW}});
// The mouse message decides which of the others hold: for a child's creation or destruction, the
// identifier and the window; for a button press, the coordinates, which then occupy the same
// lParam.
constexpr KupDpmAccessors kParentNotify = Class({{KUPDPM_MOUSE_MESSAGE, LowW},
                                                 {KUPDPM_IDENTIFIER, HighW},
                                                 {KUPDPM_OTHER_WINDOW, LParam},
                                                 kX,
                                                 kY,
                                                 kPoint});
constexpr KupDpmAccessors kMdiActivate = Class({{KUPDPM_ACTIVATION_STATE, MdiIsSelf},
                                                {KUPDPM_ACTIVATED_WINDOW, LParam},
                                                {KUPDPM_DEACTIVATED_WINDOW, WParam}});
constexpr KupDpmAccessors kRenderFormat = Class({{KUPDPM_CLIPBOARD_FORMAT, WParam}});
// The paint structure arrives as a global memory handle, not an address, so the value has to be
// locked before it is read; the rectangle of kSizeClipboard is passed the same way.
constexpr KupDpmAccessors kPaintClipboard =
    Class({{KUPDPM_OTHER_WINDOW, WParam}, {KUPDPM_PAINT_STRUCT, LParam}});
constexpr KupDpmAccessors kScrollClipboard =
    Class({{KUPDPM_OTHER_WINDOW, WParam}, {KUPDPM_SCROLL_CODE, LowL}, {KUPDPM_POSITION, HighL}});
constexpr KupDpmAccessors kSizeClipboard =
    Class({{KUPDPM_OTHER_WINDOW, WParam}, {KUPDPM_RECT, LParam}});
constexpr KupDpmAccessors kPaletteChanged = Class({{KUPDPM_OTHER_WINDOW, WParam}});
// The control type comes from the message number, not the parameters: WM_CTLCOLORSTATIC gives
// 0x138 - 0x132 = 6, and message 25 gives 0.
constexpr KupDpmAccessors kCtlColor = Class({{KUPDPM_DEVICE_CONTEXT, WParam},
                                             {KUPDPM_OTHER_WINDOW, LParam},
                                             {KUPDPM_CONTROL_TYPE, ControlType}});

// ---- message numbers -------------------------------------------------------------
struct Row {
  win::UINT uMsg;
  // Points to one of the constants above, which live as long as the program, so several rows can
  // share a class and nobody frees it.
  const KupDpmAccessors* cls;
};

// Sorted by message number.
constexpr Row kRows[] = {
    {0x0001, &kCreate},           // WM_CREATE
    {0x0003, &kMove},             // WM_MOVE
    {0x0005, &kSize},             // WM_SIZE
    {0x0006, &kActivate},         // WM_ACTIVATE
    {0x0008, &kKillFocus},        // WM_KILLFOCUS
    {0x000A, &kEnable},           // WM_ENABLE
    {0x000B, &kSetRedraw},        // WM_SETREDRAW
    {0x000C, &kText},             // WM_SETTEXT
    {0x000D, &kGetText},          // WM_GETTEXT
    {0x0014, &kEraseBkgnd},       // WM_ERASEBKGND
    {0x0018, &kShowWindow},       // WM_SHOWWINDOW
    {0x0019, &kCtlColor},         // message 25
    {0x001A, &kText},             // WM_WININICHANGE
    {0x001B, &kText},             // WM_DEVMODECHANGE
    {0x001C, &kActivateApp},      // WM_ACTIVATEAPP
    {0x0020, &kSetCursor},        // WM_SETCURSOR
    {0x0021, &kSetCursor},        // WM_MOUSEACTIVATE
    {0x0024, &kMinMaxInfo},       // WM_GETMINMAXINFO
    {0x0027, &kEraseBkgnd},       // WM_ICONERASEBKGND
    {0x002A, &kSpoolerStatus},    // WM_SPOOLERSTATUS
    {0x002B, &kDrawItem},         // WM_DRAWITEM
    {0x002C, &kMeasureItem},      // WM_MEASUREITEM
    {0x002D, &kDeleteItem},       // WM_DELETEITEM
    {0x002E, &kVKeyToItem},       // WM_VKEYTOITEM
    {0x002F, &kCharToItem},       // WM_CHARTOITEM
    {0x0030, &kSetFont},          // WM_SETFONT
    {0x0039, &kCompareItem},      // WM_COMPAREITEM
    {0x0046, &kWindowPos},        // WM_WINDOWPOSCHANGING
    {0x0047, &kWindowPos},        // WM_WINDOWPOSCHANGED
    {0x0081, &kCreate},           // WM_NCCREATE
    {0x0083, &kNcCalcSize},       // WM_NCCALCSIZE
    {0x0084, &kNcHitTest},        // WM_NCHITTEST
    {0x0086, &kNcActivate},       // WM_NCACTIVATE
    {0x00A0, &kNcMouse},          // WM_NCMOUSEMOVE
    {0x00A1, &kNcMouse},          // WM_NCLBUTTONDOWN
    {0x00A2, &kNcMouse},          // WM_NCLBUTTONUP
    {0x00A3, &kNcMouse},          // WM_NCLBUTTONDBLCLK
    {0x00A4, &kNcMouse},          // WM_NCRBUTTONDOWN
    {0x00A5, &kNcMouse},          // WM_NCRBUTTONUP
    {0x00A6, &kNcMouse},          // WM_NCRBUTTONDBLCLK
    {0x00A7, &kNcMouse},          // WM_NCMBUTTONDOWN
    {0x00A8, &kNcMouse},          // WM_NCMBUTTONUP
    {0x00A9, &kNcMouse},          // WM_NCMBUTTONDBLCLK
    {0x0100, &kKey},              // WM_KEYDOWN
    {0x0101, &kKey},              // WM_KEYUP
    {0x0102, &kChar},             // WM_CHAR
    {0x0104, &kKey},              // WM_SYSKEYDOWN
    {0x0105, &kKey},              // WM_SYSKEYUP
    {0x0106, &kChar},             // WM_SYSCHAR
    {0x0110, &kInitDialog},       // WM_INITDIALOG
    {0x0111, &kCommand},          // WM_COMMAND
    {0x0112, &kSysCommand},       // WM_SYSCOMMAND
    {0x0113, &kTimer},            // WM_TIMER
    {0x0114, &kScroll},           // WM_HSCROLL
    {0x0115, &kScroll},           // WM_VSCROLL
    {0x0116, &kInitMenu},         // WM_INITMENU
    {0x0117, &kInitMenuPopup},    // WM_INITMENUPOPUP
    {0x011F, &kMenuSelect},       // WM_MENUSELECT
    {0x0120, &kMenuChar},         // WM_MENUCHAR
    {0x0132, &kCtlColor},         // WM_CTLCOLORMSGBOX
    {0x0133, &kCtlColor},         // WM_CTLCOLOREDIT
    {0x0134, &kCtlColor},         // WM_CTLCOLORLISTBOX
    {0x0135, &kCtlColor},         // WM_CTLCOLORBTN
    {0x0136, &kCtlColor},         // WM_CTLCOLORDLG
    {0x0137, &kCtlColor},         // WM_CTLCOLORSCROLLBAR
    {0x0138, &kCtlColor},         // WM_CTLCOLORSTATIC
    {0x0200, &kMouse},            // WM_MOUSEMOVE
    {0x0201, &kMouse},            // WM_LBUTTONDOWN
    {0x0202, &kMouse},            // WM_LBUTTONUP
    {0x0203, &kMouse},            // WM_LBUTTONDBLCLK
    {0x0204, &kMouse},            // WM_RBUTTONDOWN
    {0x0205, &kMouse},            // WM_RBUTTONUP
    {0x0206, &kMouse},            // WM_RBUTTONDBLCLK
    {0x0207, &kMouse},            // WM_MBUTTONDOWN
    {0x0208, &kMouse},            // WM_MBUTTONUP
    {0x0209, &kMouse},            // WM_MBUTTONDBLCLK
    {0x0210, &kParentNotify},     // WM_PARENTNOTIFY
    {0x0222, &kMdiActivate},      // WM_MDIACTIVATE
    {0x0305, &kRenderFormat},     // WM_RENDERFORMAT
    {0x0309, &kPaintClipboard},   // WM_PAINTCLIPBOARD
    {0x030A, &kScrollClipboard},  // WM_VSCROLLCLIPBOARD
    {0x030B, &kSizeClipboard},    // WM_SIZECLIPBOARD
    {0x030E, &kScrollClipboard},  // WM_HSCROLLCLIPBOARD
    {0x0311, &kPaletteChanged},   // message 0x311
};

}  // namespace

// The binary search needs kRows in ascending order; a new row put in the wrong place can make its
// own message or others fall back to the default class unnoticed.
const KupDpmAccessors* KupDpmAccessorsFor(win::UINT uMsg) {
  const Row* row = std::lower_bound(std::begin(kRows), std::end(kRows), uMsg,
                                    [](const Row& r, win::UINT m) { return r.uMsg < m; });
  // The search gives the first row not below uMsg, which need not match: 0x0103 lands on the row
  // of 0x0104 and gets the default class. A number above the last row, such as 0x0400, yields the
  // end, so that test must come before the row is read. The result is never null.
  return row != std::end(kRows) && row->uMsg == uMsg ? row->cls : &kDefault;
}

// The same object KupDpmAccessorsFor falls back to, so comparing addresses tells whether a message
// has a class of its own.
const KupDpmAccessors* KupDpmDefaultAccessors() { return &kDefault; }
