// The registry: a typed store (HKCR, HKCU, HKLM; REG_SZ, REG_DWORD, REG_BINARY) kept in the
// SQLite file $LUMARC_HOME/registry.db (default home ~/.lumarc). Every write is one transaction,
// so a value is stored whole or not at all, and the file outlives the process. Key and value
// names compare case-insensitively (full Unicode case folding) and keep the spelling they were
// first written with; a leading "\" of a key path is ignored. The file is shared safely with
// other processes, and reopened when $LUMARC_HOME changes.
//
// Sizes of string data (REG_SZ, REG_EXPAND_SZ):
// - Wide (W) calls: the data buffer holds wchar_t, and `size` counts bytes of UTF-16 with the
//   terminator, as Windows reports it (2 per UTF-16 unit, so 4 for a character above U+FFFF).
//   A buffer of size/2 wchar_t always holds what a call reports: query the size, then allocate
//   size/2 wchar_t (not `size` bytes). On writes the text ends at its terminator and is never
//   read past size/2 UTF-16 units, so a size computed with sizeof(wchar_t) stores the same text.
// - ANSI (A) calls convert through the system code page (GetACP) both ways and count ANSI bytes
//   with the terminator; text outside the page does not survive an A write or an A read.
// Other types are bytes in both forms: a REG_DWORD reads as its 4 little-endian bytes whichever
// call reads it. Name lengths (RegEnumKeyExW, RegEnumValueW) count wchar_t.
//
// Handles from RegOpenKeyEx/RegCreateKeyEx are never reused: a closed handle, or one opened
// before $LUMARC_HOME changed, gives ERROR_INVALID_HANDLE; a handle whose key was deleted gives
// ERROR_KEY_DELETED. The rights asked for are enforced (KEY_QUERY_VALUE to read values,
// KEY_SET_VALUE to write them, KEY_ENUMERATE_SUB_KEYS to enumerate, KEY_CREATE_SUB_KEY to create
// below an opened key); the predefined roots need no open and allow everything.
#pragma once

#include "windef.h"

typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

extern "C" {

LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result);
LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                               DWORD options, REGSAM sam, LPVOID securityAttributes, PHKEY result,
                               LPDWORD disposition);
LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass,
                               DWORD options, REGSAM sam, LPVOID securityAttributes, PHKEY result,
                               LPDWORD disposition);
// `name` null or "" is the key's default value. With data null, only type and size are given.
// A buffer too small gives ERROR_MORE_DATA and the size needed.
LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD size);
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD size);
// The default value of a subkey as text; `size` in bytes (UTF-16 with terminator on input and
// output). A value that does not fit fails with ERROR_MORE_DATA. A key without a default value
// reads as "" (as on Windows); one whose default value is not text fails with ERROR_INVALID_DATA.
LSTATUS WINAPI RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, PLONG size);
// REG_SZ data are wide text (W) or ANSI text (A) with the terminator; REG_DWORD 4 bytes little
// endian; REG_BINARY raw bytes.
LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE *data,
                              DWORD size);
LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE *data,
                              DWORD size);
// Sets the default value of a subkey (created when missing) to a REG_SZ text.
LSTATUS WINAPI RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD size);
LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR name);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise), with its values; "" names
// the key itself. The roots cannot be deleted.
LSTATUS WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Deletes a key with everything below it; with a null or empty subkey, only what the key holds
// (its values and subkeys) goes.
LSTATUS WINAPI RegDeleteTreeW(HKEY key, LPCWSTR subKey);
// Subkeys in order of name (case-insensitive); ERROR_NO_MORE_ITEMS past the last. `nameLength`
// counts characters: in, the buffer size; out, the name's length without terminator.
LSTATUS WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                             LPDWORD reserved, LPWSTR keyClass, LPDWORD classLength,
                             void *lastWriteTime);
LSTATUS WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                             LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataLength);
LSTATUS WINAPI RegCloseKey(HKEY key);

} // extern "C"
