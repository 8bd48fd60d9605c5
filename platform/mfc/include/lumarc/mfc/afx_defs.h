// The small definitions every MFC-style header shares: calling-convention and export markers,
// the opaque POSITION of the collections, and the diagnostic macros. Diagnostics follow the
// release build of the framework: ASSERT and TRACE check and print nothing, VERIFY still runs
// its expression.
#pragma once

#include <windef.h>

#include <cstddef>

#define AFXAPI
#define AFX_CDECL
#define PASCAL
#define AFX_EXT_CLASS
#define AFX_EXT_API
#define AFX_EXT_DATA
#define AFX_CORE_DATA
#define AFX_DATA
#define AFX_STATIC
#define AFX_INLINE inline
#define AFX_COMDAT
#define afx_msg
#define DEBUG_NEW new

// An iteration cursor of the lists and maps: opaque to callers, a node address inside.
struct __POSITION {};
typedef __POSITION *POSITION;

#ifndef BEFORE_START_POSITION
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))
#endif

namespace lumarc::mfc::detail {
// Never called: lets the diagnostic macros name their arguments in an unevaluated operand, so
// variables used only in a TRACE or ASSERT do not become "unused".
template <typename... Args> int Unevaluated(const Args &...);
} // namespace lumarc::mfc::detail

#define ASSERT(expression) (static_cast<void>(sizeof(!(expression))))
#define ASSERT_VALID(pointer) (static_cast<void>(sizeof(pointer)))
#define ASSERT_KINDOF(class_name, object) (static_cast<void>(sizeof(object)))
#define VERIFY(expression) (static_cast<void>(expression))
#define TRACE(...) (static_cast<void>(sizeof(::lumarc::mfc::detail::Unevaluated(__VA_ARGS__))))
#define TRACE0(text) TRACE(text)
#define TRACE1(text, a) TRACE(text, a)
#define TRACE2(text, a, b) TRACE(text, a, b)
#define TRACE3(text, a, b, c) TRACE(text, a, b, c)
#define UNUSED(x) (static_cast<void>(x))
#define UNUSED_ALWAYS(x) (static_cast<void>(x))
#ifndef _countof
#define _countof(array) (sizeof(array) / sizeof((array)[0]))
#endif

// Whether [address, address + bytes) may be used; on this system only a null pointer (with a
// non-zero size) is known to be invalid.
BOOL AFXAPI AfxIsValidAddress(const void *address, UINT_PTR bytes, BOOL readWrite = TRUE);
BOOL AFXAPI AfxIsValidString(const wchar_t *text, int length = -1);
BOOL AFXAPI AfxIsValidString(const char *text, int length = -1);
