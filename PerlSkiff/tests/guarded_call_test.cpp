// The exception guard of the Perl subs: what a failing C++ operation turns into, and that a thrown
// text is taken over and freed (the leak checker catches a text left behind).
#include "GuardedCall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace {

using perlskiff::CroakText;
using perlskiff::RunGuarded;

char *MallocText(const std::string &text) {
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

TEST(GuardedCall, SuccessLeavesNoText) {
    CroakText failure;
    std::strcpy(failure.text, "untouched");
    bool ran = false;
    EXPECT_TRUE(RunGuarded("PerlSkiff_StartWork", failure, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_STREQ(failure.text, "untouched");
}

TEST(GuardedCall, ThrownTextIsTakenOverAndCutToTheBuffer) {
    struct Case {
        size_t length;
        size_t expected;
    };
    const Case cases[] = {{0, 0}, {4, 4}, {10239, 10239}, {10240, 10239}, {20000, 10239}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        if (!text.empty())
            text.back() = 'z';
        CroakText failure;
        EXPECT_FALSE(RunGuarded("PerlSkiff_StartWork", failure, [&] { throw MallocText(text); }));
        EXPECT_EQ(std::strlen(failure.text), c.expected);
        EXPECT_EQ(std::string(failure.text), text.substr(0, c.expected));
    }
}

TEST(GuardedCall, OtherExceptionsBecomeTheUnknownText) {
    struct Case {
        const char *subName;
        void (*thrower)();
    };
    const Case cases[] = {
        {"new_PerlSkiff", [] { throw std::bad_alloc(); }},
        {"delete_PerlSkiff", [] { throw 42; }},
        {"PerlSkiff_GetContributors", [] { throw std::runtime_error("not a thrown text"); }},
        // A literal is no malloc'd text: taking it over would free what was never allocated.
        {"PerlSkiff_StartWork", [] { throw static_cast<const char *>("literal"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subName);
        CroakText failure;
        EXPECT_FALSE(RunGuarded(c.subName, failure, c.thrower));
        EXPECT_EQ(std::string(failure.text),
                  std::string("unknown exception from ") + c.subName + " in PerlSkiff");
    }
}

} // namespace
