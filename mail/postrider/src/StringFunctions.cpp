// String functions of the field parser and the request answers.
#include "StringFunctions.h"

#include "HandlerErrors.h"

namespace postrider {

namespace {

void CheckRange(const std::wstring &text, long start, long length, const wchar_t *function) {
    // Computed in long long so that a huge length cannot wrap into an accepted range.
    const long long end = static_cast<long long>(start) + length - 1;
    if (start < 1 || length < 0 || end > static_cast<long long>(text.size()))
        Raise(kErrStringRange, L"", std::wstring(L"Internal error - Support.") + function);
}

} // namespace

std::wstring Extract(std::wstring &text, long start, long length) {
    CheckRange(text, start, length, L"Extract");
    std::wstring taken = text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
    Remove(text, start, length);
    return taken;
}

void Remove(std::wstring &text, long start, long length) {
    CheckRange(text, start, length, L"Remove");
    text.erase(static_cast<size_t>(start - 1), static_cast<size_t>(length));
}

std::wstring GetLeafName(const std::wstring &path) {
    const size_t cut = path.find_last_of(L"/\\");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

} // namespace postrider
