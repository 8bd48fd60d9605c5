// Word lists for enumerations.
#include "AdEnumText.h"

#include <string_view>

namespace {

// Maps an enumeration value to its word and back through a list whose entry 0 stands for the value
// first. Both directions walk the list in order and stop after last or at the first empty entry,
// so a list may be shorter than its range.
std::wstring_view WithoutTrailingBlanks(const wchar_t *text) {
    std::wstring_view view(text ? text : L"");
    while (!view.empty() && view.back() == L' ')
        view.remove_suffix(1);
    return view;
}

} // namespace

CString AdEnumToString(const CString *list, int value, int first, int last) {
    if (!list || value < first || value > last)
        return CString();
    for (int i = 0; first + i <= last && !list[i].IsEmpty(); ++i) {
        if (first + i == value)
            return list[i];
    }
    return CString();
}

int AdStringToEnum(const CString *list, const wchar_t *text, int first, int last) {
    const std::wstring_view wanted = WithoutTrailingBlanks(text);
    if (!list || wanted.empty())
        return first - 1;
    // With first 1, a match at index 2 gives 3, and no match gives first - 1, here 0, which is
    // outside the range.
    for (int i = 0; first + i <= last && !list[i].IsEmpty(); ++i) {
        // Blanks at the end count on neither side, but letter case does.
        if (WithoutTrailingBlanks(list[i]) == wanted)
            return first + i;
    }
    return first - 1;
}
