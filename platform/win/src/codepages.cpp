// Windows code pages over ICU converters: which page maps to which converter, the system ANSI
// and OEM pages, and MultiByteToWideChar/WideCharToMultiByte with their Windows conventions.
#include "codepage_convert.h"
#include "lumarc/codepage.h"
#include "lumarc/text.h"
#include "winbase.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lumarc::win {
namespace {

// Used when LUMARC_ACP is unset or names no usable page, so it must stay a page that ICU can
// convert.
constexpr UINT kDefaultAnsiCodePage = 1252;
constexpr UINT kDefaultOemCodePage = 437;
constexpr UINT kMacCodePage = 10000;

// Pages whose ICU name is not one of the patterns tried below. Everything else is looked up
// as "windows-<n>", "ibm-<n>" and "cp<n>", in that order.
struct NamedCodePage {
    UINT codePage;
    const char *icuName;
};
// A name listed here is tried before the patterns; when ICU does not have it, the patterns still
// get their turn.
constexpr NamedCodePage kNamedCodePages[] = {
    {708, "ISO-8859-6"},    {932, "windows-31j"},   {936, "windows-936"},  {949, "windows-949"},
    {950, "windows-950"},   {10000, "macintosh"},   {20127, "US-ASCII"},   {20866, "KOI8-R"},
    {20932, "EUC-JP"},      {21866, "KOI8-U"},      {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},     {51936, "EUC-CN"},
    {51949, "EUC-KR"},      {54936, "GB18030"},     {65000, "UTF-7"},      {65001, "UTF-8"},
};
// UTF-16 and UTF-32 have converters, but Windows does not offer them to these functions.
constexpr UINT kRefusedCodePages[] = {1200, 1201, 12000, 12001};

// Lets the smart pointer close the converter on every return path, including the early ones.
struct ConverterCloser {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Null when ICU has no such converter, which FindCodePage takes as a cue to try the next name. ICU
// warnings do not count as failures, so a converter opened with one is kept.
Converter OpenConverter(const std::string &name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

// One pair of a table that ends at an entry with byte 0, so byte 0 itself can never be mapped
// through such a table.
struct SingleByte {
    unsigned char byte;
    UChar character;
};
constexpr SingleByte kWindows932SingleBytes[] = {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1},
                                                 {0xFE, 0xF8F2}, {0xFF, 0xF8F3}, {0, 0}};

// A null table is allowed and finds nothing, so pages without extra bytes need no check at the
// call.
const SingleByte *ByByte(const SingleByte *table, unsigned char byte) {
    for (; table && table->byte; ++table)
        if (table->byte == byte)
            return table;
    return nullptr;
}

// Compares the whole code point, so a character above U+FFFF cannot match an entry by its low 16
// bits.
const SingleByte *ByCharacter(const SingleByte *table, UChar32 character) {
    for (; table && table->byte; ++table)
        if (table->character == character)
            return table;
    return nullptr;
}

struct CodePageInfo {
    std::string icuName; // empty: no converter
    // Table-driven pages whose ASCII range is plain ASCII on Windows. ICU's IBM tables for some
    // of them (437, 932) swap the controls 0x1A, 0x1C and 0x7F, which Windows does not.
    bool asciiBased = false;
    // Single bytes that Windows maps both ways but ICU's table leaves unassigned.
    const SingleByte *singleBytes = nullptr;
};

// Tells pages whose letters, digits and space sit at their ASCII places from those such as EBCDIC,
// where they do not. The probe has no control characters, because those are what ICU's tables may
// swap on pages that should still pass.
bool DecodesAsAscii(UConverter *converter) {
    const char probe[] = "AZaz09 ";
    UChar decoded[sizeof probe] = {};
    UErrorCode status = U_ZERO_ERROR;
    // The length passed is 7, without the terminator, so exactly 7 units must come back.
    int32_t length =
        ucnv_toUChars(converter, decoded, sizeof probe, probe, sizeof probe - 1, &status);
    ucnv_reset(converter);
    if (U_FAILURE(status) || length != static_cast<int32_t>(sizeof probe - 1))
        return false;
    for (int32_t i = 0; i < length; ++i)
        if (decoded[i] != static_cast<UChar>(probe[i]))
            return false;
    return true;
}

// Returns the first candidate ICU can open, with the traits that Decode and Encode need. An empty
// icuName means that the page is refused or unknown.
CodePageInfo FindCodePage(UINT codePage) {
    CodePageInfo info;
    // 0..3 only stand for other pages (CP_ACP ...), which callers resolve first.
    if (codePage <= 3 || std::find(std::begin(kRefusedCodePages), std::end(kRefusedCodePages),
                                   codePage) != std::end(kRefusedCodePages))
        return info;
    std::vector<std::string> candidates;
    for (const auto &named : kNamedCodePages)
        if (named.codePage == codePage)
            candidates.push_back(named.icuName);
    std::string number = std::to_string(codePage);
    candidates.push_back("windows-" + number);
    candidates.push_back("ibm-" + number);
    candidates.push_back("cp" + number);
    for (const auto &name : candidates) {
        Converter converter = OpenConverter(name);
        if (!converter)
            continue;
        info.icuName = name;
        UConverterType type = ucnv_getType(converter.get());
        // The type test keeps out algorithmic and stateful converters such as UTF-7 and
        // ISO-2022-JP. There a byte below 0x80 may belong to an escape or an encoded character, so
        // it must not be copied through as ASCII.
        info.asciiBased = (type == UCNV_SBCS || type == UCNV_DBCS || type == UCNV_MBCS) &&
                          DecodesAsAscii(converter.get());
        if (codePage == 932)
            info.singleBytes = kWindows932SingleBytes;
        break;
    }
    return info;
}

// Caches each lookup, failed ones too, since trying several ICU names is slow. The result is a
// copy, so nothing refers to the map once the lock is released. FindCodePage runs under the lock
// and must not call back into this function, as the mutex is not recursive.
CodePageInfo InfoOf(UINT codePage) {
    static std::mutex mutex;
    static std::map<UINT, CodePageInfo> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = known.find(codePage);
    if (found == known.end())
        found = known.emplace(codePage, FindCodePage(codePage)).first;
    return found->second;
}

// Settings go in and the replaced flag comes out through this object, which Decode keeps on its
// stack while ICU holds a plain pointer to it.
struct ToUnicodeContext {
    bool stopOnInvalid = false;
    bool replaced = false;
    const SingleByte *singleBytes = nullptr;
};

void ToUnicodeCallback(const void *context, UConverterToUnicodeArgs *args, const char *codeUnits,
                       int32_t length, UConverterCallbackReason reason, UErrorCode *status) {
    // This test must stay ahead of any use of the context. Decode declares its converter before
    // the context, so the context is gone by the time ucnv_close calls back with the close reason.
    if (reason > UCNV_IRREGULAR)
        return; // reset, close or clone: nothing to replace
    auto *state = static_cast<ToUnicodeContext *>(const_cast<void *>(context));
    // Only a single unassigned byte can be in the table. A hit is a proper mapping, so it neither
    // sets replaced nor stops a strict conversion.
    if (reason == UCNV_UNASSIGNED && length == 1) {
        if (const SingleByte *found =
                ByByte(state->singleBytes, static_cast<unsigned char>(codeUnits[0]))) {
            *status = U_ZERO_ERROR;
            ucnv_cbToUWriteUChars(args, &found->character, 1, 0, status);
            return;
        }
    }
    // Set before the strict check, so that Decode can report the bad sequence in both modes.
    state->replaced = true;
    if (state->stopOnInvalid)
        return; // leaving the error set ends the conversion
    *status = U_ZERO_ERROR;
    // Clearing the status tells ICU that the error is dealt with and lets the write go through;
    // one U+FFFD stands for the whole bad sequence.
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

// The default character is a view, so the caller's bytes must live until the conversion ends.
struct FromUnicodeContext {
    std::string_view defaultChar;
    bool usedDefault = false;
    const SingleByte *singleBytes = nullptr;
};

void FromUnicodeCallback(const void *context, UConverterFromUnicodeArgs *args, const UChar *,
                         int32_t, UChar32 character, UConverterCallbackReason reason,
                         UErrorCode *status) {
    // As in ToUnicodeCallback, closing the converter must return here before the context is read.
    if (reason > UCNV_IRREGULAR)
        return;
    auto *state = static_cast<FromUnicodeContext *>(const_cast<void *>(context));
    // The table is asked only about valid characters the page lacks. A lone surrogate arrives with
    // another reason and goes straight to the default character.
    if (reason == UCNV_UNASSIGNED) {
        if (const SingleByte *found = ByCharacter(state->singleBytes, character)) {
            *status = U_ZERO_ERROR;
            ucnv_cbFromUWriteBytes(args, reinterpret_cast<const char *>(&found->byte), 1, 0,
                                   status);
            return;
        }
    }
    state->usedDefault = true;
    *status = U_ZERO_ERROR;
    // Written as raw bytes of the page, without conversion, so the default character must already
    // be encoded for that page.
    ucnv_cbFromUWriteBytes(args, state->defaultChar.data(),
                           static_cast<int32_t>(state->defaultChar.size()), 0, status);
}

// Converts one run of UTF-16 with the converter's current callbacks, growing the output as
// needed. False when the converter gave up.
bool FromUnicodeRun(UConverter *converter, std::u16string_view run, std::string *out) {
    // Appends to what the output holds. ICU moves source and target forward, so a second pass goes
    // on where the first ran out of room. A run of 100 units starts with 216 bytes.
    const UChar *source = run.data();
    const UChar *sourceLimit = source + run.size();
    size_t start = out->size();
    out->resize(start + run.size() * 2 + 16);
    char *target = out->data() + start;
    for (;;) {
        // Reset on each pass, because ICU does nothing when it is handed a status that is already
        // an error.
        UErrorCode status = U_ZERO_ERROR;
        // The flush flag is true as the run is complete, so a high surrogate at its end is
        // reported at once and not held for a later call.
        ucnv_fromUnicode(converter, &target, out->data() + out->size(), &source, sourceLimit,
                         nullptr, true, &status);
        size_t used = static_cast<size_t>(target - out->data());
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out->resize(out->size() * 2);
            // Growing the string may move it, so the target is rebuilt from the count taken
            // before.
            target = out->data() + used;
            continue;
        }
        out->resize(used);
        return U_SUCCESS(status);
    }
}

} // namespace

namespace detail {

// One step is enough: GetACP returns only pages that have a converter or the default, never
// another alias such as 0 or 3.
UINT ResolveCodePage(UINT codePage) {
    switch (codePage) {
    case CP_ACP:
    case 3: // CP_THREAD_ACP
        return GetACP();
    case CP_OEMCP:
        return GetOEMCP();
    case 2: // CP_MACCP
        return kMacCodePage;
    default:
        return codePage;
    }
}

Conversion Decode(UINT codePage, std::string_view bytes, bool stopOnInvalid,
                  const std::function<void(std::wstring_view)> &piece, bool *replaced) {
    CodePageInfo info = InfoOf(ResolveCodePage(codePage));
    // Each call opens its own converter, because a converter holds state and callbacks that
    // concurrent calls must not share.
    Converter converter = info.icuName.empty() ? nullptr : OpenConverter(info.icuName);
    if (!converter)
        return Conversion::noConverter;
    ToUnicodeContext context;
    context.stopOnInvalid = stopOnInvalid;
    context.singleBytes = info.singleBytes;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), ToUnicodeCallback, &context, nullptr, nullptr, &status);

