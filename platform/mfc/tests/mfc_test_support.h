// Helpers shared by the framework's tests.
#pragma once

#include <afx.h>
#include <lumarc/text.h>

#include <ostream>
#include <utility>

// Lets test failures show a CString's text rather than its address.
inline void PrintTo(const CString &text, std::ostream *out) {
    *out << '"' << lumarc::text::ToUtf8(text.GetString()) << '"';
}

namespace lumarc::mfc::testing {

// Runs `action`; true when it threw an E*, which is then released with Delete().
template <typename E, typename Action> bool ThrowsAndDeletes(Action &&action) {
    try {
        std::forward<Action>(action)();
    } catch (E *e) {
        e->Delete();
        return true;
    }
    return false;
}

} // namespace lumarc::mfc::testing
