// CPRegistry: the client's settings in the current user's registry. It starts at the suite's
// settings root (or a given key), moves down with PushDirectory and back with PopDirectory, and
// reads and writes numbers and texts of the current key. Keys are opened for each call and
// created only by a write, so reading a setting never leaves an empty key behind.
#pragma once

#include <afxstr.h>
#include <windef.h>
#include <winreg.h>

#include <vector>

class CPRegistry {
public:
    // SetValue modes: write only when the value is absent (installing a default), or replace.
    enum { KeepExisting = 0, Replace = 1 };

    // `path` below HKEY_CURRENT_USER; null starts at the suite's settings root.
    explicit CPRegistry(const wchar_t *path = nullptr);
    // `path` below another root (HKEY_LOCAL_MACHINE: what the installation registered); the
    // paths of the members below are then relative to that root.
    CPRegistry(HKEY root, const wchar_t *path);

    // Enters `sub` (one or more levels, "WindowSizes\Grid") below the current key. FALSE for an
    // empty name.
    BOOL PushDirectory(const wchar_t *sub);
    // Leaves the last entered directory; FALSE when none is left to leave.
    BOOL PopDirectory();
    // Moves to an absolute key below HKEY_CURRENT_USER (a leading "\" allowed); entered
    // directories are forgotten.
    BOOL SetPath(const wchar_t *path);
    // The current key below HKEY_CURRENT_USER, without a leading "\".
    CString GetCurrentKeyName() const;

    // FALSE when the value is absent or of the other type; `value` is then unchanged. An empty
    // or null name is the key's default value.
    BOOL GetValue(const wchar_t *name, DWORD &value) const;
    BOOL GetValue(const wchar_t *name, CString &value) const;
    // A REG_BINARY value of at most `maxSize` bytes.
    BOOL GetValue(const wchar_t *name, std::vector<BYTE> &value, DWORD maxSize) const;
    // TRUE when the value is stored, or already present under KeepExisting; FALSE when the key
    // cannot be created or written.
    BOOL SetValue(const wchar_t *name, DWORD value, int mode);
    BOOL SetValue(const wchar_t *name, const wchar_t *value, int mode);
    BOOL SetValue(const wchar_t *name, const std::vector<BYTE> &value, int mode);

    // The name of subkey `index` of the current key; FALSE past the last one or when the key
    // does not exist.
    BOOL EnumerateKeys(int index, CString &name) const;

    // The suite's settings root below HKEY_CURRENT_USER.
    static const wchar_t *SettingsRoot();

private:
    BOOL SetRaw(const wchar_t *name, DWORD type, const void *data, DWORD size, int mode);

    HKEY m_root = HKEY_CURRENT_USER;
    CString m_path;
    // m_path's length before each PushDirectory, so PopDirectory undoes exactly one.
    std::vector<int> m_pushed;
};
