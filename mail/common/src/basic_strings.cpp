// The BASIC string functions on wide text. Comparisons "as text" fold each character on its own
// (simple case folding) so positions in the folded text are positions in the original.
#include "mail/basic_strings.h"

#include "mail/basic_error.h"

#include "atlcom.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace lumarc::mail {
namespace {

// Implements one-based string calls over zero-based std::wstring. Callers pass positions from 1,
// each search or cut subtracts 1 on the way in, and searches add 1 on the way out, so 0 is free to
// mean "not found". Bad arguments are raised before any text is looked at. Searches and
// comparisons go through Prepare, which folds both sides or neither; Replace and Split then search
// the folded copies but cut their results out of the unfolded text, so the caller's letter case
// survives.
std::wstring FoldSimple(const std::wstring &text) {
    std::wstring folded(text);
    for (wchar_t &c : folded)
        c = static_cast<wchar_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    return folded;
}

// Both texts as the comparison sees them.
struct Operands {
    std::wstring text;
    std::wstring find;
};

// Returns copies in both modes, so the caller's strings stay as they were. Both sides must go
// through here together: a folded text searched for an unfolded "DB" would never match.
Operands Prepare(const std::wstring &text, const std::wstring &find, Compare compare) {
    if (compare == Compare::kText)
        return {FoldSimple(text), FoldSimple(find)};
    return {text, find};
}

void RequireNonNegative(long value) {
    if (value < 0)
        Raise(kErrInvalidArgument);
}

} // namespace

long InStr(long start, const std::wstring &text, const std::wstring &find, Compare compare) {
    if (start < 1)
        Raise(kErrInvalidArgument);
    auto length = static_cast<long>(text.size());
    // A start one past the end is still accepted: in "abc", start 4 with an empty find gives 4,
    // while start 5 gives 0.
    if (start > length + 1)
        return 0;
    if (find.empty())
        return start;
    Operands ops = Prepare(text, find, compare);
    size_t found = ops.text.find(ops.find, static_cast<size_t>(start - 1));
    return found == std::wstring::npos ? 0 : static_cast<long>(found) + 1;
}

long InStrRev(const std::wstring &text, const std::wstring &find, long start, Compare compare) {
    // -1 stands for "from the end" and is the only negative start accepted.
    if (start == 0 || start < -1)
        Raise(kErrInvalidArgument);
    auto length = static_cast<long>(text.size());
    if (start == -1)
        start = length;
    if (start > length)
        return 0;
    if (find.empty())
        return start;
    Operands ops = Prepare(text, find, compare);
    // Without this test the unsigned subtraction below would wrap to a huge position, and rfind
    // would then search the whole text instead of nothing.
    if (static_cast<long>(ops.find.size()) > start)
        return 0;
    // The match must end at or before `start`.
    size_t found = ops.text.rfind(ops.find, static_cast<size_t>(start) - ops.find.size());
    // For "a/b\c/d" with find "/" and start 5, rfind begins at index 4, passes over the slash at
    // index 5 and finds index 1, so the answer is 2.
    return found == std::wstring::npos ? 0 : static_cast<long>(found) + 1;
}

std::wstring Mid(const std::wstring &text, long start) {
    if (start < 1)
        Raise(kErrInvalidArgument);
    // Past the end is an empty result, not an error; substr itself would throw std::out_of_range
    // once its offset exceeds the size.
    if (static_cast<size_t>(start) > text.size())
        return L"";
    return text.substr(static_cast<size_t>(start - 1));
}

std::wstring Mid(const std::wstring &text, long start, long length) {
    if (start < 1)
        Raise(kErrInvalidArgument);
    RequireNonNegative(length);
    if (static_cast<size_t>(start) > text.size())
        return L"";
    // substr shortens a length that runs past the end, so no sum of start and length is formed
    // that could overflow.
    return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
}

std::wstring Left(const std::wstring &text, long length) {
    RequireNonNegative(length);
    return text.substr(0, static_cast<size_t>(length));
}

std::wstring Right(const std::wstring &text, long length) {
    RequireNonNegative(length);
    // The smaller count keeps the subtraction below from wrapping. Of 12 characters, Right 5
    // starts at index 7; Right 50 starts at 0 and gives the whole text.
    size_t count = std::min(text.size(), static_cast<size_t>(length));
    return text.substr(text.size() - count);
}

std::wstring LTrim(const std::wstring &text) {
    size_t first = text.find_first_not_of(L' ');
    // Text of spaces alone must be caught here, because substr with npos as its offset throws.
    return first == std::wstring::npos ? L"" : text.substr(first);
}

std::wstring RTrim(const std::wstring &text) {
    size_t last = text.find_last_not_of(L' ');
    return last == std::wstring::npos ? L"" : text.substr(0, last + 1);
}

std::wstring Trim(const std::wstring &text) { return LTrim(RTrim(text)); }

// Maps one character to one character, so the length never changes; UCase works the same way and
// therefore leaves "ß" as it is.
std::wstring LCase(const std::wstring &text) {
    std::wstring result(text);
    for (wchar_t &c : result)
        c = static_cast<wchar_t>(u_tolower(static_cast<UChar32>(c)));
    return result;
}

std::wstring UCase(const std::wstring &text) {
    std::wstring result(text);
    for (wchar_t &c : result)
        c = static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c)));
    return result;
}

