// helpjump shows a help address (a URL or a local page) in the user's web browser. Client
// programs load the library and look GotoURL up by name:
//
//   HMODULE module = LoadLibraryW(L"helpjump");
//   auto gotoUrl = reinterpret_cast<GotoURLFunction>(GetProcAddress(module, "GotoURL"));
//   gotoUrl(L"http://example.com/help/index.htm");
//
// Nothing is reported to the caller; a browser that fails to start is noted in the debugger
// output only.
#pragma once

#include <windef.h>

#define HELPJUMP_EXPORT __attribute__((visibility("default")))

extern "C" {

HELPJUMP_EXPORT void WINAPI GotoURL(LPCWSTR url);

typedef void(WINAPI *GotoURLFunction)(LPCWSTR url);

} // extern "C"
