// String resources for text that goes into the database: the localized text when the data code
// page can hold it, else the module's own (unlocalized) text. Overloads of the C++ API beside
// Win32's LoadStringW(HINSTANCE, UINT, LPWSTR, int).
#pragma once

#include <afxstr.h>
#include <winbase.h>

// Fills `text` with string `id` only when `text` is empty. The text comes through the resource
// chain (a localized library first); when the chain has none or the code page cannot hold it,
// `module`'s own table gives it instead (when it has the id). A code page without a converter
// keeps the chain's text.
void LoadStringW(CString &text, UINT id, UINT codePage, HINSTANCE module);
// The same for a new text; the module whose own text is the fallback is the one whose chain
// entry holds the id.
CString LoadStringW(UINT id, UINT codePage);
