// CString: construction, assignment, concatenation, searching, editing and buffers. The index
// rules follow the framework's release build: positions are clamped where it clamps and throw
// CInvalidArgException* where it throws.
#include "afxstr.h"

#include "lumarc/mfc/exceptions.h"
#include "lumarc/mfc/resource_strings.h"

#include <winbase.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

std::wstring FromAnsi(const char *text, int length) {
    // Negative lengths must stop here, because MultiByteToWideChar reads -1 as "up to the
    // terminator" and treats zero as an error.
    if (text == nullptr || length <= 0)
        return std::wstring();
    // The first call has no buffer and only reports the size; the second converts. If the second
    // fails, the resize below leaves an empty text.
    int needed = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (needed <= 0)
        return std::wstring();
    std::wstring result(static_cast<size_t>(needed), L'\0');
    int written = MultiByteToWideChar(CP_ACP, 0, text, length, result.data(), needed);
    result.resize(static_cast<size_t>(std::max(written, 0)));
    return result;
}

std::wstring FromAnsi(const char *text) {
    return text == nullptr ? std::wstring() : FromAnsi(text, static_cast<int>(std::strlen(text)));
}

// By the Windows convention a pointer value below 0x10000 is a resource number, not an address, so
// this has to be asked before the text is read. Null is not an ID.
bool IsResourceId(const wchar_t *text) {
    return text != nullptr && reinterpret_cast<uintptr_t>(text) < 0x10000;
}

// wcschr also finds the set's terminator, so the test of ch keeps a NUL character from counting as
// a member.
bool InSet(const wchar_t *set, wchar_t ch) { return set != nullptr && std::wcschr(set, ch) && ch; }

} // namespace

// A resource ID in place of a text loads that string; an unknown ID leaves the new object empty,
// as does null.
CString::CString(const wchar_t *text) {
    if (IsResourceId(text)) {
        LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(text)));
        return;
    }
    if (text != nullptr)
        text_ = text;
}

// Copies exactly length characters, embedded NULs included. A null text is accepted only with
// length zero.
CString::CString(const wchar_t *text, int length) {
    if (length < 0)
        AfxThrowInvalidArgException();
    if (text == nullptr) {
        if (length > 0)
            AfxThrowInvalidArgException();
        return;
    }
    text_.assign(text, static_cast<size_t>(length));
}

CString::CString(const char *text) : text_(FromAnsi(text)) {}

// A negative length throws, but a null text gives an empty string whatever the length, unlike the
// wide constructor.
CString::CString(const char *text, int length) {
    if (length < 0)
        AfxThrowInvalidArgException();
    text_ = FromAnsi(text, length);
}

CString::CString(const unsigned char *text) : CString(reinterpret_cast<const char *>(text)) {}

CString::CString(wchar_t ch, int repeat) {
    if (repeat > 0)
        text_.assign(static_cast<size_t>(repeat), ch);
}

CString::CString(char ch, int repeat) {
    if (repeat <= 0)
        return;
    // The character is converted once and the result repeated, whatever number of wide characters
    // the code page yields for it.
    std::wstring one = FromAnsi(&ch, 1);
    for (int i = 0; i < repeat; ++i)
        text_ += one;
}

CString &CString::operator=(const wchar_t *text) {
    if (IsResourceId(text)) {
        // LoadString keeps the old text when the ID is unknown, so without this clear a failed
        // load would leave the previous value in place.
        text_.clear();
        LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(text)));
        return *this;
    }
    SetString(text);
    return *this;
}

CString &CString::operator=(const char *text) {
    text_ = FromAnsi(text);
    return *this;
}

CString &CString::operator=(wchar_t ch) {
    text_.assign(1, ch);
    return *this;
}

CString &CString::operator=(char ch) {
    text_ = FromAnsi(&ch, 1);
    return *this;
}

CString &CString::operator+=(const CString &text) {
    text_ += text.text_;
    return *this;
}

// Unlike assignment, this does not look for resource IDs: the pointer must be null, which adds
// nothing, or a real text.
CString &CString::operator+=(const wchar_t *text) {
    Append(text);
    return *this;
}

