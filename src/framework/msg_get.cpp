// Calling an accessor of a message object, and the crack error reported
// when the object's class does not supply it.
#include <cstdio>

#include "framework/kupdpm_msg.h"

namespace {

constexpr win::UINT kCrackErrorFlags = 0x2041;  // task-modal, information icon, OK and Cancel

bool IsSixteenBit(KupDpmAccessor which) {
  return which >= KUPDPM_CLIPBOARD_FORMAT && which <= KUPDPM_VIRTUAL_KEY;
}

}  // namespace

void KupDpmCrackError(win::HWND hWnd, win::UINT uMsg) {
  // 64 bytes hold the text with two handles of up to 8 hex digits each.
  char text[64];
  std::snprintf(text, sizeof text, "Msg Crack Error.. hWnd(%04x) uMsg(%04x)\n",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hWnd)), uMsg);
  if (win::MessageBoxA(nullptr, text, "KUPDPM", kCrackErrorFlags) != win::IDOK) win::FatalExit(1);
}

std::uintptr_t KupDpmMsgGet(const KupDpmMsg* msg, KupDpmAccessor which) {
  const KupDpmDecoder decode = msg->accessors && which >= 0 && which < KUPDPM_ACCESSOR_COUNT
                                   ? msg->accessors->decode[which]
                                   : nullptr;
  if (!decode) {
    KupDpmCrackError(msg->hWnd, msg->uMsg);
    return 0;
  }
  const std::uintptr_t value = decode(*msg);
  return IsSixteenBit(which) ? value & 0xFFFF : value;
}
