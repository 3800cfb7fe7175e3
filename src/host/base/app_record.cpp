// The base library's application record and its message services: the
// record of the running application, one-message dispatch, and the thread
// message that ends a framework modal loop.
#include "host/base/base.h"

namespace kupdll {
namespace {

AppRecord app{};

// The last message of the application range (WM_APP 0x8000 to 0xBFFF):
// apart from the library's messages 0x401 to 0x505 and the caller's own.
constexpr win::UINT kModalEndMessage = 0xBFFF;

}  // namespace

// base library, ordinal 151
AppRecord* GetAppRecord() { return &app; }

// base library, ordinal 152
void EndAppLoop() {}

// base library, ordinal 162
void TranslateAndDispatch(const win::MSG* msg, AppRecord* /*app*/, std::intptr_t /*argument*/) {
  win::TranslateMessage(msg);
  win::DispatchMessageA(msg);
}

// base library, ordinal 168
win::UINT ModalEndMessage() { return kModalEndMessage; }

// base library, ordinal 169
void PostModalEnd(win::INT_PTR result) {
  win::PostThreadMessageA(win::GetCurrentThreadId(), kModalEndMessage,
                          static_cast<win::WPARAM>(result), 0);
}

}  // namespace kupdll