CString &CString::operator+=(const char *text) {
    text_ += FromAnsi(text);
    return *this;
}

CString &CString::operator+=(wchar_t ch) {
    text_ += ch;
    return *this;
}

CString &CString::operator+=(char ch) {
    text_ += FromAnsi(&ch, 1);
    return *this;
}

wchar_t CString::GetAt(int index) const {
    // The index may equal the length, which reads the terminator: GetAt(3) on "abc" returns NUL.
    // SetAt refuses that index, since the terminator must not be overwritten.
    if (index < 0 || index > GetLength())
        AfxThrowInvalidArgException();
    return text_.c_str()[index];
}

void CString::SetAt(int index, wchar_t ch) {
    if (index < 0 || index >= GetLength())
        AfxThrowInvalidArgException();
    text_[static_cast<size_t>(index)] = ch;
}

void CString::SetString(const wchar_t *text) {
    if (text == nullptr)
        text_.clear();
    else
        text_.assign(text);
}

void CString::SetString(const wchar_t *text, int length) {
    if (length < 0 || (text == nullptr && length > 0))
        AfxThrowInvalidArgException();
    // Zero is handled apart because a null text with length zero passes the check above and must
    // not reach assign.
    if (length == 0)
        text_.clear();
    else
        text_.assign(text, static_cast<size_t>(length));
}

void CString::Append(const wchar_t *text) {
    if (text != nullptr)
        text_.append(text);
}

void CString::Append(const wchar_t *text, int length) {
    if (length < 0 || (text == nullptr && length > 0))
        AfxThrowInvalidArgException();
    if (length > 0)
        text_.append(text, static_cast<size_t>(length));
}

void CString::Append(const CString &text) { text_ += text.text_; }

void CString::AppendChar(wchar_t ch) { text_ += ch; }

// Can only shorten; a length beyond the current one throws instead of padding.
void CString::Truncate(int length) {
    if (length < 0 || length > GetLength())
        AfxThrowInvalidArgException();
    text_.resize(static_cast<size_t>(length));
}

// A negative count gives an empty string and one past the end gives the whole text; neither
// throws.
CString CString::Left(int count) const {
    count = std::max(count, 0);
    if (count >= GetLength())
        return *this;
    return CString(text_.c_str(), count);
}

CString CString::Right(int count) const {
    count = std::max(count, 0);
    if (count >= GetLength())
        return *this;
    // For "abcde" and a count of 2 the copy starts at 5 - 2 = 3 and gives "de".
    return CString(text_.c_str() + GetLength() - count, count);
}

// When first lies past the end the remainder is negative, and the two-argument form turns it into
// zero.
CString CString::Mid(int first) const { return Mid(first, GetLength() - std::max(first, 0)); }

CString CString::Mid(int first, int count) const {
    first = std::max(first, 0);
    count = std::max(count, 0);
    if (first > GetLength())
        count = 0;
    else if (count > GetLength() - first)
        count = GetLength() - first;
    if (first == 0 && count == GetLength())
        return *this;
    return CString(text_.c_str() + first, count);
}

// Returns the leading run made up of characters in the set: "aab1" with "ab" gives "aab". A null
// set matches nothing.
CString CString::SpanIncluding(const wchar_t *charSet) const {
    size_t end = charSet == nullptr ? 0 : std::wcsspn(text_.c_str(), charSet);
    return Left(static_cast<int>(end));
}

CString CString::SpanExcluding(const wchar_t *charSet) const {
    // A null set excludes nothing, so the whole text comes back.
    size_t end = charSet == nullptr ? text_.size() : std::wcscspn(text_.c_str(), charSet);
    return Left(static_cast<int>(end));
}

