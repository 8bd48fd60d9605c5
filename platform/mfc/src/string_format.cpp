// CString::Format and friends: a printf formatter with the Windows wide rules. Each conversion
// is parsed here; texts are rendered here (never by the C library, whose wide printf reads %s as
// narrow), numbers through snprintf with the conversion rebuilt for the C library. Integer
// sizes follow Windows: no size and l are 32 bits, hh 8, h 16, ll/I64/q/L 64, I/z/t/j the
// pointer width.
#include "afxstr.h"

#include "lumarc/mfc/exceptions.h"

#include <winbase.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using lumarc::mfc::FormatArg;

namespace {

// Size records the modifier as written, Expect the type a conversion wants. Reading a va_list
// needs both to pick the right type; typed arguments carry their own kind and ignore them.
enum class Size { Default, Byte, Short, Long, LongLong, Pointer, LongDouble, Wide };
enum class Expect { Integer, Real, WideText, NarrowText, Pointer };

struct Directive {
    std::string flags;
    // Minus one means "not given". For the precision that differs from zero: "%.0f" prints no
    // decimals, while "%f" uses the C library's default.
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
    wchar_t conversion = 0;
    bool LeftAlign() const { return flags.find('-') != std::string::npos; }
    bool ZeroPad() const { return flags.find('0') != std::string::npos; }
};

// Lets one parser and one set of renderers serve both typed arrays and a va_list. Arguments can
// only be taken forwards, so each must be requested once and in format order.
class ArgumentSource {
public:
    virtual ~ArgumentSource() = default;
    virtual FormatArg Next(Expect expect, Size size) = 0;
};

// Holds only a pointer to the caller's array, which must outlive this object.
class TypedArguments : public ArgumentSource {
public:
    TypedArguments(const FormatArg *args, size_t count) : args_(args), count_(count) {}
    FormatArg Next(Expect, Size) override {
        // A conversion without an argument sees zero or a null text rather than stray memory.
        return next_ < count_ ? args_[next_++] : FormatArg(nullptr);
    }

private:
    const FormatArg *args_;
    size_t count_;
    size_t next_ = 0;
};

class VaListArguments : public ArgumentSource {
public:
    // Works on its own copy, so the caller's list is not advanced and the caller still ends it.
    // Copying the object is disabled because each va_copy needs exactly one va_end.
    explicit VaListArguments(va_list args) { va_copy(args_, args); }
    ~VaListArguments() override { va_end(args_); }
    VaListArguments(const VaListArguments &) = delete;
    VaListArguments &operator=(const VaListArguments &) = delete;

