// CDumpContext: text out to a file (UTF-8) or to the debugger output.
#include "lumarc/mfc/dump_context.h"

#include "lumarc/mfc/file.h"
#include "lumarc/mfc/runtime_class.h"

#include <lumarc/text.h>
#include <winbase.h>

#include <string>

// Turns values and objects into diagnostic text and sends it to a file as UTF-8, or to the
// debugger when no file is set. The operators for strings and numbers format their value and pass
// it to Output, which picks the destination, while objects write themselves through Dump. Each
// operator returns the context, so calls can be chained.
CDumpContext afxDump;

CDumpContext::CDumpContext(CFile *file) : m_pFile(file) {}

// Null text is dropped here, which is why the string operators substitute "(NULL)" beforehand.
void CDumpContext::Output(const wchar_t *text) {
    if (text == nullptr)
        return;
    if (m_pFile == nullptr) {
        OutputDebugStringW(text);
        return;
    }
    std::string utf8 = lumarc::text::ToUtf8(text);
    // The length is in UTF-8 bytes, not characters: a single "é" writes 2.
    m_pFile->Write(utf8.data(), static_cast<UINT>(utf8.size()));
}

CDumpContext &CDumpContext::operator<<(LPCWSTR text) {
    Output(text == nullptr ? L"(NULL)" : text);
    return *this;
}

CDumpContext &CDumpContext::operator<<(LPCSTR text) {
    // The temporary CString lives until the end of the full statement, so its buffer is still
    // valid inside Output.
    Output(text == nullptr ? L"(NULL)" : CString(text).GetString());
    return *this;
}

CDumpContext &CDumpContext::operator<<(const CString &text) {
    Output(text.GetString());
    return *this;
}

CDumpContext &CDumpContext::operator<<(const void *pointer) {
    CString text;
    text.Format(L"$%p", pointer);
    Output(text);
    return *this;
}

// A null object prints NULL without brackets, unlike a null string.
CDumpContext &CDumpContext::operator<<(const CObject *object) {
    if (object == nullptr)
        Output(L"NULL");
    else
        object->Dump(*this);
    return *this;
}

CDumpContext &CDumpContext::operator<<(const CObject &object) {
    object.Dump(*this);
    return *this;
}

CDumpContext &CDumpContext::operator<<(int value) {
    Output(std::to_wstring(value).c_str());
    return *this;
}

CDumpContext &CDumpContext::operator<<(UINT value) {
    Output(std::to_wstring(value).c_str());
    return *this;
}

CDumpContext &CDumpContext::operator<<(long value) {
    Output(std::to_wstring(value).c_str());
    return *this;
}

CDumpContext &CDumpContext::operator<<(unsigned long value) {
    Output(std::to_wstring(value).c_str());
    return *this;
}

CDumpContext &CDumpContext::operator<<(long long value) {
    Output(std::to_wstring(value).c_str());
    return *this;
}

CDumpContext &CDumpContext::operator<<(unsigned long long value) {
    Output(std::to_wstring(value).c_str());
    return *this;
}

CDumpContext &CDumpContext::operator<<(double value) {
    CString text;
    // %g keeps six significant digits, so 1234567.0 appears as 1.23457e+06.
    text.Format(L"%g", value);
    Output(text);
    return *this;
}

// Widened to UINT so that a byte prints as a number: 65 gives "65", not "A".
CDumpContext &CDumpContext::operator<<(BYTE value) { return *this << static_cast<UINT>(value); }

CDumpContext &CDumpContext::operator<<(WORD value) { return *this << static_cast<UINT>(value); }

// Prints upper-case digits without padding, so 255 becomes 0xFF.
CDumpContext &CDumpContext::DumpAsHex(ULONGLONG value) {
    CString text;
    text.Format(L"0x%I64X", value);
    Output(text);
    return *this;
}

// Writes one line per row, each starting with the prefix; a width of zero or less becomes 16. With
// 20 bytes and width 16 the rows start at 0 and 16, and the second holds 4 bytes. A count of zero
// or less prints nothing.
void CDumpContext::HexDump(LPCWSTR prefix, const BYTE *data, int bytes, int width) {
    if (width <= 0)
        width = 16;
    for (int row = 0; row < bytes; row += width) {
        CString line(prefix);
        for (int i = row; i < bytes && i < row + width; ++i)
            line.AppendFormat(L" %02X", data[i]);
        line += L"\n";
        Output(line);
    }
}