// The caller starts at 0 and passes the same start back until it becomes -1, which a further call
// would reject by throwing. On "a,,b" with a comma, the first call returns "a" and sets start to
// 2; the second skips the other comma, returns "b" and sets start to 5; the third finds 5 past the
// end and sets -1. Runs of delimiters therefore never yield empty tokens.
CString CString::Tokenize(const wchar_t *tokens, int &start) const {
    if (start < 0)
        AfxThrowInvalidArgException();
    // Without delimiters the rest of the text is one token, and start is not moved.
    if (tokens == nullptr || *tokens == L'\0') {
        if (start < GetLength())
            return Mid(start);
    } else if (start < GetLength()) {
        const wchar_t *place = text_.c_str() + start;
        auto including = static_cast<int>(std::wcsspn(place, tokens));
        if (start + including < GetLength()) {
            auto excluding = static_cast<int>(std::wcscspn(place + including, tokens));
            int from = start + including;
            // The extra one steps over the delimiter that ended the token. After the last token
            // this can exceed the length, which the next call's range check takes as the end.
            start = from + excluding + 1;
            return Mid(from, excluding);
        }
    }
    start = -1;
    return CString();
}

int CString::Find(wchar_t ch, int start) const {
    if (start < 0 || start >= GetLength())
        return -1;
    size_t found = text_.find(ch, static_cast<size_t>(start));
    return found == std::wstring::npos ? -1 : static_cast<int>(found);
}

int CString::Find(const wchar_t *sub, int start) const {
    // Start may equal the length here, unlike in the character search, so an empty sub is found at
    // the very end: position 3 in "abc".
    if (sub == nullptr || start < 0 || start > GetLength())
        return -1;
    size_t found = text_.find(sub, static_cast<size_t>(start));
    return found == std::wstring::npos ? -1 : static_cast<int>(found);
}

int CString::ReverseFind(wchar_t ch) const {
    size_t found = text_.rfind(ch);
    return found == std::wstring::npos ? -1 : static_cast<int>(found);
}

int CString::FindOneOf(const wchar_t *charSet) const {
    if (charSet == nullptr || *charSet == L'\0')
        return -1;
    size_t found = text_.find_first_of(charSet);
    return found == std::wstring::npos ? -1 : static_cast<int>(found);
}

int CString::Replace(wchar_t oldChar, wchar_t newChar) {
    int count = 0;
    for (wchar_t &ch : text_) {
        if (ch == oldChar) {
            ch = newChar;
            ++count;
        }
    }
    return count;
}

// Replaces matches from left to right without overlap and does not search the inserted text again:
// in "aaa", "aa" to "b" gives "ba" and a count of 1. A null newText deletes the matches.
int CString::Replace(const wchar_t *oldText, const wchar_t *newText) {
    if (oldText == nullptr || *oldText == L'\0')
        return 0;
    std::wstring_view from(oldText);
    std::wstring_view to(newText == nullptr ? L"" : newText);
    // The text is rebuilt aside and swapped in at the end, so oldText and newText may even point
    // into this string's own buffer.
    std::wstring result;
    int count = 0;
    size_t pos = 0;
    for (size_t found; (found = text_.find(from.data(), pos, from.size())) != std::wstring::npos;
         pos = found + from.size()) {
        result.append(text_, pos, found - pos);
        result.append(to);
        ++count;
    }
    if (count > 0) {
        // The part after the last match is still missing from the result and is added here.
        result.append(text_, pos, std::wstring::npos);
        text_.swap(result);
    }
    return count;
}

int CString::Remove(wchar_t ch) {
    auto newEnd = std::remove(text_.begin(), text_.end(), ch);
    // std::remove only moves the kept characters forward; the leftovers have to be counted before
    // erase drops them.
    auto count = static_cast<int>(text_.end() - newEnd);
    text_.erase(newEnd, text_.end());
    return count;
}

// Returns the new length, not the number removed. Delete(4, 10) on "abcdef" removes only 2
// characters and returns 4.
int CString::Delete(int index, int count) {
    index = std::max(index, 0);
    count = std::max(count, 0);
    if (index < GetLength() && count > 0) {
        count = std::min(count, GetLength() - index);
        text_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    }
    return GetLength();
}

int CString::Insert(int index, wchar_t ch) {
    // An index out of range is pulled to the nearest end, so a large one appends.
    index = std::clamp(index, 0, GetLength());
    text_.insert(text_.begin() + index, ch);
    return GetLength();
}

int CString::Insert(int index, const wchar_t *text) {
    index = std::clamp(index, 0, GetLength());
    if (text != nullptr)
        text_.insert(static_cast<size_t>(index), text);
    return GetLength();
}

