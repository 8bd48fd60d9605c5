// The Windows API subset of the system: module loading over dlopen, the last error, debugger
// output, the system version, processes, message formatting, local memory, temporary paths,
// code pages and string resources. Everything here lives in libplatwin.
#pragma once

#include "windef.h"

#include <cstdarg>

// ---- error codes (GetLastError) ----
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_INVALID_DATA 13L
#define ERROR_CANTWRITE 1013L
#define ERROR_BADDB 1009L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DIRECTORY 267L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_CANTREAD 1012L
#define ERROR_KEY_DELETED 1018L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_NO_ASSOCIATION 1155L

extern "C" {

DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);

// ---- modules ----
// A module handle is the module's load address, as on Windows. "<dir>\<base>.dll" (either
// separator) is looked up as "<dir>/lib<base>.so", a bare "<base>" as "lib<base>.so" on the
// library search path and then in platwin's own run path (its folder and the installation's
// common/ and Lumarc/); a name ending in ".so" is taken as it is. Loads are reference counted.
// A library whose attach routine refuses (see lumarc/dllentry.h) fails to load with
// ERROR_DLL_INIT_FAILED; a library that cannot be found or loaded, with ERROR_MOD_NOT_FOUND.
HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
// FALSE (ERROR_INVALID_HANDLE) for a module that LoadLibraryW did not load.
BOOL WINAPI FreeLibrary(HMODULE module);
// Only functions the module itself defines, not those of its dependencies; NULL means the
// executable. Missing: NULL and ERROR_PROC_NOT_FOUND.
void *WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
// NULL name: the process executable. Otherwise a loaded module whose file stem (without "lib",
// ".so", directory or ".dll") equals the name, case-insensitively, however it was loaded.
HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
// The POSIX path of the module (NULL: the executable); the length copied, 0 on failure; a
// buffer too small receives the truncated, terminated path and ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

UINT WINAPI SetErrorMode(UINT mode);
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002

// ---- debugger output ----
// Appended to the file named by $LUMARC_DEBUG_LOG; else written to stderr when
// $LUMARC_DEBUGGER is set; else dropped.
void WINAPI OutputDebugStringW(LPCWSTR text);
void WINAPI OutputDebugStringA(LPCSTR text);

// ---- system version: reports major 6, minor 1, build 7601, platform NT (2) ----
DWORD WINAPI GetVersion();
typedef struct _OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW, OSVERSIONINFO, *LPOSVERSIONINFOW, *LPOSVERSIONINFO;
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
// FALSE (ERROR_INSUFFICIENT_BUFFER) when dwOSVersionInfoSize is not sizeof(OSVERSIONINFOW).
BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info);
#define GetVersionEx GetVersionExW

// ---- processes ----
typedef struct _STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOW, STARTUPINFO, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_DEFAULT_ERROR_MODE 0x04000000
#define CREATE_NO_WINDOW 0x08000000
#define STILL_ACTIVE 259u

// Starts a program without a shell. The command line is split by the Windows rules (see
// lumarc/cmdline.h) into the program's arguments. With no application name the first word is the
// program, found on PATH when it has no '/'; an application name is used as it is. A program that
// is missing or cannot run fails the call (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED), as does a
// missing current directory (ERROR_DIRECTORY). `environment` is a block of "NAME=value" strings,
// wide with CREATE_UNICODE_ENVIRONMENT, else ANSI; the start-up information is not used (the
// child shares our standard streams). The handles are process objects, freed by CloseHandle; a
// child whose handles are all closed while it still runs is reaped later, never left a zombie.
BOOL WINAPI CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                           LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                           DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                           LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation);
BOOL WINAPI CloseHandle(HANDLE handle);
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// STILL_ACTIVE while the process runs; its exit status after, or 128 + n when signal n ended it.
BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// ---- message formatting ----
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
// From a string: %1..%99 are replaced by the inserts (with ARGUMENT_ARRAY, `arguments` is a
// DWORD_PTR array of wide strings; otherwise a va_list*), %n!fmt! gives a printf format for the
// insert (s, S, c, C, d, i, u, x, X, o with flags, width, precision and h, l, w, ll, I, I32,
// I64; no floating point), %% a percent sign, %n a line feed, %0 ends the output, and % before
// any other character gives that character ("%.", "%!", "% "). Null `arguments` with an insert
// in the text fails with ERROR_INVALID_PARAMETER; with IGNORE_INSERTS the inserts are copied as
// written. Without ALLOCATE_BUFFER `size` counts the buffer's wchar_t, terminator included (too
// small: ERROR_INSUFFICIENT_BUFFER); with it, `buffer` is really an LPWSTR* that receives a
// LocalAlloc'd text of at least `size` characters. Only FROM_STRING texts exist (otherwise
// ERROR_MR_MID_NOT_FOUND). Returns the length without the terminator, 0 on failure.
DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                            LPWSTR buffer, DWORD size, va_list *arguments);

// ---- local memory ----
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL WINAPI LocalFree(HLOCAL mem);

// Global memory, as the clipboard takes its data: a block that knows its size. Locking gives
// the block's address (blocks never move); GlobalUnlock answers FALSE, as for the last lock.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID WINAPI GlobalLock(HGLOBAL mem);
BOOL WINAPI GlobalUnlock(HGLOBAL mem);
SIZE_T WINAPI GlobalSize(HGLOBAL mem);
HGLOBAL WINAPI GlobalFree(HGLOBAL mem);

// ---- temporary files ----
// $TEMP, else $TMP (an empty value counts as missing), else $TMPDIR, else "/tmp"; always ending
// in "/". Returns the length, or the size needed (with terminator) when the buffer is too small.
DWORD WINAPI GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// "<path>/<first 3 characters of prefix><hex number>.TMP" into a MAX_PATH buffer. With `unique`
// 0 a free number is found and the file created empty (the number is returned); otherwise the
// name is only made and `unique` returned. 0 on failure (ERROR_PATH_NOT_FOUND for a missing
// folder, ERROR_BUFFER_OVERFLOW when the name would not fit MAX_PATH).
UINT WINAPI GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);

// ---- code pages (ICU converters) ----
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400
// The system ANSI code page: $LUMARC_ACP when set to a valid code page, else 1252.
UINT WINAPI GetACP();
UINT WINAPI GetOEMCP();
// TRUE when a converter exists for the code page.
BOOL WINAPI IsValidCodePage(UINT codePage);
// Windows conventions: -1 length means zero-terminated (the terminator is converted and counted);
// size 0 asks for the size needed; `wide` counts wchar_t (UTF-32 on Linux); a buffer too small
// fails with ERROR_INSUFFICIENT_BUFFER. Bytes that are not valid in the page become U+FFFD, or
// fail with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS. Characters the page lacks
// become the default character ('?' unless given) and set *usedDefaultChar; there is no best-fit
// mapping, as if WC_NO_BEST_FIT_CHARS were always given. For UTF-7 and UTF-8 the default
// character arguments must be null, as on Windows.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                               LPWSTR wide, int wideLength);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength,
                               LPSTR multiByte, int multiByteLength, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);

// ---- string resources ----
// Looks up string `id` in the table that the module registered (lumarc/resources.h); copies at
// most size-1 characters and terminates. 0 when there is no such string. A null module means the
// process executable. With size 0, `buffer` receives a read-only pointer to the text.
int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
// The same through the system ANSI code page; `size` counts bytes.
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);

} // extern "C"
