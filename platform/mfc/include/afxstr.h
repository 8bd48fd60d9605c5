// CString: the framework's wide string (wchar_t, one UTF-32 unit per character on this system).
// Index rules, clamping and results follow the framework's release build; case mapping,
// case-insensitive comparison and collation go through ICU; Format follows the Windows wide
// printf rules (%s wide, %S narrow) with its own formatter.
#pragma once

#include "lumarc/mfc/afx_defs.h"
#include "lumarc/mfc/format_arg.h"
#include "oleauto_bstr.h"

#include <cstdarg>
#include <string>

class CString {
public:
    CString() = default;
    CString(const CString &other) = default;
    CString(CString &&other) noexcept = default;
    // A null pointer gives an empty string; a value below 0x10000 is a string resource id
    // (MAKEINTRESOURCE), loaded through the module's resource chain.
    CString(const wchar_t *text);
    CString(const wchar_t *text, int length);
    // Narrow text is converted through the system ANSI code page.
    CString(const char *text);
    CString(const char *text, int length);
    CString(const unsigned char *text);
    explicit CString(wchar_t ch, int repeat = 1);
    explicit CString(char ch, int repeat = 1);
    ~CString() = default;

    CString &operator=(const CString &other) = default;
    CString &operator=(CString &&other) noexcept = default;
    CString &operator=(const wchar_t *text);
    CString &operator=(const char *text);
    CString &operator=(wchar_t ch);
    CString &operator=(char ch);

    CString &operator+=(const CString &text);
    CString &operator+=(const wchar_t *text);
    CString &operator+=(const char *text);
    CString &operator+=(wchar_t ch);
    CString &operator+=(char ch);

    int GetLength() const { return static_cast<int>(text_.size()); }
    BOOL IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }
    // Index == length reads the terminator; beyond that throws CInvalidArgException*.
    wchar_t GetAt(int index) const;
    wchar_t operator[](int index) const { return GetAt(index); }
    void SetAt(int index, wchar_t ch);
    const wchar_t *GetString() const { return text_.c_str(); }
    operator const wchar_t *() const { return text_.c_str(); }
    void SetString(const wchar_t *text);
    void SetString(const wchar_t *text, int length);
    void Append(const wchar_t *text);
    void Append(const wchar_t *text, int length);
    void Append(const CString &text);
    void AppendChar(wchar_t ch);
    void Truncate(int length);

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString SpanIncluding(const wchar_t *charSet) const;
    CString SpanExcluding(const wchar_t *charSet) const;
    CString Tokenize(const wchar_t *tokens, int &start) const;

    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t *sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t *charSet) const;

    int Replace(wchar_t oldChar, wchar_t newChar);
    int Replace(const wchar_t *oldText, const wchar_t *newText);
    int Remove(wchar_t ch);
    int Delete(int index, int count = 1);
    int Insert(int index, wchar_t ch);
    int Insert(int index, const wchar_t *text);

    CString &MakeUpper();
    CString &MakeLower();
    CString &MakeReverse();
    CString &Trim();
    CString &Trim(wchar_t target);
    CString &Trim(const wchar_t *targets);
    CString &TrimLeft();
    CString &TrimLeft(wchar_t target);
    CString &TrimLeft(const wchar_t *targets);
    CString &TrimRight();
    CString &TrimRight(wchar_t target);
    CString &TrimRight(const wchar_t *targets);

    // Ordinal by code point; NoCase compares ICU simple case foldings. Results are -1, 0, 1.
    int Compare(const wchar_t *other) const;
    int CompareNoCase(const wchar_t *other) const;
    // ICU collator of the default locale; NoCase uses secondary strength.
    int Collate(const wchar_t *other) const;
    int CollateNoCase(const wchar_t *other) const;

    // FALSE (and the string unchanged) when no module of the resource chain has the id.
    BOOL LoadString(UINT id);

    // Windows wide printf rules: %s %ls %ws wide text, %S %hs narrow (system code page), %c wide
    // and %C %hc narrow characters, h/l/no size = 32 bits (h: 16), ll/I64 = 64, I/z = pointer.
    template <typename... Args> void Format(const wchar_t *format, const Args &...args) {
        const lumarc::mfc::FormatArg list[] = {lumarc::mfc::FormatArg(args)...,
                                               lumarc::mfc::FormatArg(nullptr)};
        text_.clear();
        AppendFormatArgs(format, list, sizeof...(Args));
    }
    template <typename... Args> void Format(UINT formatId, const Args &...args) {
        CString format;
        format.LoadString(formatId);
        Format(format.GetString(), args...);
    }
    template <typename... Args> void AppendFormat(const wchar_t *format, const Args &...args) {
        const lumarc::mfc::FormatArg list[] = {lumarc::mfc::FormatArg(args)...,
                                               lumarc::mfc::FormatArg(nullptr)};
        AppendFormatArgs(format, list, sizeof...(Args));
    }
    void FormatV(const wchar_t *format, va_list args);
    void AppendFormatV(const wchar_t *format, va_list args);
    // FormatMessageW's %1..%99 inserts; each argument is one DWORD_PTR (texts as pointers).
    template <typename... Args> void FormatMessage(const wchar_t *format, const Args &...args) {
        const DWORD_PTR list[] = {MessageArgument(args)..., 0};
        FormatMessageArray(format, list);
    }

    wchar_t *GetBuffer();
    // A writable buffer of at least `minLength` characters plus terminator, holding the text.
    wchar_t *GetBuffer(int minLength);
    wchar_t *GetBufferSetLength(int length);
    // -1: the text runs up to the first terminator inside the buffer.
    void ReleaseBuffer(int newLength = -1);
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
    void Preallocate(int length);
    void FreeExtra();
    wchar_t *LockBuffer() { return GetBuffer(); }
    void UnlockBuffer() {}

    BSTR AllocSysString() const;
    BSTR SetSysString(BSTR *target) const;

