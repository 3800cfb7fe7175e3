// The message object's classes: every message object offers the same 50
// accessors; its class (chosen by the message number) says which of them it
// supplies and how each is decoded from wParam, lParam or uMsg. An accessor
// the class does not supply reports the crack error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/kupdpm.h"

// The accessors, in their fixed order, named by the value they give.
enum KupDpmAccessor : int {
  KUPDPM_ACTIVATION_STATE,
  KUPDPM_ALT_HELD,
  KUPDPM_ENABLED,
  KUPDPM_EXTENDED_KEY,
  KUPDPM_MINIMIZED,
  KUPDPM_KEY_RELEASED,
  KUPDPM_KEY_WAS_DOWN,
  KUPDPM_REDRAW,
  KUPDPM_SHOWN,
  KUPDPM_SYSTEM_MENU,
  KUPDPM_DEVICE_CONTEXT,
  KUPDPM_FONT,
  KUPDPM_MENU,
  KUPDPM_THREAD,
  KUPDPM_OTHER_WINDOW,
  KUPDPM_ACTIVATED_WINDOW,  // the window being activated, or the one that gets the focus
  KUPDPM_DEACTIVATED_WINDOW,
  KUPDPM_IDENTIFIER,
  KUPDPM_CHARACTER,
  KUPDPM_JOB_COUNT,
  KUPDPM_REPEAT_COUNT,
  KUPDPM_HEIGHT,
  KUPDPM_ITEM_POSITION,
  KUPDPM_CONTROL_TYPE,
  KUPDPM_POSITION,
  KUPDPM_X,
  KUPDPM_Y,
  KUPDPM_STATUS,
  KUPDPM_WIDTH,
  KUPDPM_COMPARE_ITEM,
  KUPDPM_CREATE_STRUCT,
  KUPDPM_DELETE_ITEM,
  KUPDPM_DRAW_ITEM,
  KUPDPM_MIN_MAX_INFO,
  KUPDPM_MEASURE_ITEM,
  KUPDPM_RECT,  // rectangle or size-calculation parameters
  KUPDPM_PAINT_STRUCT,
  KUPDPM_TEXT,
  KUPDPM_WINDOW_POS,
  KUPDPM_POINT,
  KUPDPM_BUFFER_SIZE,
  KUPDPM_MOUSE_MESSAGE,
  // The seven 16-bit accessors.
  KUPDPM_CLIPBOARD_FORMAT,
  KUPDPM_NOTIFY_CODE,
  KUPDPM_FLAGS,  // flags or key state
  KUPDPM_HIT_TEST,
  KUPDPM_SCAN_CODE,
  KUPDPM_SCROLL_CODE,
  KUPDPM_VIRTUAL_KEY,
  KUPDPM_UNSUPPLIED,  // no class supplies it
  KUPDPM_ACCESSOR_COUNT
};

using KupDpmDecoder = std::uintptr_t (*)(const KupDpmMsg& msg);

struct KupDpmAccessors {
  KupDpmDecoder decode[KUPDPM_ACCESSOR_COUNT];  // none: not supplied
};

// The class of a message number (the default class for unlisted numbers).
const KupDpmAccessors* KupDpmAccessorsFor(win::UINT uMsg);
// The default class: supplies nothing.
const KupDpmAccessors* KupDpmDefaultAccessors();

// The accessor's value: 32 bits wide (window handles and structure
// addresses pointer-wide here), 16 bits for the clipboard format to the
// virtual key, signed values sign-extended. Not supplied: the crack error,
// then 0.
std::uintptr_t KupDpmMsgGet(const KupDpmMsg* msg, KupDpmAccessor which);

// The crack error's box; ends the process unless answered with OK.
void KupDpmCrackError(win::HWND hWnd, win::UINT uMsg);
