// Windows: creation, destruction, the calls into window procedures, and the
// small accessors. A window is a record in the table below; its handle is a
// number that is never handed out twice.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/loop_internal.h"
#include "platform/win.h"
#include "platform/window_table.h"

namespace win {
namespace detail {
namespace {

// Keeps every window in one process-wide map from handle to shared record, and turns creation,
// destruction and messages into direct calls of a window's procedure. Creation enters the record
// before sending the first message, so handlers can already look the window up. Destruction marks
// a whole subtree, sends its messages and only then takes the records out. Windows refer to each
// other by handle, not by pointer, so each use looks the record up again and has to cope with
// finding none.
struct Windows {
  std::map<HWND, std::shared_ptr<Window>> table;  // ordered by handle, i.e. by creation
  // Handles start above the small integers, so that none passes for an id or a count.
  std::uintptr_t nextHandle = 0x100;
};

Windows& W() {
  static Windows windows;
  return windows;
}

LRESULT Call(const std::shared_ptr<Window>& w, UINT msg, WPARAM wp, LPARAM lp) {
  // Our own reference, whatever the caller's is bound to: the window stays
  // alive until the procedure returns, even when the procedure destroys it.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  std::shared_ptr<Window> keep = w;
  // A record without a procedure gets the default handling, which answers WM_NCCREATE with TRUE,
  // so its creation still goes through.
  return keep->proc ? keep->proc(keep->handle, msg, wp, lp)
                    : DefWindowProcA(keep->handle, msg, wp, lp);
}

// The window and its descendants: parents before children (pre-order) and
// children before parents (post-order).
void Subtree(HWND hwnd, std::vector<std::shared_ptr<Window>>& pre,
             std::vector<std::shared_ptr<Window>>& post) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w) return;
  pre.push_back(w);
  // A window A with children B and C gives A, B, C in pre and B, C, A in post.
  for (HWND child : w->children) Subtree(child, pre, post);
  post.push_back(w);
}

void Unlink(const std::shared_ptr<Window>& w) {
  // Works only while the parent is still in the table, which is why DestroyWindow unlinks children
  // first.
  if (auto parent = LookupWindow(w->parent)) std::erase(parent->children, w->handle);
  w->props.clear();
  // Drops the table's reference only; a procedure still running keeps the record readable.
  W().table.erase(w->handle);
}

}  // namespace

// The result is a reference of the caller's own, so the record outlives its removal from the
// table. A null handle finds nothing, as handles start at 0x100.
std::shared_ptr<Window> LookupWindow(HWND hwnd) {
  auto it = W().table.find(hwnd);
  return it == W().table.end() ? nullptr : it->second;
}

// Compares record addresses, not names. A window being destroyed still counts until Unlink removes
// it.
bool ClassInUse(const ClassRecord* cls) {
  return std::any_of(W().table.begin(), W().table.end(),
                     [cls](const auto& entry) { return entry.second->cls == cls; });
}

HWND CreateWindowRecord(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                        int y, int w, int h, HWND parent, HMENU menu, HINSTANCE inst, void* param,
                        bool dialog, DLGPROC dlgProc) {
  const ClassRecord* cls = FindClass(className, inst);
  if (!cls) return nullptr;
  std::shared_ptr<Window> parentRec = LookupWindow(parent);
  // A parent under destruction has already had its subtree listed; a child added now would be
  // missed and outlive it.
  if (parent && (!parentRec || parentRec->destroying)) return nullptr;
  auto rec = std::make_shared<Window>();
  rec->handle = reinterpret_cast<HWND>(W().nextHandle++);
  // A plain pointer: it stays valid because UnregisterClassA refuses a class that ClassInUse
  // reports.
  rec->cls = cls;
  rec->proc = cls->wc.lpfnWndProc;
  rec->parent = parent;
  rec->inst = inst;
  rec->style = style;
  rec->text = title ? title : "";
  // For a child the menu argument is a number in a pointer's clothing: a menu value of 3 gives id
  // 3.
  rec->id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(menu)) : 0;
  rec->isDialog = dialog;
  rec->dlgProc = dlgProc;
  W().table[rec->handle] = rec;
  // Owned pop-ups are entered here too, so they are destroyed along with their owner.
  if (parentRec) parentRec->children.push_back(rec->handle);

  // The structure wants height before width and y before x. It lives on this stack frame, so a
  // handler must not keep the pointer.
  CREATESTRUCTA cs{param, inst,      menu,   parent, h, w, y, x, static_cast<LONG>(style),
                   title, className, exStyle};
  LPARAM lp = reinterpret_cast<LPARAM>(&cs);
  // The two messages refuse differently: WM_NCCREATE with 0, WM_CREATE with -1. After a refused
  // WM_NCCREATE, WM_CREATE is not sent.
  if (Call(rec, WM_NCCREATE, 0, lp) == 0 || Call(rec, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(rec->handle);
    return nullptr;
  }
  // A handler may have destroyed the window and still reported success; the caller must not get a
  // dead handle.
  return IsWindow(rec->handle) ? rec->handle : nullptr;
}

}  // namespace detail