    FormatArg Next(Expect expect, Size size) override {
        switch (expect) {
        case Expect::Integer:
            switch (size) {
            case Size::Long:
                // This reads the platform's own long, 8 bytes on 64-bit Linux, because that is
                // what the caller passed; RenderInteger cuts it to 32 bits afterwards.
                return FormatArg(va_arg(args_, long));
            case Size::LongLong:
            case Size::LongDouble:
                return FormatArg(va_arg(args_, long long));
            case Size::Pointer:
                return FormatArg(va_arg(args_, intptr_t));
            default:
                // Char and short arguments are promoted to int in a variadic call, so hh and h are
                // read as int too and narrowed later.
                return FormatArg(va_arg(args_, int));
            }
        case Expect::Real:
            if (size == Size::LongDouble)
                return FormatArg(va_arg(args_, long double));
            return FormatArg(va_arg(args_, double));
        case Expect::WideText:
            return FormatArg(va_arg(args_, const wchar_t *));
        case Expect::NarrowText:
            return FormatArg(va_arg(args_, const char *));
        case Expect::Pointer:
            return FormatArg(va_arg(args_, const void *));
        }
        return FormatArg(nullptr);
    }

private:
    va_list args_;
};

// Brings an argument of any kind to 64 raw bits. Signed values are sign-extended, so -1 becomes
// all ones, and reals lose their fraction; the renderer then picks the bits it needs.
unsigned long long IntegerBits(const FormatArg &arg) {
    switch (arg.kind()) {
    case FormatArg::Kind::Signed:
        return static_cast<unsigned long long>(arg.AsSigned());
    case FormatArg::Kind::Unsigned:
        return arg.AsUnsigned();
    case FormatArg::Kind::Real:
        return static_cast<unsigned long long>(static_cast<long long>(arg.AsReal()));
    case FormatArg::Kind::WideText:
        return reinterpret_cast<uintptr_t>(arg.AsWide());
    case FormatArg::Kind::NarrowText:
        return reinterpret_cast<uintptr_t>(arg.AsNarrow());
    case FormatArg::Kind::Pointer:
        return reinterpret_cast<uintptr_t>(arg.AsPointer());
    }
    return 0;
}

int SizeBits(Size size) {
    switch (size) {
    case Size::Byte:
        return 8;
    case Size::Short:
        return 16;
    case Size::LongLong:
    case Size::LongDouble:
    case Size::Pointer:
        return 64;
    default:
        return 32;
    }
}

std::wstring Widen(const char *text, size_t length) {
    std::wstring result;
    result.reserve(length);
    // One byte becomes one character, which suits the ASCII that snprintf writes for numbers. The
    // cast through unsigned char keeps high bytes from being sign-extended.
    for (size_t i = 0; i < length; ++i)
        result += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return result;
}

// Sizes first, then converts; an empty text returns early because MultiByteToWideChar treats
// length zero as an error.
std::wstring WidenNarrowArgument(const char *text, int length) {
    if (length == 0)
        return std::wstring();
    int needed = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (needed <= 0)
        return std::wstring();
    std::wstring result(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, length, result.data(), needed);
    return result;
}

template <typename... Values>
std::wstring PrintNumber(const std::string &format, Values... values) {
    char small[128];
    // snprintf returns the full length even when the buffer is too small, so the second attempt
    // can be sized exactly: "%200d" reports 200 and gets 201 chars, with room for the terminator.
    int length = std::snprintf(small, sizeof small, format.c_str(), values...);
    if (length < 0)
        return std::wstring();
    if (static_cast<size_t>(length) < sizeof small)
        return Widen(small, static_cast<size_t>(length));
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::snprintf(large.data(), large.size(), format.c_str(), values...);
    return Widen(large.data(), static_cast<size_t>(length));
}

// Rebuilds the conversion from its parsed parts: flag "-", width 8 and precision 2 with 'f' give
// "%-8.2f". Widths taken from '*' are plain digits by now, so snprintf needs only the value.
std::string CFormat(const Directive &directive, const char *lengthModifier, char conversion) {
    std::string format = "%" + directive.flags;
    if (directive.width >= 0)
        format += std::to_string(directive.width);
    if (directive.precision >= 0)
        format += "." + std::to_string(directive.precision);
    return format + lengthModifier + conversion;
}

// Width is a minimum and never cuts. Zeros go only on the left and only if the caller allows them:
// width 5 turns "ab" into three spaces and "ab", or "000ab" with the 0 flag. Left alignment
// overrides the zeros.
void Pad(std::wstring &out, const Directive &directive, std::wstring body, bool zeroAllowed) {
    if (directive.width > static_cast<int>(body.size())) {
        size_t fill = static_cast<size_t>(directive.width) - body.size();
        if (directive.LeftAlign())
            body.append(fill, L' ');
        else
            body.insert(0, fill, zeroAllowed && directive.ZeroPad() ? L'0' : L' ');
    }
    out += body;
}

void RenderInteger(std::wstring &out, const Directive &directive, const FormatArg &arg) {
    int bits = SizeBits(directive.size);
    unsigned long long value = IntegerBits(arg);
    // The value is cut to the size the format states, so -1 under %hx prints ffff. At 64 bits the
    // step is skipped, as shifting by the full width is undefined.
    if (bits < 64)
        value &= (1ULL << bits) - 1;
    auto conversion = static_cast<char>(directive.conversion);
    if (conversion == 'd' || conversion == 'i') {
        long long signedValue = static_cast<long long>(value);
        // Restores the sign lost to the mask. For %hhd and 0xFF the top bit is set, so 255 - 256
        // gives -1.
        if (bits < 64 && (value >> (bits - 1)) != 0)
            signedValue = static_cast<long long>(value) - static_cast<long long>(1ULL << bits);
        // The value is a long long by now whatever the original size, so the modifier must be ll.
        out += PrintNumber(CFormat(directive, "ll", 'd'), signedValue);
        return;
    }
    out += PrintNumber(CFormat(directive, "ll", conversion), value);
}

// Integers are accepted and converted, while text and pointers throw. The value reaches snprintf
// as a double, so no length modifier is passed on, not even for L.
void RenderReal(std::wstring &out, const Directive &directive, const FormatArg &arg) {
    double value = 0;
    switch (arg.kind()) {
    case FormatArg::Kind::Real:
        value = arg.AsReal();
        break;
    case FormatArg::Kind::Signed:
        value = static_cast<double>(arg.AsSigned());
        break;
    case FormatArg::Kind::Unsigned:
        value = static_cast<double>(arg.AsUnsigned());
        break;
    default:
        AfxThrowInvalidArgException();
    }
    out += PrintNumber(CFormat(directive, "", static_cast<char>(directive.conversion)), value);
}

// The argument's own kind decides how it is read; narrow matters only for an untyped pointer.
// Texts must be terminated even when a precision is given, as they are read whole before being
// cut.
void RenderText(std::wstring &out, const Directive &directive, const FormatArg &arg, bool narrow) {
    std::wstring text;
    switch (arg.kind()) {
    case FormatArg::Kind::WideText:
        text = arg.AsWide() == nullptr ? L"(null)" : arg.AsWide();
        break;
    case FormatArg::Kind::NarrowText:
        text = arg.AsNarrow() == nullptr
                   ? L"(null)"
                   : WidenNarrowArgument(arg.AsNarrow(),
                                         static_cast<int>(std::strlen(arg.AsNarrow())));
        break;
    case FormatArg::Kind::Pointer:
        if (arg.AsPointer() == nullptr)
            text = L"(null)";
        else if (narrow)
            text = WidenNarrowArgument(
                static_cast<const char *>(arg.AsPointer()),
                static_cast<int>(std::strlen(static_cast<const char *>(arg.AsPointer()))));
        else
            text = static_cast<const wchar_t *>(arg.AsPointer());
        break;
    default:
        // Only a zero can stand for a text pointer; any other number is a caller's mistake.
        if (IntegerBits(arg) != 0 || arg.kind() == FormatArg::Kind::Real)
            AfxThrowInvalidArgException();
        text = L"(null)";
        break;
    }
    // Precision counts characters after conversion and applies to the null text too: a null under
    // "%.3s" prints "(nu".
    if (directive.precision >= 0 && static_cast<size_t>(directive.precision) < text.size())
        text.resize(static_cast<size_t>(directive.precision));
    Pad(out, directive, std::move(text), true);
}

void RenderChar(std::wstring &out, const Directive &directive, const FormatArg &arg, bool narrow) {
    if (arg.kind() == FormatArg::Kind::WideText || arg.kind() == FormatArg::Kind::NarrowText ||
        arg.kind() == FormatArg::Kind::Real)
        AfxThrowInvalidArgException();
    unsigned long long value = IntegerBits(arg);
    std::wstring text;
    if (narrow) {
        // A narrow character is the low byte, converted through the ANSI code page; a wide one is
        // taken as it stands. Either way, zero adds a real NUL character to the output.
        char byte = static_cast<char>(value & 0xFF);
        text = WidenNarrowArgument(&byte, 1);
    } else {
        text.assign(1, static_cast<wchar_t>(value));
    }
    Pad(out, directive, std::move(text), true);
}

// Prints 16 upper-case hex digits without a prefix. Only the width and left alignment are
// honoured, so a width of 20 adds four spaces.
void RenderPointer(std::wstring &out, const Directive &directive, const FormatArg &arg) {
    Directive plain;
    plain.width = directive.width;
    plain.flags = directive.LeftAlign() ? "-" : "";
    Pad(out, plain, PrintNumber("%016llX", IntegerBits(arg)), false);
}

// Parses the conversion after '%' at `p`; returns the character after it, or null when the
// format ends inside the conversion.
const wchar_t *ParseDirective(const wchar_t *p, Directive &directive, ArgumentSource &source) {
    // The test for the end has to come first, because wcschr would also match the terminator.
    for (; *p != L'\0' && std::wcschr(L"-+ #0", *p) != nullptr; ++p) {
        if (directive.flags.find(static_cast<char>(*p)) == std::string::npos)
            directive.flags += static_cast<char>(*p);
    }
    if (*p == L'*') {
        // A star takes its argument before the value to be printed, so it must be fetched here,
        // while parsing.
        int width = static_cast<int>(IntegerBits(source.Next(Expect::Integer, Size::Default)));
        if (width < 0) {
            // As in C, a negative width means left alignment: -8 acts as the '-' flag with width
            // 8.
            directive.flags += '-';
            width = -width;
        }
        directive.width = width;
        ++p;
    } else {
        for (; *p >= L'0' && *p <= L'9'; ++p)
            directive.width = (directive.width < 0 ? 0 : directive.width * 10) + (*p - L'0');
    }
    if (*p == L'.') {
        ++p;
        // A point without digits means precision zero.
        directive.precision = 0;
        if (*p == L'*') {
            int precision =
                static_cast<int>(IntegerBits(source.Next(Expect::Integer, Size::Default)));
            // A negative precision from a star counts as not given.
            directive.precision = precision < 0 ? -1 : precision;
            ++p;
        } else {
            for (; *p >= L'0' && *p <= L'9'; ++p)
                directive.precision = directive.precision * 10 + (*p - L'0');
        }
    }
    if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
        directive.size = Size::LongLong;
        p += 3;
    } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
        directive.size = Size::Long;
        p += 3;
    } else if (p[0] == L'h' && p[1] == L'h') {
        directive.size = Size::Byte;
        p += 2;
    } else if (p[0] == L'l' && p[1] == L'l') {
        directive.size = Size::LongLong;
        p += 2;
    } else if (*p == L'h') {
        directive.size = Size::Short;
        ++p;
    } else if (*p == L'l') {
        directive.size = Size::Long;
        ++p;
    } else if (*p == L'q') {
        directive.size = Size::LongLong;
        ++p;
    } else if (*p == L'I' || *p == L'z' || *p == L't' || *p == L'j') {
        directive.size = Size::Pointer;
        ++p;
    } else if (*p == L'L') {
        directive.size = Size::LongDouble;
        ++p;
    } else if (*p == L'w') {
        directive.size = Size::Wide;
        ++p;
    }
    if (*p == L'\0')
        return nullptr;
    directive.conversion = *p;
    return p + 1;
}

