// Character checks of the code-page scan.
#include "PdCharInspector.h"

#include <cwchar>

namespace {

// Text is judged against a code page's valid set in two passes of different cost. The constructor
// flattens the set's ranges up to U+FFFF into a bit table, which IsValid reads before falling back
// to the set itself for higher code points. IsAllValid decodes raw UTF-8 and stops at the first
// doubt, while Inspect walks wide text to the end and builds the report. Both go through the same
// table, which does not change after construction.
constexpr UChar32 kLastBmp = 0xFFFF;

void AppendHex(std::wstring &out, UChar32 value) {
    wchar_t digits[16];
    swprintf(digits, sizeof digits / sizeof digits[0], L"%04x", static_cast<unsigned>(value));
    out += digits;
}

} // namespace

PdCharInspector::PdCharInspector(const icu::UnicodeSet &valid)
    : m_valid(valid), m_bmp(kLastBmp + 1, false) {
    for (int32_t range = 0; range < valid.getRangeCount(); ++range) {
        UChar32 start = valid.getRangeStart(range);
        UChar32 end = valid.getRangeEnd(range);
        // Range ends are inclusive, and a range that crosses U+FFFF is cut there; its upper part
        // is answered by the set.
        for (UChar32 c = start; c <= end && c <= kLastBmp; ++c)
            m_bmp[static_cast<size_t>(c)] = true;
    }
}

bool PdCharInspector::IsAllValid(std::string_view utf8) const {
    const auto *byte = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = byte + utf8.size();
    while (byte < end) {
        UChar32 codePoint = *byte;
        if (codePoint < 0x80) {
            ++byte;
            if (!m_bmp[static_cast<size_t>(codePoint)])
                return false;
            continue;
        }
        int trailing = 0;
        if ((codePoint & 0xE0) == 0xC0) {
            codePoint &= 0x1F;
            trailing = 1;
        } else if ((codePoint & 0xF0) == 0xE0) {
            codePoint &= 0x0F;
            trailing = 2;
        } else if ((codePoint & 0xF8) == 0xF0) {
            codePoint &= 0x07;
            trailing = 3;
        } else {
            return false;
        }
        // The lead byte counts among the bytes left, so a three-byte form with two bytes left (2
        // <= 2) stops here before reading past the end.
        if (end - byte <= trailing)
            return false;
        for (int i = 1; i <= trailing; ++i) {
            if ((byte[i] & 0xC0) != 0x80)
                return false;
            // Each trailing byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            codePoint = (codePoint << 6) | (byte[i] & 0x3F);
        }
        byte += trailing + 1;
        // Overlong forms, surrogates and values beyond Unicode go to the full check.
        static const UChar32 kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // The minimum is indexed by trailing bytes: C0 80 decodes to 0, below 0x80, and is refused
        // as overlong.
        if (codePoint < kSmallest[trailing] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF) || !IsValid(codePoint))
            return false;
    }
    return true;
}

bool PdCharInspector::IsValid(UChar32 codePoint) const {
    // The lower bound keeps a negative value from becoming a huge table index.
    if (codePoint >= 0 && codePoint <= kLastBmp)
        return m_bmp[static_cast<size_t>(codePoint)];
    return m_valid.contains(codePoint);
}

// `badCharsText` is untouched when nothing is found, and `counts` is added to, never cleared, so a
// reused map accumulates.
bool PdCharInspector::Inspect(std::wstring_view value, CString &badCharsText,
                              PdCharCountMap &counts) const {
    std::wstring text;
    long position = 0;
    bool found = false;
    for (wchar_t ch : value) {
        UChar32 codePoint = static_cast<UChar32>(ch);
        bool astral = codePoint > kLastBmp;
        if (!IsValid(codePoint)) {
            if (found)
                text += L", ";
            found = true;
            text += L"Char @ ";
            text += std::to_wstring(position);
            text += L" = '";
            text += ch;
            text += L"' (U+";
            AppendHex(text, codePoint);
            text += L")";
            if (astral) {
                // 0xD7C0 is 0xD800 less 0x10000 >> 10, so U+1F600 counts under D83D and DE00.
                ++counts[static_cast<char16_t>(0xD7C0 + (codePoint >> 10))];
                ++counts[static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF))];
            } else {
                ++counts[static_cast<char16_t>(codePoint)];
            }
        }
        position += astral ? 2 : 1;
    }
    if (found)
        badCharsText = CString(text.c_str());
    return found;
}
