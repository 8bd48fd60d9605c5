// Hooks between the framework's own sources; not part of its interface.
#pragma once

#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/runtime_class.h"

#include <afxstr.h>

#include <functional>
#include <mutex>

class CWnd;

namespace lumarc::mfc::internal {

// Guards every module state's library chain and class list, and the class registry.
std::recursive_mutex &FrameworkLock();

// Calls `visit` for every live module state (under FrameworkLock).
void ForEachModuleState(const std::function<void(AFX_MODULE_STATE &)> &visit);

// The registered classes, oldest first (under FrameworkLock).
std::vector<CRuntimeClass *> &ClassRegistry();

// The file stem of a module ("libfoo.so" -> "foo"; the program's name for null).
std::wstring ModuleStem(HMODULE module);

// A temporary window object for a handle nobody attached: of the control class that matches the
// window's class (so the usual cast of GetDlgItem's answer to CEdit* is a real CEdit), else CWnd.
CWnd *NewTemporaryWindow(HWND handle);

// A list or combo box item's text through the control's length and text messages; empty for a
// bad index.
CString ItemText(HWND control, UINT lengthMessage, UINT textMessage, LRESULT index);

// Sends the control's parent WM_COMMAND with the control's id and the notification `code`.
void NotifyCommand(HWND control, UINT code);

} // namespace lumarc::mfc::internal