// Copies literal runs whole and hands each conversion to a renderer. A format that ends inside a
// conversion stops there and drops the unfinished part, so "50%" gives "50".
void Render(std::wstring &out, const wchar_t *format, ArgumentSource &source) {
    if (format == nullptr)
        AfxThrowInvalidArgException();
    for (const wchar_t *p = format; *p != L'\0';) {
        if (*p != L'%') {
            const wchar_t *next = std::wcschr(p, L'%');
            size_t length = next == nullptr ? std::wcslen(p) : static_cast<size_t>(next - p);
            out.append(p, length);
            p += length;
            continue;
        }
        // Remembered so that an unknown conversion can be copied unchanged, percent sign included.
        const wchar_t *start = p;
        Directive directive;
        p = ParseDirective(p + 1, directive, source);
        if (p == nullptr)
            return;
        // Windows: an 'l' or 'w' always means wide, an 'h' always narrow; otherwise the case of
        // the conversion decides (lower wide, upper narrow).
        bool explicitWide = directive.size == Size::Long || directive.size == Size::Wide;
        bool explicitNarrow = directive.size == Size::Short;
        switch (directive.conversion) {
        case L'%':
            out += L'%';
            break;
        case L'd':
        case L'i':
        case L'u':
        case L'o':
        case L'x':
        case L'X':
            RenderInteger(out, directive, source.Next(Expect::Integer, directive.size));
            break;
        case L'e':
        case L'E':
        case L'f':
        case L'F':
        case L'g':
        case L'G':
        case L'a':
        case L'A':
            RenderReal(out, directive, source.Next(Expect::Real, directive.size));
            break;
        case L's':
        case L'S': {
            // So %s, %ls and %lS are wide, while %S, %hs and %hS are narrow.
            bool narrow = explicitNarrow || (!explicitWide && directive.conversion == L'S');
            RenderText(out, directive,
                       source.Next(narrow ? Expect::NarrowText : Expect::WideText, directive.size),
                       narrow);
            break;
        }
        case L'c':
        case L'C': {
            bool narrow = explicitNarrow || (!explicitWide && directive.conversion == L'C');
            // A character arrives promoted to int, so it is read as one whatever the modifier; the
            // modifier only picks wide or narrow.
            RenderChar(out, directive, source.Next(Expect::Integer, Size::Default), narrow);
            break;
        }
        case L'p':
            RenderPointer(out, directive, source.Next(Expect::Pointer, directive.size));
            break;
        // The argument is still taken, so the conversions after it stay in step with theirs.
        case L'n':
            // Writing through %n is refused, as the Windows run time does by default.
            source.Next(Expect::Pointer, directive.size);
            break;
        default:
            out.append(start, static_cast<size_t>(p - start));
            break;
        }
    }
}

} // namespace

