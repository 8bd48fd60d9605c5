// File-name helpers for paths written with either separator.
#pragma once

#include <afx.h>

// The part of `path` after its last "\" or "/", extension kept.
CString AdBasename(const wchar_t *path);

// TRUE when anything (file, folder, link, even a dangling one) is at `path`.
BOOL AdFileExists(const wchar_t *path);