    // The text is decoded through a buffer of fixed size, so that a long text costs its caller
    // the wide text it keeps and nothing in proportion besides. A high surrogate that ends one
    // round waits for its low half at the start of the next.
    // A short text (most are a name or a word) gets a buffer of its own size, as making and
    // clearing the whole one would cost each of them more than decoding it.
    constexpr size_t kPieceUnits = 8192;
    // 5 bytes give room for 16 units, 100 bytes for 100, and a million for 8192. The extra unit
    // below leaves the full room free even when a surrogate is carried over.
    const size_t room = std::min(kPieceUnits, std::max<size_t>(bytes.size(), 16));
    std::u16string units(room + 1, u'\0');
    std::vector<int32_t> offsets(units.size());
    // Either 0 or 1: the number of units kept at the front of the buffer from the round before.
    size_t carried = 0;
    const char *source = bytes.data();
    const char *sourceLimit = source + bytes.size();
    for (;;) {
        // Offsets are relative to the source position at the start of each call; a unit left
        // over from the previous call has none (-1).
        const char *callStart = source;
        // Writing starts behind the carried surrogate, so that its low half lands next to it.
        UChar *target = units.data() + carried;
        status = U_ZERO_ERROR;
        // All remaining bytes are offered each time, so flush stays true and a multi-byte
        // character cut off at the end of the input is reported as invalid.
        ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source, sourceLimit,
                       offsets.data() + carried, true, &status);
        const size_t used = static_cast<size_t>(target - units.data());
        // Puts back the controls that ICU's tables swap. The offset leads from a unit to the first
        // byte it came from; when both are below 0x80, the byte itself is the right character.
        if (info.asciiBased) {
            for (size_t i = carried; i < used; ++i) {
                int32_t offset = offsets[i];
                if (offset < 0 || units[i] >= 0x80)
                    continue;
                auto byte =
                    static_cast<unsigned char>(bytes[static_cast<size_t>(callStart - bytes.data()) +
                                                     static_cast<size_t>(offset)]);
                if (byte < 0x80)
                    units[i] = byte;
            }
        }
        // A full buffer is the one error that means to go on; after any other result this is the
        // last round.
        const bool more = status == U_BUFFER_OVERFLOW_ERROR;
        if (!more && (U_FAILURE(status) || (stopOnInvalid && context.replaced)))
            break;
        size_t complete = used;
        // Only when more is to come: at the end of the text no low half can follow, so a last high
        // surrogate is handed over as it is.
        if (more && complete > 0 && units[complete - 1] >= 0xD800 && units[complete - 1] <= 0xDBFF)
            --complete;
        if (complete > 0)
            piece(text::FromUtf16(std::u16string_view(units.data(), complete)));
        carried = used - complete;
        if (carried > 0) {
            units[0] = units[complete];
            offsets[0] = -1; // its byte was already looked at
        }
        if (!more)
            break;
    }
    // Also filled in when the result is invalidInput; null means that the caller does not want it.
    if (replaced)
        *replaced = context.replaced;
    if (U_FAILURE(status) || (stopOnInvalid && context.replaced))
        return Conversion::invalidInput;
    return Conversion::ok;
}

