// CDumpContext: where CObject::Dump writes. To a CFile (UTF-8) when given one, else to the
// debugger output (OutputDebugStringW).
#pragma once

#include "afxstr.h"

class CFile;
class CObject;

class CDumpContext {
public:
    explicit CDumpContext(CFile *file = nullptr);
    // A copy would carry its own depth while writing to the same file, so contexts are passed by
    // reference.
    CDumpContext(const CDumpContext &) = delete;
    CDumpContext &operator=(const CDumpContext &) = delete;

    int GetDepth() const { return m_nDepth; }
    void SetDepth(int depth) { m_nDepth = depth; }

    CDumpContext &operator<<(LPCWSTR text);
    CDumpContext &operator<<(LPCSTR text);
    CDumpContext &operator<<(const CString &text);
    CDumpContext &operator<<(const void *pointer);
    // A pointer to a class derived from CObject lands here only where that class is fully defined;
    // with just a forward declaration it converts to const void * instead.
    CDumpContext &operator<<(const CObject *object);
    CDumpContext &operator<<(const CObject &object);
    CDumpContext &operator<<(int value);
    CDumpContext &operator<<(UINT value);
    CDumpContext &operator<<(long value);
    CDumpContext &operator<<(unsigned long value);
    CDumpContext &operator<<(long long value);
    CDumpContext &operator<<(unsigned long long value);
    CDumpContext &operator<<(double value);
    CDumpContext &operator<<(BYTE value);
    CDumpContext &operator<<(WORD value);
    // A negative int is sign-extended on the way in: -1 arrives as 0xFFFFFFFFFFFFFFFF, not
    // 0xFFFFFFFF.
    CDumpContext &DumpAsHex(ULONGLONG value);
    void HexDump(LPCWSTR prefix, const BYTE *data, int bytes, int width);
    void Flush() {}

    int m_nDepth = 0;

private:
    void Output(const wchar_t *text);

    // Not owned: no destructor closes or deletes it, so the file must outlive its use here.
    CFile *m_pFile;
};

// Shared by its users, so a depth set here stays until someone resets it.
extern CDumpContext afxDump;
