// FormatMessageW for message texts given as strings: numbered inserts with optional printf
// formats, the escapes, and the two ways of passing arguments (a va_list, or an array of
// DWORD_PTR with FORMAT_MESSAGE_ARGUMENT_ARRAY).
#include "lumarc/codepage.h"
#include "winbase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// How an insert's argument is passed, which decides how it is read from a va_list.
enum class ArgumentKind { pointer, int32, int64, pointerSized };

// One conversion split into its parts. Flags, width and precision stay as text because Render
// pastes them back into a printf spec for integers, while Pad reads the last two as numbers for
// strings and characters.
struct Format {
    std::string flags;
    std::string width;
    std::string precision; // with its leading '.', or empty
    enum class Length { none, shortInt, longInt, longLong, pointerSized } length = Length::none;
    char conversion = 's';
    bool wideText = true; // for 's' and 'c'
};

struct Token {
    enum class Type { text, insert } type = Type::text;
    std::wstring text; // literal text, or the insert as written (for IGNORE_INSERTS)
    // Counted from 1 and at most 99, since Parse takes no more than two digits; 0 in a text token.
    int number = 0;
    Format format;
};

// Thrown for a malformed insert and caught in FormatMessageW, so it does not leave through the C
// interface.
struct Invalid {};

// Parses a printf conversion as FormatMessage accepts it between the '!' marks. Floating
// point is not supported, as on Windows; neither are '*' widths.
Format ParseFormat(const std::wstring &spec) {
    Format format;
    size_t i = 0;
    // Reading past the end gives a null character, so the scans below stop without checking the
    // length themselves.
    auto at = [&](size_t k) { return k < spec.size() ? spec[k] : L'\0'; };
    // The test for null has to come first: wcschr also finds the terminator of its string, so the
    // end of the spec would otherwise pass for a flag.
    while (at(i) && std::wcschr(L"-+ #0", at(i)))
        format.flags.push_back(static_cast<char>(spec[i++]));
    while (std::iswdigit(at(i)))
        format.width.push_back(static_cast<char>(spec[i++]));
    if (at(i) == L'.') {
        format.precision.push_back('.');
        ++i;
        while (std::iswdigit(at(i)))
            format.precision.push_back(static_cast<char>(spec[i++]));
    }
    // Longer prefixes are tried before shorter ones. If the single 'I' came first, "I64d" would
    // leave "64d" behind and be rejected, and 'l' would likewise split "ll".
    if (spec.compare(i, 3, L"I64") == 0 || spec.compare(i, 2, L"ll") == 0) {
        format.length = Format::Length::longLong;
        i += spec.compare(i, 3, L"I64") == 0 ? 3 : 2;
    } else if (spec.compare(i, 3, L"I32") == 0) {
        format.length = Format::Length::longInt;
        i += 3;
    } else if (at(i) == L'I') {
        format.length = Format::Length::pointerSized;
        ++i;
    } else if (at(i) == L'h') {
        format.length = Format::Length::shortInt;
        ++i;
        if (at(i) == L'h')
            ++i;
    } else if (at(i) == L'l' || at(i) == L'w') {
        format.length = Format::Length::longInt;
        ++i;
    }
    wchar_t conversion = at(i);
    // Exactly one character must be left, and it must be a known conversion. An empty spec, "d5"
    // and "*d" all fail here.
    if (i + 1 != spec.size() || !conversion || !std::wcschr(L"sScCdiuxXo", conversion))
        throw Invalid{};
    format.conversion = static_cast<char>(conversion);
    // In the wide function %s and %c are wide, %S and %C narrow; h and l/w say so explicitly.
    format.wideText = format.conversion == 's' || format.conversion == 'c';
    if (format.length == Format::Length::shortInt)
        format.wideText = false;
    else if (format.length == Format::Length::longInt)
        format.wideText = true;
    return format;
}

// Chooses the type an argument is read with, which must match what the caller passed or every
// later argument is misread. Short integers and characters are int32 because variadic arguments
// are promoted to int, and a single 'l' also means 32 bits here, whatever the size of long on the
// platform.
ArgumentKind KindOf(const Format &format) {
    switch (format.conversion) {
    case 's':
    case 'S':
        return ArgumentKind::pointer;
    case 'c':
    case 'C':
        return ArgumentKind::int32;
    default:
        if (format.length == Format::Length::longLong)
            return ArgumentKind::int64;
        if (format.length == Format::Length::pointerSized)
            return ArgumentKind::pointerSized;
        return ArgumentKind::int32;
    }
}