Conversion Decode(UINT codePage, std::string_view bytes, bool stopOnInvalid, std::wstring *out,
                  bool *replaced) {
    // Room for one character a byte, the most any page decodes to, so the text is never moved.
    std::wstring text;
    text.reserve(bytes.size());
    // Gathers the pieces in a local string, so *out is left untouched unless the whole conversion
    // succeeds.
    const Conversion result = Decode(
        codePage, bytes, stopOnInvalid, [&text](std::wstring_view piece) { text += piece; },
        replaced);
    if (result == Conversion::ok)
        *out = std::move(text);
    return result;
}

Conversion Encode(UINT codePage, std::wstring_view text, std::string_view defaultChar,
                  std::string *out, bool *usedDefault) {
    CodePageInfo info = InfoOf(ResolveCodePage(codePage));
    Converter converter = info.icuName.empty() ? nullptr : OpenConverter(info.icuName);
    if (!converter)
        return Conversion::noConverter;
    // A default character longer than the page allows is cut: on a single-byte page "abc" writes
    // only "a".
    FromUnicodeContext context;
    context.singleBytes = info.singleBytes;
    // The default character is one character of the page, so never longer than its longest.
    context.defaultChar =
        defaultChar.substr(0, static_cast<size_t>(ucnv_getMaxCharSize(converter.get())));
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), FromUnicodeCallback, &context, nullptr, nullptr,
                          &status);
    std::u16string units = text::ToUtf16(text);
    // The output is emptied only after the converter is found, and a failure further on can leave
    // part of the text in it, so callers should use it only on ok.
    out->clear();
    // The text goes through in one run here, so a stateful page keeps its shift state from start
    // to end.
    if (!info.asciiBased) {
        if (!FromUnicodeRun(converter.get(), units, out))
            return Conversion::invalidInput;
    } else {
        // ASCII passes through unchanged (see CodePageInfo); only the other runs go to ICU.
        size_t i = 0;
        while (i < units.size()) {
            size_t end = i;
            if (units[i] < 0x80) {
                while (end < units.size() && units[end] < 0x80)
                    out->push_back(static_cast<char>(units[end++]));
            } else {
                // Both halves of a surrogate pair are above 0x7F, so splitting at ASCII never
                // separates them. In "aéb" only the é is sent to ICU.
                while (end < units.size() && units[end] >= 0x80)
                    ++end;
                if (!FromUnicodeRun(converter.get(), std::u16string_view(units).substr(i, end - i),
                                    out))
                    return Conversion::invalidInput;
            }
            i = end;
        }
    }
    if (usedDefault)
        *usedDefault = context.usedDefault;
    return Conversion::ok;
}

} // namespace detail