using detail::LookupWindow;

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                     int y, int w, int h, HWND parent, HMENU menu, HINSTANCE inst, void* param) {
  return detail::CreateWindowRecord(exStyle, className, title, style, x, y, w, h, parent, menu,
                                    inst, param, false, nullptr);
}

BOOL DestroyWindow(HWND hwnd) {
  std::shared_ptr<detail::Window> w = LookupWindow(hwnd);
  // The flag makes a nested call from a WM_DESTROY handler fail instead of sending the messages
  // twice.
  if (!w || w->destroying) return FALSE;
  std::vector<std::shared_ptr<detail::Window>> pre, post;
  detail::Subtree(hwnd, pre, post);
  // The whole subtree is marked before any handler runs, so none can destroy part of it separately
  // or create a child in it.
  for (const auto& each : pre) {
    each->destroying = true;
    detail::ForgetWindow(each->handle);
  }
  // Parents hear of it first, while their children still exist.
  for (const auto& each : pre) detail::Call(each, WM_DESTROY, 0, 0);
  // Children go first here, so each parent is still in the table when its child is unlinked.
  for (const auto& each : post) {
    detail::Call(each, WM_NCDESTROY, 0, 0);
    detail::ForgetWindow(each->handle);  // anything its handlers set up meanwhile
    detail::Unlink(each);
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return LookupWindow(hwnd) ? TRUE : FALSE; }

HWND GetParent(HWND hwnd) {
  auto w = LookupWindow(hwnd);
  return w && IsWindow(w->parent) ? w->parent : nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = LookupWindow(hwnd);
  if (!w) return FALSE;
  // The result tells the earlier state: enabling a disabled window returns TRUE, disabling an
  // enabled one FALSE.
  BOOL wasDisabled = w->enabled ? FALSE : TRUE;
  w->enabled = enable != FALSE;
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = LookupWindow(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

std::intptr_t GetWindowLongPtrA(HWND hwnd, int index) {
  auto w = LookupWindow(hwnd);
  // GWL_HINSTANCE is the one index answered; others give 0, just as an unknown handle does.
  if (!w || index != GWL_HINSTANCE) return 0;
  return reinterpret_cast<std::intptr_t>(w->inst);
}

LONG GetWindowLongA(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;  // go on with the creation
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    default:
      // Zero also lets WM_CREATE pass, since only -1 stops a creation there.
      return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return proc ? proc(hwnd, msg, wp, lp) : 0;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = LookupWindow(hwnd);
  return w ? detail::Call(w, msg, wp, lp) : 0;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  // A timer set with a callback carries it in lParam; one without goes to the window procedure
  // like other messages.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // The window may have been destroyed while the message waited. A timer without a window still
    // gets its call.
    if (msg->hwnd && !IsWindow(msg->hwnd)) return 0;
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

int GetDlgCtrlID(HWND hwnd) {
  auto w = LookupWindow(hwnd);
  return w ? w->id : 0;
}

HWND GetDlgItem(HWND dlg, int id) {
  auto w = LookupWindow(dlg);
  if (!w) return nullptr;
  for (HWND child : w->children) {
    // Searches direct children only; of several with the same id, the one created first wins.
    if (GetDlgCtrlID(child) == id) return child;
  }
  return nullptr;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  auto w = LookupWindow(hwnd);
  // One byte is kept for the NUL: "abcdef" with size 4 stores "abc" and returns 3. An unknown
  // window gives an empty string.
  std::size_t n = w ? std::min(w->text.size(), static_cast<std::size_t>(size - 1)) : 0;
  if (n) std::memcpy(buffer, w->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// ---- properties ---------------------------------------------------------------

namespace {

// Atom names (small integers in the pointer) get a key of their own.
std::string PropKey(const char* name) {
  // Atom 5 becomes "#5"; the number must never be read as a string's address.
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
  return name;
}

}  // namespace

BOOL SetPropA(HWND hwnd, const char* name, HANDLE data) {
  auto w = LookupWindow(hwnd);
  if (!w || !name) return FALSE;
  std::string key = PropKey(name);
  // Replacing in place keeps one entry per name, so RemovePropA can stop at its first match.
  for (auto& [k, v] : w->props) {
    if (k == key) {
      v = data;
      return TRUE;
    }
  }
  w->props.emplace_back(std::move(key), data);
  return TRUE;
}

HANDLE GetPropA(HWND hwnd, const char* name) {
  auto w = LookupWindow(hwnd);
  if (!w || !name) return nullptr;
  std::string key = PropKey(name);
  for (const auto& [k, v] : w->props) {
    if (k == key) return v;
  }
  return nullptr;
}

HANDLE RemovePropA(HWND hwnd, const char* name) {
  auto w = LookupWindow(hwnd);
  if (!w || !name) return nullptr;
  std::string key = PropKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it) {
    if (it->first == key) {
      // Copied out first, because the erase invalidates the iterator.
      HANDLE data = it->second;
      w->props.erase(it);
      return data;
    }
  }
  return nullptr;
}

}  // namespace win
