// The parts of CString that need Unicode data, all through ICU: case mapping per code point,
// white space for trimming, ordinal comparison on simple case foldings, and collation with the
// default locale's collator.
#include "afxstr.h"

#include <lumarc/text.h>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

bool IsWhiteSpace(wchar_t ch) { return u_isUWhiteSpace(static_cast<UChar32>(ch)); }

int Sign(long long value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Collators are costly to open and not safe to share between threads: one per thread and
// strength, opened on first use.
icu::Collator *ThreadCollator(bool ignoreCase) {
    thread_local std::unique_ptr<icu::Collator> collators[2];
    thread_local bool failed[2] = {false, false};
    int slot = ignoreCase ? 1 : 0;
    if (!collators[slot] && !failed[slot]) {
        UErrorCode status = U_ZERO_ERROR;
        // A C or POSIX environment states no language; ICU would then order by code point
        // ("en_US_POSIX"), which no Windows locale does, so the root collation stands in.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::strcmp(locale.getVariant(), "POSIX") == 0)
            locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !collator) {
            failed[slot] = true;
            return nullptr;
        }
        collator->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
        collators[slot] = std::move(collator);
    }
    return collators[slot].get();
}

icu::UnicodeString ToIcu(const wchar_t *text) {
    std::u16string utf16 = lumarc::text::ToUtf16(text == nullptr ? L"" : text);
    return icu::UnicodeString(reinterpret_cast<const UChar *>(utf16.data()),
                              static_cast<int32_t>(utf16.size()));
}

// False when no collator could be opened; callers then fall back to ordinal comparison.
bool CollateWith(const wchar_t *left, const wchar_t *right, bool ignoreCase, int &order) {
    icu::Collator *collator = ThreadCollator(ignoreCase);
    if (collator == nullptr)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = collator->compare(ToIcu(left), ToIcu(right), status);
    if (U_FAILURE(status))
        return false;
    order = result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
    return true;
}

} // namespace

CString &CString::MakeUpper() {
    for (wchar_t &ch : text_)
        ch = static_cast<wchar_t>(u_toupper(static_cast<UChar32>(ch)));
    return *this;
}

CString &CString::MakeLower() {
    for (wchar_t &ch : text_)
        ch = static_cast<wchar_t>(u_tolower(static_cast<UChar32>(ch)));
    return *this;
}

CString &CString::TrimLeft() {
    auto first = std::find_if_not(text_.begin(), text_.end(), IsWhiteSpace);
    text_.erase(text_.begin(), first);
    return *this;
}

CString &CString::TrimRight() {
    auto last = std::find_if_not(text_.rbegin(), text_.rend(), IsWhiteSpace);
    text_.erase(last.base(), text_.end());
    return *this;
}

int CString::Compare(const wchar_t *other) const {
    const wchar_t *left = text_.c_str();
    const wchar_t *right = other == nullptr ? L"" : other;
    for (;; ++left, ++right) {
        if (*left != *right || *left == L'\0')
            return Sign(static_cast<long long>(static_cast<uint32_t>(*left)) -
                        static_cast<long long>(static_cast<uint32_t>(*right)));
    }
}

int CString::CompareNoCase(const wchar_t *other) const {
    // ASCII folds only A-Z, as ICU folds it: names and keys, which are mostly ASCII, are
    // compared without a call per character.
    auto fold = [](wchar_t c) -> UChar32 {
        if (static_cast<uint32_t>(c) < 0x80)
            return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c;
        return u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT);
    };
    const wchar_t *left = text_.c_str();
    const wchar_t *right = other == nullptr ? L"" : other;
    for (;; ++left, ++right) {
        UChar32 l = fold(*left);
        UChar32 r = fold(*right);
        if (l != r || l == 0)
            return Sign(static_cast<long long>(static_cast<uint32_t>(l)) -
                        static_cast<long long>(static_cast<uint32_t>(r)));
    }
}

int CString::Collate(const wchar_t *other) const {
    int order = 0;
    return CollateWith(text_.c_str(), other, false, order) ? order : Compare(other);
}

int CString::CollateNoCase(const wchar_t *other) const {
    int order = 0;
    return CollateWith(text_.c_str(), other, true, order) ? order : CompareNoCase(other);
}