std::string IcuConverterName(UINT codePage) {
    return InfoOf(detail::ResolveCodePage(codePage)).icuName;
}

// An unknown page gives no bytes and counts as lossy, unless the text was empty and nothing could
// be lost.
std::string ToCodePage(UINT codePage, std::wstring_view text, bool *lossy) {
    std::string bytes;
    bool replaced = false;
    if (detail::Encode(codePage, text, "?", &bytes, &replaced) != detail::Conversion::ok) {
        bytes.clear();
        replaced = !text.empty();
    }
    if (lossy)
        *lossy = replaced;
    return bytes;
}

// Bad sequences become U+FFFD. A page without a converter gives empty text, which looks the same
// as empty input.
std::wstring FromCodePage(UINT codePage, std::string_view bytes) {
    std::wstring text;
    if (detail::Decode(codePage, bytes, false, &text, nullptr) != detail::Conversion::ok)
        return {};
    return text;
}

// For long texts: the pieces are never joined here. Bad bytes do not make it fail, but after a
// false result the pieces already received must be dropped.
bool FromCodePage(UINT codePage, std::string_view bytes,
                  const std::function<void(std::wstring_view)> &piece) {
    return detail::Decode(codePage, bytes, false, piece, nullptr) == detail::Conversion::ok;
}

} // namespace lumarc::win

