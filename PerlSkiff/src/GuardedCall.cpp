// The croak texts of failed C++ operations.
#include "GuardedCall.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace perlskiff {

void TakeThrownText(char *thrown, CroakText &failure) {
    // A null text still counts as a failure; the sub then croaks with an empty text.
    if (!thrown) {
        failure.text[0] = '\0';
        return;
    }
    // Text of 10240 characters or more is cut to 10239, which leaves the last byte for the
    // terminator.
    size_t length = strnlen(thrown, CroakText::kSize - 1);
    std::memcpy(failure.text, thrown, length);
    failure.text[length] = '\0';
    std::free(thrown);
}

void SetUnknownException(const char *subName, CroakText &failure) {
    std::snprintf(failure.text, CroakText::kSize, "unknown exception from %s in PerlSkiff",
                  subName);
}

} // namespace perlskiff