// Splits the message into literal runs and inserts, resolving the escapes on the way. Neighbouring
// literal characters share one token, so "a%%b %1" becomes the text "a%b " followed by insert 1.
std::vector<Token> Parse(const wchar_t *source) {
    std::vector<Token> tokens;
    auto literal = [&](const std::wstring &text) {
        if (tokens.empty() || tokens.back().type != Token::Type::text)
            tokens.push_back(Token{});
        tokens.back().text += text;
    };
    for (const wchar_t *p = source; *p;) {
        if (*p != L'%') {
            literal(std::wstring(1, *p++));
            continue;
        }
        const wchar_t *start = p++;
        if (!*p) {
            literal(L"%"); // a lone percent sign at the end stays as it is
            break;
        }
        if (*p == L'0')
            break; // %0 ends the message
        if (*p == L'n') {
            literal(L"\n");
            ++p;
            continue;
        }
        if (*p < L'1' || *p > L'9') {
            literal(std::wstring(1, *p++)); // %%, %., %!, "% " and any other escaped character
            continue;
        }
        Token insert;
        insert.type = Token::Type::insert;
        insert.number = *p++ - L'0';
        // A second digit belongs to the number, so "%12" is insert 12 and "%123" is insert 12
        // followed by a literal 3.
        if (std::iswdigit(*p))
            insert.number = insert.number * 10 + (*p++ - L'0');
        // An insert without a spec is a wide string, so "%1" means the same as "%1!s!".
        std::wstring spec = L"s";
        if (*p == L'!') {
            const wchar_t *close = std::wcschr(p + 1, L'!');
            if (!close)
                throw Invalid{};
            spec.assign(p + 1, close);
            p = close + 1;
        }
        insert.format = ParseFormat(spec);
        insert.text.assign(start, p);
        tokens.push_back(std::move(insert));
    }
    return tokens;
}

// Applies precision before width, as printf does for strings: "8.3" turns "abcdef" into five
// spaces and "abc". A precision of just "." counts as zero and leaves no text before padding.
std::wstring Pad(std::wstring text, const Format &format) {
    if (!format.precision.empty()) {
        size_t precision = std::strtoul(format.precision.c_str() + 1, nullptr, 10);
        if (text.size() > precision)
            text.resize(precision);
    }
    size_t width = format.width.empty() ? 0 : std::strtoul(format.width.c_str(), nullptr, 10);
    if (text.size() < width) {
        bool left = format.flags.find('-') != std::string::npos;
        text.insert(left ? text.size() : 0, width - text.size(), L' ');
    }
    return text;
}

// Turns one argument into text. The 64-bit value may hold a pointer, a character or an integer,
// and only the format tells which, so it must be the format the argument was passed for.
std::wstring Render(const Format &format, uint64_t value) {
    switch (format.conversion) {
    case 's':
    case 'S': {
        const void *pointer = reinterpret_cast<const void *>(static_cast<uintptr_t>(value));
        // The replacement text still obeys width and precision.
        if (!pointer)
            return Pad(L"(null)", format);
        if (format.wideText)
            return Pad(static_cast<const wchar_t *>(pointer), format);
        return Pad(lumarc::win::FromCodePage(CP_ACP, static_cast<const char *>(pointer)), format);
    }
    case 'c':
    case 'C': {
        if (format.wideText)
            return Pad(std::wstring(1, static_cast<wchar_t>(static_cast<uint32_t>(value))), format);
        char narrow = static_cast<char>(value);
        return Pad(lumarc::win::FromCodePage(CP_ACP, std::string_view(&narrow, 1)), format);
    }
    default:
        break;
    }
    // Integers are formatted by the C library from a narrow conversion spec; the digits are
    // ASCII, so widening them is exact.
    std::string spec = "%" + format.flags + format.width + format.precision + "ll";
    // The spec carries "ll" whatever length was asked for, because the number passed is 64 bits
    // wide in each branch below: "08X" becomes "%08llX". The requested length takes effect through
    // the casts instead.
    spec.push_back(format.conversion);
    bool is64 = format.length == Format::Length::longLong ||
                (format.length == Format::Length::pointerSized && sizeof(void *) == 8);
    bool isShort = format.length == Format::Length::shortInt;
    bool isSigned = format.conversion == 'd' || format.conversion == 'i';
    char digits[128];
    if (isSigned) {
        // Cutting to the requested size and widening again restores the sign, so a stored
        // 0xFFFFFFFF prints as -1 with "d".
        long long number = is64      ? static_cast<long long>(value)
                           : isShort ? static_cast<int16_t>(value)
                                     : static_cast<long long>(static_cast<int32_t>(value));
        std::snprintf(digits, sizeof digits, spec.c_str(), number);
    } else {
        // Here the upper bits are simply dropped: 65537 with "hu" prints 1.
        unsigned long long number = is64      ? value
                                    : isShort ? static_cast<uint16_t>(value)
                                              : static_cast<uint32_t>(value);
        std::snprintf(digits, sizeof digits, spec.c_str(), number);
    }
    return std::wstring(digits, digits + std::strlen(digits));
}