CString &CString::MakeReverse() {
    std::reverse(text_.begin(), text_.end());
    return *this;
}

// The right end goes first, so the left trim has less text to move.
CString &CString::Trim() { return TrimRight().TrimLeft(); }
CString &CString::Trim(wchar_t target) { return TrimRight(target).TrimLeft(target); }
CString &CString::Trim(const wchar_t *targets) { return TrimRight(targets).TrimLeft(targets); }

CString &CString::TrimLeft(wchar_t target) {
    size_t first = text_.find_first_not_of(target);
    // When every character is the target there is no first other one, and the whole text goes.
    text_.erase(0, first == std::wstring::npos ? text_.size() : first);
    return *this;
}

CString &CString::TrimLeft(const wchar_t *targets) {
    // An empty set trims nothing; it does not fall back to white space.
    if (targets == nullptr || *targets == L'\0')
        return *this;
    size_t first = 0;
    while (first < text_.size() && InSet(targets, text_[first]))
        ++first;
    text_.erase(0, first);
    return *this;
}

CString &CString::TrimRight(wchar_t target) {
    size_t last = text_.find_last_not_of(target);
    // For "ab--" the last character to keep is at 1, so the erase starts at 2. If none is kept, it
    // starts at 0.
    text_.erase(last == std::wstring::npos ? 0 : last + 1);
    return *this;
}

CString &CString::TrimRight(const wchar_t *targets) {
    if (targets == nullptr || *targets == L'\0')
        return *this;
    size_t end = text_.size();
    while (end > 0 && InSet(targets, text_[end - 1]))
        --end;
    text_.erase(end);
    return *this;
}

// The text changes only when the ID is found, so a caller that wants an empty string on failure
// must clear it first.
BOOL CString::LoadString(UINT id) {
    const wchar_t *text = lumarc::mfc::FindStringResource(id);
    if (text == nullptr)
        return FALSE;
    text_ = text;
    return TRUE;
}

// The pointer leads into the string's own storage and stops being valid once a later change
// reallocates it.
wchar_t *CString::GetBuffer() { return text_.data(); }

wchar_t *CString::GetBuffer(int minLength) {
    if (minLength < 0)
        AfxThrowInvalidArgException();
    // Grows but never shrinks, filling with NULs that count as text until ReleaseBuffer cuts them
    // off. "abc" with a minimum of 10 becomes 10 characters long; ReleaseBuffer(-1) then finds the
    // first NUL and returns it to 3.
    if (static_cast<size_t>(minLength) > text_.size())
        text_.resize(static_cast<size_t>(minLength), L'\0');
    return text_.data();
}

wchar_t *CString::GetBufferSetLength(int length) {
    if (length < 0)
        AfxThrowInvalidArgException();
    // Unlike GetBuffer(int), this also cuts a longer text down to the given length.
    text_.resize(static_cast<size_t>(length), L'\0');
    return text_.data();
}

// A negative length means "measure up to the first NUL", so a caller whose data contains NULs must
// pass the length. A length beyond the size obtained earlier throws.
void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0)
        newLength = static_cast<int>(std::wcslen(text_.c_str()));
    if (static_cast<size_t>(newLength) > text_.size())
        AfxThrowInvalidArgException();
    text_.resize(static_cast<size_t>(newLength));
}

void CString::Preallocate(int length) {
    if (length > 0)
        text_.reserve(static_cast<size_t>(length));
}

void CString::FreeExtra() { text_.shrink_to_fit(); }

// The caller owns the result and releases it with SysFreeString. The explicit length carries
// embedded NULs across.
BSTR CString::AllocSysString() const {
    BSTR result = SysAllocStringLen(text_.c_str(), static_cast<UINT>(text_.size()));
    if (result == nullptr)
        AfxThrowMemoryException();
    return result;
}

// Reallocates the BSTR already held by target, which must therefore be null or valid on entry. The
// returned value is that same string, not a second one to free.
BSTR CString::SetSysString(BSTR *target) const {
    if (!SysReAllocStringLen(target, text_.c_str(), static_cast<UINT>(text_.size())))
        AfxThrowMemoryException();
    return *target;
}

