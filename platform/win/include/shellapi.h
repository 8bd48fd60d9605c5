// The shell's "open this document" and the show commands.
#pragma once

#include "windef.h"

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

extern "C" {

// Opens `file` with the open command registered in HKCR for its type: for an address with a
// scheme ("http:", "https:", "file:", "mailto:") the key "<scheme>\shell\open\command", for a
// file its extension's class; the command's %1 (or "%1") is the file as exactly one argument.
// A command without %1 gets the file as its last argument; an argument "%*" stands for the
// words of `parameters`. With no registered command, `xdg-open file` is started (SE_ERR_NOASSOC
// when that cannot run). Only "open" and the default verb (null) are known. Returns a value above
// 32 on success, as Windows does (SE_ERR_* below otherwise). Never waits for the started program
// and never passes anything through a shell.
HINSTANCE WINAPI ShellExecuteW(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                               LPCWSTR directory, INT showCommand);

// A fixed handle, (HWND)0x10010, that no window manager may hand out for a window of its own.
HWND WINAPI GetDesktopWindow();

} // extern "C"

#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31