// Renders into a separate text, so this string is unchanged if rendering throws, and an argument
// may point at this string's own characters.
void CString::AppendFormatArgs(const wchar_t *format, const FormatArg *args, size_t count) {
    TypedArguments source(args, count);
    std::wstring result;
    Render(result, format, source);
    text_ += result;
}

void CString::FormatV(const wchar_t *format, va_list args) {
    VaListArguments source(args);
    std::wstring result;
    Render(result, format, source);
    // Swapped in only after rendering, since the format or an argument may still refer to the old
    // text.
    text_.swap(result);
}

void CString::AppendFormatV(const wchar_t *format, va_list args) {
    VaListArguments source(args);
    std::wstring result;
    Render(result, format, source);
    text_ += result;
}

// Uses the numbered inserts of FormatMessage, such as %1, rather than the printf rules above.
void CString::FormatMessageArray(const wchar_t *format, const DWORD_PTR *args) {
    if (format == nullptr)
        AfxThrowInvalidArgException();
    wchar_t *buffer = nullptr;
    // FormatMessageW returns zero both on failure and for an empty result. Clearing the last error
    // beforehand lets the check below tell the two apart.
    SetLastError(ERROR_SUCCESS);
    // With ALLOCATE_BUFFER the function stores a buffer of its own through the address passed as
    // LPWSTR, and LocalFree has to release it. ARGUMENT_ARRAY makes it read args as an array
    // instead of a va_list.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                      FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                  format, 0, 0, reinterpret_cast<LPWSTR>(&buffer), 0,
                                  reinterpret_cast<va_list *>(const_cast<DWORD_PTR *>(args)));
    if (length == 0 && GetLastError() != ERROR_SUCCESS) {
        // Released before the throw, which would otherwise skip the LocalFree at the end.
        if (buffer != nullptr)
            LocalFree(reinterpret_cast<HLOCAL>(buffer));
        AfxThrowInvalidArgException();
    }
    text_.assign(buffer == nullptr ? L"" : buffer, length);
    if (buffer != nullptr)
        LocalFree(reinterpret_cast<HLOCAL>(buffer));
}
