// The wide C run-time functions: 32-bit number parsing, ASCII-only case folding, file access and
// the environment.
#include "testing/test_support.h"
#include "wincrt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(WideRuntime, NumbersParseAndClampAsThe32BitOriginalsDo) {
    struct Case {
        const wchar_t *text;
        // Values past the 32-bit range clamp to its ends instead of wrapping. The row with
        // 4294967297, which is 2^32 + 1, tells the two apart: cutting it to 32 bits would give 1,
        // while clamping gives INT32_MAX.
        LONG value;
    } cases[] = {
        {L"42", 42},
        {L"  -17abc", -17},
        {L"+8", 8},
        {L"abc", 0},
        {L"", 0},
        {L"2147483647", 2147483647},
        {L"2147483648", INT32_MAX},
        {L"4294967297", INT32_MAX},
        {L"-2147483649", INT32_MIN},
        {L"\t12 34", 12},
    };
    for (const Case &c : cases) {
        // The length of the text is printed to help find the failing row.
        EXPECT_EQ(_wtol(c.text), c.value) << std::wstring(c.text).size();
        EXPECT_EQ(_wtoi(c.text), c.value);
    }
    EXPECT_EQ(_wtol(nullptr), 0);
}

TEST(WideRuntime, CaseInsensitiveComparisonFoldsAsciiOnly) {
    EXPECT_EQ(_wcsicmp(L"Lumarc", L"LUMARC"), 0);
    // Holds only after folding: unfolded, a (97) sorts after A (65) and the result would be
    // positive.
    EXPECT_LT(_wcsicmp(L"abc", L"ABD"), 0);
    EXPECT_NE(_wcsicmp(L"\u00e9", L"\u00c9"), 0); // é and É differ: only A-Z fold
    // Five characters end at "hello"; a sixth compares w with t and so differs.
    EXPECT_EQ(_wcsnicmp(L"HelloWorld", L"helloTHERE", 5), 0);
    EXPECT_NE(_wcsnicmp(L"HelloWorld", L"helloTHERE", 6), 0);
    // A count beyond both strings must stop at their terminators.
    EXPECT_EQ(_wcsnicmp(L"ab", L"AB", 10), 0);
}

TEST(WideRuntime, DuplicateIsAnIndependentMallocCopy) {
    wchar_t *copy = _wcsdup(L"t\u00e9xt \U0001F600");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::wstring(copy), L"t\u00e9xt \U0001F600");
    std::free(copy);
    EXPECT_EQ(_wcsdup(nullptr), nullptr);
}

TEST(WideRuntime, AccessTellsWhetherAPathExists) {
    std::string dir = lumarc::testing::MakeScratchDir("crt");
    // The name is written as UTF-8 bytes, so _waccess finds it only if it converts its wide path
    // to UTF-8.
    lumarc::testing::WriteFile(dir + "/f\xc3\xa9.txt", "x");
    EXPECT_EQ(_waccess(L"/nonexistent/path", 0), -1);
    // The scratch folder's path is ASCII; the file name is not.
    std::wstring wide = std::wstring(dir.begin(), dir.end()) + L"/f\u00e9.txt";
    EXPECT_EQ(_waccess(wide.c_str(), 0), 0);
    // Mode 6 asks for reading (4) and writing (2) together.
    EXPECT_EQ(_waccess(wide.c_str(), 6), 0);
    EXPECT_EQ(_waccess(nullptr, 0), -1);
}

TEST(WideRuntime, EnvironmentSetReadAndRemove) {
    EXPECT_EQ(_wputenv(L"LUMARC_CRT_TEST=v\u00e4lue"), 0);
    ASSERT_NE(_wgetenv(L"LUMARC_CRT_TEST"), nullptr);
    EXPECT_EQ(std::wstring(_wgetenv(L"LUMARC_CRT_TEST")), L"v\u00e4lue");
    // The narrow getenv sees the same variable, in UTF-8.
    EXPECT_STREQ(std::getenv("LUMARC_CRT_TEST"), "v\xc3\xa4lue");
    // An empty value removes the variable, so the next read gives null and not an empty string.
    EXPECT_EQ(_wputenv(L"LUMARC_CRT_TEST="), 0);
    EXPECT_EQ(_wgetenv(L"LUMARC_CRT_TEST"), nullptr);
    EXPECT_EQ(_wputenv(L"no equals sign"), -1);
}

} // namespace