// Reads the arguments of inserts 1..count from a va_list. Arguments are laid out in insert
// order, each read with the type its format implies (pointer-sized when the text never uses it).
std::vector<uint64_t> ReadArguments(va_list *arguments, const std::map<int, ArgumentKind> &kinds,
                                    int count) {
    std::vector<uint64_t> values;
    va_list list;
    // Reading from a copy leaves the caller's list where it was.
    va_copy(list, *arguments);
    for (int number = 1; number <= count; ++number) {
        auto found = kinds.find(number);
        // Unused numbers still have to be stepped over: with only %1 and %3 in the text, argument
        // 2 is read so that 3 comes from the right place.
        ArgumentKind kind = found == kinds.end() ? ArgumentKind::pointerSized : found->second;
        switch (kind) {
        case ArgumentKind::pointer:
            values.push_back(reinterpret_cast<uintptr_t>(va_arg(list, const void *)));
            break;
        case ArgumentKind::int32:
            // Going through uint32_t leaves the upper half zero, so -1 is stored as 0xFFFFFFFF and
            // Render brings the sign back.
            values.push_back(static_cast<uint32_t>(va_arg(list, int)));
            break;
        case ArgumentKind::int64:
            values.push_back(static_cast<uint64_t>(va_arg(list, long long)));
            break;
        case ArgumentKind::pointerSized:
            values.push_back(va_arg(list, uintptr_t));
            break;
        }
    }
    va_end(list);
    return values;
}

// Parses the whole text first, because the arguments can only be read once the kind of every
// insert and the highest number are known. An empty result means that inserts need arguments and
// none were given.
std::optional<std::wstring> FormatText(DWORD flags, const wchar_t *source, va_list *arguments) {
    std::vector<Token> tokens = Parse(source);
    bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    std::map<int, ArgumentKind> kinds;
    int highest = 0;
    for (const auto &token : tokens) {
        if (token.type != Token::Type::insert)
            continue;
        // An insert may appear several times but its argument is read once, so the first
        // appearance decides the kind.
        kinds.emplace(token.number, KindOf(token.format));
        highest = std::max(highest, token.number);
    }
    // A text without inserts, or one whose inserts are kept as written, needs no arguments.
    if (highest > 0 && !ignoreInserts && !arguments)
        return std::nullopt;

    // Holds one entry for each number up to the highest, so looking up number - 1 below stays in
    // range.
    std::vector<uint64_t> values;
    if (highest > 0 && !ignoreInserts) {
        if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
            // With this flag the parameter really points to the array, which must have an element
            // for each number up to the highest: a text with only %3 still copies three.
            auto *array = reinterpret_cast<const DWORD_PTR *>(arguments);
            values.assign(array, array + highest);
        } else {
            values = ReadArguments(arguments, kinds, highest);
        }
    }
    std::wstring result;
    for (const auto &token : tokens) {
        if (token.type == Token::Type::text || ignoreInserts)
            result += token.text;
        else
            result += Render(token.format, values[static_cast<size_t>(token.number - 1)]);
    }
    return result;
}

} // namespace

// Formats the text and hands it over in the caller's buffer or in a new allocation. Returns the
// length without the terminator, or 0 on failure; an empty message gives 0 as well.
extern "C" DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD, DWORD, LPWSTR buffer,
                                       DWORD size, va_list *arguments) {
    if (!(flags & FORMAT_MESSAGE_FROM_STRING)) {
        // Only texts given as strings exist here; there are no message tables.
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    if (!source || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::optional<std::wstring> text;
    try {
        text = FormatText(flags, static_cast<const wchar_t *>(source), arguments);
    } catch (const Invalid &) {
        text.reset();
    }
    if (!text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The terminator counts towards the space, so a message of 10 characters needs a size of at
    // least 11.
    size_t needed = text->size() + 1;
    wchar_t *target = buffer;
    // In this mode buffer is really the address of a pointer, which receives the new block. The
    // caller then owns it and releases it with LocalFree.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // `size` is then the least number of characters to allocate.
        size_t characters = std::max<size_t>(needed, size);
        target = static_cast<wchar_t *>(LocalAlloc(LMEM_FIXED, characters * sizeof(wchar_t)));
        if (!target)
            return 0;
        *reinterpret_cast<LPWSTR *>(buffer) = target;
    } else if (needed > size) {
        // A buffer that is too small is left untouched rather than given a shortened message.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wmemcpy(target, text->c_str(), needed);
    return static_cast<DWORD>(text->size());
}