private:
    static DWORD_PTR MessageArgument(const CString &text) {
        return reinterpret_cast<DWORD_PTR>(text.GetString());
    }
    template <typename T> static DWORD_PTR MessageArgument(T *pointer) {
        return reinterpret_cast<DWORD_PTR>(pointer);
    }
    template <typename T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    static DWORD_PTR MessageArgument(T value) {
        return static_cast<DWORD_PTR>(value);
    }
    void AppendFormatArgs(const wchar_t *format, const lumarc::mfc::FormatArg *args, size_t count);
    void FormatMessageArray(const wchar_t *format, const DWORD_PTR *args);

    std::wstring text_;
};

typedef CString CStringW;

CString operator+(const CString &left, const CString &right);
CString operator+(const CString &left, const wchar_t *right);
CString operator+(const wchar_t *left, const CString &right);
CString operator+(const CString &left, wchar_t right);
CString operator+(wchar_t left, const CString &right);
CString operator+(const CString &left, const char *right);
CString operator+(const char *left, const CString &right);

bool operator==(const CString &left, const CString &right);
bool operator==(const CString &left, const wchar_t *right);
bool operator==(const wchar_t *left, const CString &right);
bool operator==(const CString &left, wchar_t right);
bool operator==(wchar_t left, const CString &right);
bool operator==(const CString &left, const char *right);
bool operator==(const char *left, const CString &right);
bool operator!=(const CString &left, const CString &right);
bool operator!=(const CString &left, const wchar_t *right);
bool operator!=(const wchar_t *left, const CString &right);
bool operator!=(const CString &left, wchar_t right);
bool operator!=(wchar_t left, const CString &right);
bool operator!=(const CString &left, const char *right);
bool operator!=(const char *left, const CString &right);
bool operator<(const CString &left, const CString &right);
bool operator<(const CString &left, const wchar_t *right);
bool operator<(const wchar_t *left, const CString &right);
bool operator>(const CString &left, const CString &right);
bool operator>(const CString &left, const wchar_t *right);
bool operator>(const wchar_t *left, const CString &right);
bool operator<=(const CString &left, const CString &right);
bool operator<=(const CString &left, const wchar_t *right);
bool operator<=(const wchar_t *left, const CString &right);
bool operator>=(const CString &left, const CString &right);
bool operator>=(const CString &left, const wchar_t *right);
bool operator>=(const wchar_t *left, const CString &right);
