// Splitting, joining, sorting and searching text lists.
#include "AdStringList.h"

#include "AdStringUtil.h"

#include <algorithm>
#include <vector>

// Splits text into lists, joins lists into text, and sorts and searches them. The functions that
// fill a list empty it first, so earlier entries do not survive. Splitting at a separator keeps
// empty parts, while splitting into lines treats a line break as the end of a line, so the two
// differ on text that ends in a break.
void AdSplitString(const CString &text, const CString &separator, CStringArray &parts) {
    parts.RemoveAll();
    if (text.IsEmpty())
        return;
    // An empty separator could never move the search forward, so the text stays in one part.
    if (separator.IsEmpty()) {
        parts.Add(text);
        return;
    }
    int start = 0;
    for (;;) {
        const int found = text.Find(separator, start);
        if (found < 0) {
            // The rest is added even when empty: "a,,b," split at "," gives "a", "", "b" and "".
            parts.Add(text.Mid(start));
            return;
        }
        parts.Add(text.Mid(start, found - start));
        start = found + separator.GetLength();
    }
}

void AdSplitTextIntoLines(const CString &text, CStringArray &lines) {
    lines.RemoveAll();
    const int length = text.GetLength();
    int start = 0;
    int pos = 0;
    while (pos < length) {
        const wchar_t ch = text[pos];
        if (ch != L'\r' && ch != L'\n') {
            ++pos;
            continue;
        }
        lines.Add(text.Mid(start, pos - start));
        // A carriage return with a line feed is one break, and either alone is one too. Counting
        // the pair as two would add an empty line.
        pos += (ch == L'\r' && pos + 1 < length && text[pos + 1] == L'\n') ? 2 : 1;
        start = pos;
    }
    // Nothing is added after a final break: "a\n" is one line, while "a\n\nb" is three.
    if (start < length)
        lines.Add(text.Mid(start));
}

void AdCStringArrayToCString(const CStringArray &list, CString &out, const wchar_t *separator) {
    // Only a null separator means a line feed; an empty one joins the entries directly.
    const wchar_t *between = separator ? separator : L"\n";
    CString joined;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        if (i > 0)
            joined += between;
        joined += list[i];
    }
    // Assigned last, so the separator may point into the old text of out.
    out = joined;
}

void AdSortStrings(CStringArray &list, int caseSensitive, int ascending, int dropDuplicates) {
    std::vector<CString> texts;
    texts.reserve(static_cast<size_t>(list.GetSize()));
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        texts.push_back(list[i]);

    auto compare = [caseSensitive](const CString &a, const CString &b) {
        if (!caseSensitive) {
            // Texts that differ only in case fall through to the exact comparison, so their order
            // does not depend on the input order.
            if (const int folded = a.CompareNoCase(b))
                return folded;
        }
        return a.Compare(b);
    };
    std::sort(texts.begin(), texts.end(), [&](const CString &a, const CString &b) {
        const int order = compare(a, b);
        // Both directions are strict, as std::sort requires; equal texts must not come before each
        // other.
        return ascending ? order < 0 : order > 0;
    });
    if (dropDuplicates) {
        auto same = [caseSensitive](const CString &a, const CString &b) {
            return caseSensitive ? a.Compare(b) == 0 : a.CompareNoCase(b) == 0;
        };
        // std::unique drops only neighbours, so it relies on the sort above. Ignoring case, the
        // first of a group stays: of "a" and "A", ascending order keeps "A" and descending keeps
        // "a".
        texts.erase(std::unique(texts.begin(), texts.end(), same), texts.end());
    }

    list.RemoveAll();
    for (const CString &text : texts)
        list.Add(text);
}

BOOL AdIsStringInArrayNoCase(const wchar_t *text, const CStringArray &list) {
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        if (AdIsEqualNoCase(text, list[i]))
            return TRUE;
    }
    return FALSE;
}