// The operator+ overloads extend a copy of the left operand, so neither operand changes.
CString operator+(const CString &left, const CString &right) {
    CString result(left);
    result += right;
    return result;
}
CString operator+(const CString &left, const wchar_t *right) {
    CString result(left);
    result += right;
    return result;
}
CString operator+(const wchar_t *left, const CString &right) {
    // The wide constructor runs here, so a resource ID on the left is loaded as a string.
    CString result(left);
    result += right;
    return result;
}
CString operator+(const CString &left, wchar_t right) {
    CString result(left);
    result += right;
    return result;
}
CString operator+(wchar_t left, const CString &right) {
    CString result(left);
    result += right;
    return result;
}
CString operator+(const CString &left, const char *right) {
    CString result(left);
    result += right;
    return result;
}
CString operator+(const char *left, const CString &right) {
    CString result(left);
    result += right;
    return result;
}

namespace {
// Lets a null pointer compare as an empty text.
const wchar_t *Safe(const wchar_t *text) { return text == nullptr ? L"" : text; }
} // namespace

// These comparisons rest on Compare, which is ordinal, distinguishes case and stops at the first
// NUL, so any text after an embedded NUL plays no part.
bool operator==(const CString &l, const CString &r) { return l.Compare(r) == 0; }
bool operator==(const CString &l, const wchar_t *r) { return l.Compare(Safe(r)) == 0; }
bool operator==(const wchar_t *l, const CString &r) { return r.Compare(Safe(l)) == 0; }
// True only for a string of exactly one character; the length test comes first so that an empty
// string never matches, even against NUL.
bool operator==(const CString &l, wchar_t r) { return l.GetLength() == 1 && l[0] == r; }
bool operator==(wchar_t l, const CString &r) { return r == l; }
// The narrow text is converted to wide first, so a null pointer equals an empty string.
bool operator==(const CString &l, const char *r) { return l == CString(r); }
bool operator==(const char *l, const CString &r) { return r == CString(l); }
bool operator!=(const CString &l, const CString &r) { return !(l == r); }
bool operator!=(const CString &l, const wchar_t *r) { return !(l == r); }
bool operator!=(const wchar_t *l, const CString &r) { return !(l == r); }
bool operator!=(const CString &l, wchar_t r) { return !(l == r); }
bool operator!=(wchar_t l, const CString &r) { return !(l == r); }
bool operator!=(const CString &l, const char *r) { return !(l == r); }
bool operator!=(const char *l, const CString &r) { return !(l == r); }
bool operator<(const CString &l, const CString &r) { return l.Compare(r) < 0; }
bool operator<(const CString &l, const wchar_t *r) { return l.Compare(Safe(r)) < 0; }
// With the pointer on the left, the operands are swapped for Compare and the sign test is turned
// round: l < r is asked as r > l.
bool operator<(const wchar_t *l, const CString &r) { return r.Compare(Safe(l)) > 0; }
bool operator>(const CString &l, const CString &r) { return l.Compare(r) > 0; }
bool operator>(const CString &l, const wchar_t *r) { return l.Compare(Safe(r)) > 0; }
bool operator>(const wchar_t *l, const CString &r) { return r.Compare(Safe(l)) < 0; }
bool operator<=(const CString &l, const CString &r) { return l.Compare(r) <= 0; }
bool operator<=(const CString &l, const wchar_t *r) { return l.Compare(Safe(r)) <= 0; }
bool operator<=(const wchar_t *l, const CString &r) { return r.Compare(Safe(l)) >= 0; }
bool operator>=(const CString &l, const CString &r) { return l.Compare(r) >= 0; }
bool operator>=(const CString &l, const wchar_t *r) { return l.Compare(Safe(r)) >= 0; }
bool operator>=(const wchar_t *l, const CString &r) { return r.Compare(Safe(l)) <= 0; }

// Tagging the argument as wide makes RenderText read it as wide text under both %s and %S.
lumarc::mfc::FormatArg::FormatArg(const CString &text)
    : kind_(Kind::WideText), wide_(text.GetString()) {}
