// Sets the process's default ICU locale for one test and puts the previous one back: the
// desktop's date form and other locale-dependent texts follow it. Header-only, so that only
// tests that use it need ICU.
#pragma once

#include <unicode/locid.h>

namespace lumarc::testing {

class DefaultLocale {
public:
    explicit DefaultLocale(const char *name) : previous_(icu::Locale::getDefault()) {
        Set(icu::Locale(name));
    }
    ~DefaultLocale() { Set(previous_); }
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    static void Set(const icu::Locale &locale) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
    }
    icu::Locale previous_;
};

} // namespace lumarc::testing
