// Basic Windows types with their Windows widths on Linux: DWORD and UINT are 32-bit, LONG is
// 32-bit, wide text is the native wchar_t, and the message parameters are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

// An int, not bool, so a test should be against FALSE; a true result may be a value other than
// TRUE.
typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint32_t ULONG;
// Fixed at 32 bits because the native long of 64-bit Linux is 64 bits wide, which would change
// structure layouts and wrap-around.
typedef int32_t LONG;
typedef int32_t INT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint32_t LCID;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef wchar_t WCHAR;
typedef wchar_t TCHAR;
typedef wchar_t OLECHAR;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
// Pointer-sized, so that a message parameter can carry a pointer; storing one in a DWORD or LONG
// would cut it to 32 bits on a 64-bit build.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
// Signed, so a code with its top bit set is negative: 0x80004005 tests as less than 0.
typedef int32_t HRESULT;
typedef DWORD COLORREF;

typedef void *LPVOID;
typedef const void *LPCVOID;
typedef void *PVOID;
typedef BYTE *LPBYTE;
typedef DWORD *LPDWORD;
typedef DWORD *PDWORD;
typedef UINT *PUINT;
typedef LONG *PLONG;
typedef BOOL *LPBOOL;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef wchar_t *LPWSTR;
typedef const wchar_t *LPCWSTR;
typedef wchar_t *LPTSTR;
typedef const wchar_t *LPCTSTR;
typedef wchar_t *PWSTR;
typedef const wchar_t *PCWSTR;
typedef wchar_t *LPOLESTR;
typedef const wchar_t *LPCOLESTR;

#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDAPI extern "C" HRESULT
#define STDMETHODCALLTYPE

#ifndef _T
// The argument is pasted to L before any macro in it expands, so it must be a literal: _T("a")
// gives L"a".
#define _T(x) L##x
#endif
#ifndef _TEXT
#define TEXT(x) L##x
#endif

// Opaque handle types: distinct pointer types, as the Windows headers declare them.
#define DECLARE_HANDLE(name)                                                                      \
    struct name##__ {                                                                             \
        int unused;                                                                               \
    };                                                                                            \
    typedef struct name##__ *name

// As void *, it accepts any of the distinct handle types below without a cast, but converting back
// needs one.
typedef void *HANDLE;
typedef HANDLE *PHANDLE;
DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
DECLARE_HANDLE(HKEY);
typedef HKEY *PHKEY;
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HPEN);
// A type of its own here, so passing an HFONT, HPEN, HBRUSH or HBITMAP where HGDIOBJ is expected
// needs a cast.
DECLARE_HANDLE(HGDIOBJ);
DECLARE_HANDLE(HCURSOR);
DECLARE_HANDLE(HACCEL);
DECLARE_HANDLE(HRSRC);
// Memory handles are plain HANDLEs on Windows too, so LocalFree(pointer) compiles as callers
// write it.
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
DECLARE_HANDLE(HIMAGELIST);
DECLARE_HANDLE(HTREEITEM);

// All bits set, which differs from null, so a check for null does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

#define MAX_PATH 260

#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// Widened to pointer size before masking, so it also takes WPARAM and LPARAM. For 0x12345678,
// LOWORD gives 0x5678 and HIWORD 0x1234.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
// The high half is shifted as an unsigned DWORD, since shifting a promoted int could overflow.
// MAKELONG(0x5678, 0x1234) is 0x12345678; a high half of 0x8000 or more gives a negative LONG.
#define MAKELONG(a, b)                                                                            \
    (static_cast<LONG>(static_cast<WORD>(a) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// Red is the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211. Each part is cut to 8 bits, so 256
// becomes 0.
#define RGB(r, g, b)                                                                              \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT *LPCRECT;
