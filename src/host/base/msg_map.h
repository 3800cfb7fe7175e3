// A message map: the table that names a handler for each message a
// framework window wants. The base library searches it; the framework's
// window procedures call what it finds.
#pragma once

#include <cstdint>

#include "platform/win.h"

struct KupDpmMsg;

// A map handler: the message object and the window's parameter.
using KupDpmHandler = win::LRESULT (*)(KupDpmMsg* msg, void* lpParam);

// One entry; a map ends with an entry whose four fields are all 0.
struct KupDpmMsgEntry {
  std::uint32_t message;
  std::uint32_t wParamSelector;  // 0xFFFFFFFF any; 0xFFFF0000 | v: low word of wParam is v
  KupDpmHandler handler;
  std::uint32_t reserved;
};
constexpr std::uint32_t KUPDPM_ANY_WPARAM = 0xFFFFFFFFu;
constexpr std::uint32_t KupDpmWParam(std::uint32_t v) { return 0xFFFF0000u | (v & 0xFFFF); }