using lumarc::win::detail::Conversion;

extern "C" {

// Reads the environment on every call, so a change takes effect at once. The whole value must be a
// decimal number: "932x" falls back to the default.
UINT WINAPI GetACP() {
    const char *value = std::getenv("LUMARC_ACP");
    if (value && *value) {
        char *end = nullptr;
        unsigned long codePage = std::strtoul(value, &end, 10);
        // The range is checked before the narrowing cast; without it 4294968228 would turn into
        // 932. Aliases 0 to 3 have no converter and are refused too, which keeps ResolveCodePage
        // from returning an alias.
        if (*end == '\0' && codePage <= 0xFFFF &&
            !lumarc::win::InfoOf(static_cast<UINT>(codePage)).icuName.empty())
            return static_cast<UINT>(codePage);
    }
    return lumarc::win::kDefaultAnsiCodePage;
}

UINT WINAPI GetOEMCP() { return lumarc::win::kDefaultOemCodePage; }

// Looks the number up unresolved, so CP_ACP and the other aliases give FALSE although the
// conversion functions accept them.
BOOL WINAPI IsValidCodePage(UINT codePage) {
    return lumarc::win::InfoOf(codePage).icuName.empty() ? FALSE : TRUE;
}

// Converts into a string of its own first and copies only when the result fits, so the caller's
// buffer is unchanged on failure.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                               LPWSTR wide, int wideLength) {
    if (!multiByte || multiByteLength == 0 || multiByteLength < -1 || wideLength < 0 ||
        (wideLength > 0 && !wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted: "ab" gives 3. With an explicit length none
    // is added.
    size_t length =
        multiByteLength == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteLength);
    std::wstring text;
    switch (lumarc::win::detail::Decode(codePage, std::string_view(multiByte, length),
                                        (flags & MB_ERR_INVALID_CHARS) != 0, &text, nullptr)) {
    case Conversion::noConverter:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    case Conversion::invalidInput:
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    case Conversion::ok:
        break;
    }
    // A size query still does the full conversion, so it reports the same errors as the real call.
    if (wideLength == 0)
        return static_cast<int>(text.size());
    if (text.size() > static_cast<size_t>(wideLength)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), wide);
    return static_cast<int>(text.size());
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength,
                               LPSTR multiByte, int multiByteLength, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar) {
    if (!wide || wideLength == 0 || wideLength < -1 || multiByteLength < 0 ||
        (multiByteLength > 0 && !multiByte)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Resolved first, so that CP_ACP falls under the UTF-8 rules below when LUMARC_ACP is 65001.
    UINT resolved = lumarc::win::detail::ResolveCodePage(codePage);
    bool unicodePage = resolved == CP_UTF8 || resolved == CP_UTF7;
    // Every character exists in UTF-7 and UTF-8, so Windows refuses a default character there.
    if (unicodePage && (defaultChar || usedDefaultChar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = wideLength == -1 ? std::wcslen(wide) + 1 : static_cast<size_t>(wideLength);
    std::wstring_view text(wide, length);
    // Checked up front, because Encode would replace such a value with the default character and
    // not fail. On other pages the flag has no effect.
    if ((flags & WC_ERR_INVALID_CHARS) && unicodePage) {
        for (wchar_t c : text) {
            auto value = static_cast<uint32_t>(c);
            if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
        }
    }
    // A null or empty default character both mean "?".
    std::string_view replacement = "?";
    if (defaultChar && *defaultChar)
        replacement = defaultChar;
    std::string bytes;
    bool used = false;
    switch (lumarc::win::detail::Encode(resolved, text, replacement, &bytes, &used)) {
    case Conversion::noConverter:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    case Conversion::invalidInput:
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    case Conversion::ok:
        break;
    }
    // Set before the size checks, so a size query and a call with too small a buffer report it as
    // well.
    if (usedDefaultChar)
        *usedDefaultChar = used ? TRUE : FALSE;
    if (multiByteLength == 0)
        return static_cast<int>(bytes.size());
    // Compared before copying, so a short buffer gets nothing rather than a cut-off character.
    if (bytes.size() > static_cast<size_t>(multiByteLength)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(bytes.begin(), bytes.end(), multiByte);
    return static_cast<int>(bytes.size());
}

} // extern "C"
