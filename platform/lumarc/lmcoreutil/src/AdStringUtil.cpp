// Small text tests and edits.
#include "AdStringUtil.h"

#include <string>
#include <string_view>

namespace {

// Tests, compares and edits short texts given as wide pointers. Null is treated as an empty text
// throughout, so a null and an empty text compare equal.
const wchar_t *OrEmpty(const wchar_t *text) { return text ? text : L""; }

} // namespace

BOOL AdIsEmpty(const wchar_t *text) { return (!text || !*text) ? TRUE : FALSE; }

BOOL AdIsNonEmpty(const wchar_t *text) { return AdIsEmpty(text) ? FALSE : TRUE; }

BOOL AdIsEqual(const wchar_t *a, const wchar_t *b) {
    return std::wstring_view(OrEmpty(a)) == std::wstring_view(OrEmpty(b)) ? TRUE : FALSE;
}

BOOL AdIsEqualNoCase(const wchar_t *a, const wchar_t *b) {
    return CString(OrEmpty(a)).CompareNoCase(OrEmpty(b)) == 0 ? TRUE : FALSE;
}

int AdReplaceString(CString &text, const wchar_t *from, const wchar_t *to) {
    // There is nothing to search for in an empty text, so the call changes nothing and reports no
    // replacements.
    if (AdIsEmpty(from))
        return 0;
    // A null replacement deletes each occurrence.
    return text.Replace(from, OrEmpty(to));
}

CString AdStringToCRLFFormat(const wchar_t *text) {
    std::wstring result;
    for (const wchar_t *p = OrEmpty(text); *p; ++p) {
        if (*p == L'\r') {
            result += L"\r\n";
            // Skipping the line feed of an existing pair keeps it from becoming a second break, so
            // converting a text twice gives the same result as once. Reading p[1] is within bounds
            // because *p is not the terminator.
            if (p[1] == L'\n')
                ++p;
        } else if (*p == L'\n') {
            result += L"\r\n";
        } else {
            result += *p;
        }
    }
    return CString(result.c_str());
}
