// Runs a C++ operation for a Perl sub so that no C++ exception reaches the interpreter: a failure
// becomes the text the sub croaks with.
#pragma once

#include <cstddef>

namespace perlskiff {

// The text a sub croaks with. It lives in a plain buffer because croaking unwinds by longjmp,
// which runs no C++ destructors.
struct CroakText {
    static constexpr size_t kSize = 10240;
    char text[kSize];
};

// Takes over a narrow text that an operation threw: copies it into `failure`, cut to fit, and
// frees the thrower's malloc'd allocation.
void TakeThrownText(char *thrown, CroakText &failure);

// The text for an exception that carries nothing a script could read.
void SetUnknownException(const char *subName, CroakText &failure);

// Runs `operation`; false when it threw, with `failure` holding the text to croak with.
template <typename Operation>
bool RunGuarded(const char *subName, CroakText &failure, Operation &&operation) noexcept {
    try {
        operation();
        return true;
    } catch (char *thrown) {
        TakeThrownText(thrown, failure);
    } catch (...) {
        SetUnknownException(subName, failure);
    }
    return false;
}

} // namespace perlskiff