int StrComp(const std::wstring &a, const std::wstring &b, Compare compare) {
    Operands ops = Prepare(a, b, compare);
    int order = ops.text.compare(ops.find);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::wstring Replace(const std::wstring &text, const std::wstring &find, const std::wstring &with,
                     long start, long count, Compare compare) {
    if (start < 1 || count < -1)
        Raise(kErrInvalidArgument);
    // Mid drops everything before start and also handles a start past the end, so the rest of the
    // function works on zero-based offsets into this shorter text.
    std::wstring rest = Mid(text, start);
    if (find.empty() || count == 0)
        return rest;
    Operands ops = Prepare(rest, find, compare);
    std::wstring result;
    size_t from = 0;
    for (long done = 0; count == -1 || done < count; ++done) {
        size_t found = ops.text.find(ops.find, from);
        if (found == std::wstring::npos)
            break;
        // Copies the unfolded stretch before the match. With "xAx", find "a" and text comparison,
        // the outer letters come from the original and only the "A" is exchanged.
        result.append(rest, from, found - from);
        result += with;
        // Goes on behind the match in the source, so text just inserted is never searched again
        // and a replacement containing find cannot loop.
        from = found + find.size();
    }
    result.append(rest, from, std::wstring::npos);
    return result;
}

std::vector<std::wstring> Split(const std::wstring &text, const std::wstring &delimiter, long limit,
                                Compare compare) {
    if (limit < -1)
        Raise(kErrInvalidArgument);
    std::vector<std::wstring> items;
    if (text.empty() || limit == 0)
        return items;
    if (delimiter.empty()) {
        items.push_back(text);
        return items;
    }
    Operands ops = Prepare(text, delimiter, compare);
    size_t from = 0;
    // Stops one short of the limit, because the remainder is always added after the loop. With
    // limit 2, "a;b;c" is cut once and gives "a" and "b;c"; limit 1 gives the whole text as one
    // item.
    while (limit == -1 || static_cast<long>(items.size()) < limit - 1) {
        size_t found = ops.text.find(ops.find, from);
        if (found == std::wstring::npos)
            break;
        items.push_back(text.substr(from, found - from));
        from = found + delimiter.size();
    }
    // Runs even when nothing is left, so "a;;b;" ends with an empty item: three delimiters, four
    // items.
    items.push_back(text.substr(from));
    return items;
}

std::wstring Join(const std::vector<std::wstring> &items, const std::wstring &delimiter) {
    std::wstring result;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            result += delimiter;
        result += items[i];
    }
    return result;
}

std::optional<std::vector<std::wstring>> SplitLines(const std::wstring &text) {
    if (text.empty())
        return std::nullopt;
    std::vector<std::wstring> items;
    size_t from = 0;
    while (from < text.size()) {
        // Tested only when more text remains, so exactly 32767 lines pass and the start of another
        // one raises the overflow error.
        if (items.size() == 32767)
            Raise(kErrOverflow);
        size_t feed = text.find(L'\n', from);
        if (feed == std::wstring::npos) {
            items.push_back(text.substr(from));
            break;
        }
        items.push_back(text.substr(from, feed - from));
        from = feed + 1;
    }
    return items;
}

SAFEARRAY *MakeStringArray(const std::vector<std::wstring> &items, long lowerBound) {
    SAFEARRAY *array = SafeArrayCreateVector(VT_BSTR, lowerBound, static_cast<ULONG>(items.size()));
    // If the array could not be created, the loop is skipped and null is returned.
    // SafeArrayPutElement copies each string, so the local one is freed on every turn; the caller
    // owns the array.
    for (size_t i = 0; array && i < items.size(); ++i) {
        LONG index = lowerBound + static_cast<LONG>(i);
        CComBSTR item(items[i].c_str());
        SafeArrayPutElement(array, &index, item.m_str);
    }
    return array;
}

std::vector<std::wstring> StringsOfArray(const VARIANT &value) {
    std::vector<std::wstring> items;
    const VARIANT *held = &value;
    if (held->vt == (VT_BYREF | VT_VARIANT) && held->pvarVal)
        held = held->pvarVal;
    if (!(held->vt & VT_ARRAY))
        return items;
    SAFEARRAY *array = (held->vt & VT_BYREF) ? *held->pparray : held->parray;
    if (!array || SafeArrayGetDim(array) != 1)
        return items;
    // These starting bounds describe an empty range, so the loop does not run if the bounds cannot
    // be read.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    VARTYPE type = held->vt & VT_TYPEMASK;
    for (LONG i = lower; i <= upper; ++i) {
        CComVariant element;
        // An element of a VARIANT array is a whole VARIANT and fills the local one. Any other
        // element is a bare value, so the type is set by hand and only the data part is written.
        if (type == VT_VARIANT) {
            SafeArrayGetElement(array, &i, &element);
        } else {
            element.vt = type;
            SafeArrayGetElement(array, &i, &element.llVal);
        }
        CComVariant text;
        if (FAILED(text.ChangeType(VT_BSTR, &element)))
            Raise(kErrTypeMismatch);
        items.emplace_back(text.bstrVal ? text.bstrVal : L"", SysStringLen(text.bstrVal));
    }
    return items;
}

} // namespace lumarc::mail
