// One argument of a printf-style format, with its C++ type remembered. CString::Format takes its
// arguments as a template pack and turns each into a FormatArg, so a CString, a 32-bit LONG
// given to "%ld" or a narrow text given to "%S" all arrive intact whatever their width.
#pragma once

#include <windef.h>

#include <type_traits>

class CString;

namespace lumarc::mfc {

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, WideText, NarrowText, Pointer };

    FormatArg(const wchar_t *text) : kind_(Kind::WideText), wide_(text) {}
    FormatArg(wchar_t *text) : kind_(Kind::WideText), wide_(text) {}
    FormatArg(const char *text) : kind_(Kind::NarrowText), narrow_(text) {}
    FormatArg(char *text) : kind_(Kind::NarrowText), narrow_(text) {}
    FormatArg(const CString &text);
    FormatArg(std::nullptr_t) : kind_(Kind::Pointer), pointer_(nullptr) {}

    template <typename T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    FormatArg(T value) {
        Init(value);
    }

    template <typename T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    FormatArg(T value) : kind_(Kind::Real), real_(static_cast<double>(value)) {}

    template <typename T> FormatArg(T *pointer) : kind_(Kind::Pointer), pointer_(pointer) {}

    Kind kind() const { return kind_; }
    long long AsSigned() const { return signed_; }
    unsigned long long AsUnsigned() const { return unsigned_; }
    double AsReal() const { return real_; }
    const wchar_t *AsWide() const { return wide_; }
    const char *AsNarrow() const { return narrow_; }
    const void *AsPointer() const { return pointer_; }

private:
    template <typename T> void Init(T value) {
        using Integer =
            std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::common_type<T>>;
        using I = typename Integer::type;
        if constexpr (std::is_signed_v<I>) {
            kind_ = Kind::Signed;
            signed_ = static_cast<long long>(value);
        } else {
            kind_ = Kind::Unsigned;
            unsigned_ = static_cast<unsigned long long>(value);
        }
    }

    Kind kind_;
    union {
        long long signed_;
        unsigned long long unsigned_;
        double real_;
        const wchar_t *wide_;
        const char *narrow_;
        const void *pointer_;
    };
};

} // namespace lumarc::mfc
