// UTF-8, UTF-16 and UTF-32 conversions with U+FFFD for anything ill-formed, and case folding.
#include "lumarc/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace lumarc::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A wchar_t that is not a Unicode scalar value (a surrogate, or beyond U+10FFFF) cannot be
// encoded anywhere, so it is replaced on the way out.
char32_t ScalarOf(wchar_t c) {
    auto value = static_cast<uint32_t>(c);
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return kReplacement;
    return value;
}

void AppendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf16(std::u16string &out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
}

// Decodes UTF-8 the way the Unicode standard recommends: each maximal ill-formed subpart
// (a lead byte and the continuation bytes that were valid so far) becomes one U+FFFD, so a
// truncated sequence does not swallow the character after it. `emit` is told whether the code
// point was well-formed (a U+FFFD in the text is).
template <typename Emit> void DecodeUtf8Marked(std::string_view s, Emit emit) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            emit(b, true);
            ++i;
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0; // overlong
            else if (b == 0xED)
                hi = 0x9F; // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90; // overlong
            else if (b == 0xF4)
                hi = 0x8F; // beyond U+10FFFF
        } else {
            emit(kReplacement, false);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n) {
                complete = false;
                break;
            }
            auto c = static_cast<unsigned char>(s[j]);
            if (c < lo || c > hi) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
            lo = 0x80;
            hi = 0xBF;
        }
        emit(complete ? cp : kReplacement, complete);
        i = j;
    }
}

template <typename Emit> void DecodeUtf8(std::string_view s, Emit emit) {
    DecodeUtf8Marked(s, [&](char32_t cp, bool) { emit(cp); });
}

// The bytes of `s` before its first ill-formed one. Plain ASCII, most text, is passed over eight
// bytes at a time.
size_t WellFormedPrefix(std::string_view s) {
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    size_t at = 0;
    while (at < s.size()) {
        uint64_t word;
        if (at + sizeof word <= s.size()) {
            std::memcpy(&word, s.data() + at, sizeof word);
            if ((word & kHighBits) == 0) {
                at += sizeof word;
                continue;
            }
        }
        if (static_cast<unsigned char>(s[at]) < 0x80) {
            ++at;
            continue;
        }
        // One character, decoded alone: its length is where the next one starts.
        const auto b = static_cast<unsigned char>(s[at]);
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        bool wellFormed = false;
        size_t points = 0;
        DecodeUtf8Marked(s.substr(at, length), [&](char32_t, bool whole) {
            if (points++ == 0)
                wellFormed = whole;
        });
        if (!wellFormed || points != 1)
            return at;
        at += length;
    }
    return at;
}

template <typename Emit> void DecodeUtf16(std::u16string_view s, Emit emit) {
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            emit(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            emit(kReplacement);
        } else {
            emit(c);
        }
    }
}

} // namespace

std::string ToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (size_t at = 0; at < wide.size();) {
        // Runs of ASCII (most text) are copied a run at a time.
        size_t end = at;
        while (end < wide.size() && static_cast<uint32_t>(wide[end]) < 0x80)
            ++end;
        if (end == at) {
            AppendUtf8(out, ScalarOf(wide[at++]));
            continue;
        }
        const size_t written = out.size();
        out.resize(written + (end - at));
        for (char *to = out.data() + written; at < end; ++at)
            *to++ = static_cast<char>(wide[at]);
    }
    return out;
}

std::wstring FromUtf8(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    DecodeUtf8(utf8, [&](char32_t cp) { out.push_back(static_cast<wchar_t>(cp)); });
    return out;
}

std::string ValidUtf8(std::string_view utf8) {
    const size_t wellFormed = WellFormedPrefix(utf8);
    std::string out(utf8.substr(0, wellFormed));
    if (wellFormed == utf8.size())
        return out;
    out.reserve(utf8.size() + 2 * (utf8.size() - wellFormed));
    DecodeUtf8(utf8.substr(wellFormed), [&](char32_t cp) { AppendUtf8(out, cp); });
    return out;
}

size_t ValidUtf8Size(std::string_view utf8) {
    const size_t wellFormed = WellFormedPrefix(utf8);
    size_t size = wellFormed;
    if (wellFormed < utf8.size())
        DecodeUtf8(utf8.substr(wellFormed), [&](char32_t cp) {
            size += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        });
    return size;
}

std::u16string ToUtf16(std::wstring_view wide) {
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t c : wide)
        AppendUtf16(out, ScalarOf(c));
    return out;
}

std::wstring FromUtf16(std::u16string_view utf16) {
    // Text without surrogates (nearly all) is copied unit by unit without decoding.
    const bool plain = std::none_of(utf16.begin(), utf16.end(),
                                    [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; });
    if (plain)
        return std::wstring(utf16.begin(), utf16.end());
    std::wstring out;
    out.reserve(utf16.size());
    DecodeUtf16(utf16, [&](char32_t cp) { out.push_back(static_cast<wchar_t>(cp)); });
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    DecodeUtf16(utf16, [&](char32_t cp) { AppendUtf8(out, cp); });
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    DecodeUtf8(utf8, [&](char32_t cp) { AppendUtf16(out, cp); });
    return out;
}

size_t Utf16Length(std::wstring_view wide) {
    size_t length = 0;
    for (wchar_t c : wide)
        length += ScalarOf(c) > 0xFFFF ? 2 : 1;
    return length;
}

std::string_view Utf8Prefix(std::string_view utf8, size_t bytes) {
    if (utf8.size() <= bytes)
        return utf8;
    // A continuation byte where the cut falls belongs to the character before it.
    while (bytes > 0 && (static_cast<unsigned char>(utf8[bytes]) & 0xC0) == 0x80)
        --bytes;
    return utf8.substr(0, bytes);
}

std::wstring FoldCase(std::wstring_view wide) {
    std::u16string source = ToUtf16(wide);
    if (source.empty())
        return {};
    // Full folding can grow the text ("ß" -> "ss"), so measure first.
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = u_strFoldCase(nullptr, 0, source.data(), static_cast<int32_t>(source.size()),
                                   U_FOLD_CASE_DEFAULT, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::wstring(wide);
    std::u16string folded(static_cast<size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    u_strFoldCase(folded.data(), needed, source.data(), static_cast<int32_t>(source.size()),
                  U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return std::wstring(wide);
    return FromUtf16(folded);
}

} // namespace lumarc::text
