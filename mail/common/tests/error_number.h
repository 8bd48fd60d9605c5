// The tests' view of a BASIC-style failure: the error number an action raises.
#pragma once

#include "mail/basic_error.h"

#include <functional>

namespace mailcommon_test {

// The number of the BasicError `action` throws; 0 when it throws none.
inline long ErrorNumberOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const lumarc::mail::BasicError &error) {
        return error.Number();
    }
    return 0;
}

} // namespace mailcommon_test
