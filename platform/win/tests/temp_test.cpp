// The temporary folder setting and temporary file names.
#include "testing/test_support.h"
#include "win_test_support.h"
#include "winbase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(TempPath, FollowsTempThenTmpThenTmpdir) {
    struct Case {
        const char *temp, *tmp, *tmpdir;
        const wchar_t *expected;
    };
    // An empty variable counts like an unset one and the next is tried, with /tmp as the last
    // resort. The result ends in one slash: /t/temp gains it, /t/tmp/ keeps its own.
    const Case cases[] = {
        {"/t/temp", "/t/tmp", "/t/tmpdir", L"/t/temp/"},
        {"", "/t/tmp/", "/t/tmpdir", L"/t/tmp/"},
        {nullptr, "", "/t/tmpdir", L"/t/tmpdir/"},
        {nullptr, nullptr, nullptr, L"/tmp/"},
        {"", "", "", L"/tmp/"},
    };
    for (const auto &c : cases) {
        wintest::ScopedEnv temp("TEMP", c.temp), tmp("TMP", c.tmp), tmpdir("TMPDIR", c.tmpdir);
        wchar_t buffer[512];
        DWORD length = GetTempPathW(512, buffer);
        EXPECT_EQ(std::wstring(buffer, length), c.expected);
    }
}

TEST(TempPath, ReportsTheSizeNeededWhenTooSmall) {
    wintest::ScopedEnv temp("TEMP", "/t/temp");
    // The filler shows whether a call that fails for lack of room writes to the buffer.
    wchar_t buffer[8] = {L'#', L'#', L'#', L'#', L'#', L'#', L'#', L'#'};
    // The count includes the terminator when the buffer is too small (8 + 1 = 9) but leaves it out
    // on success, so the same path gives 8 below.
    EXPECT_EQ(GetTempPathW(8, buffer), 9u); // "/t/temp/" and its terminator
    EXPECT_EQ(buffer[0], L'#');
    wchar_t exact[9];
    EXPECT_EQ(GetTempPathW(9, exact), 8u);
    EXPECT_EQ(std::wstring(exact), L"/t/temp/");
}

TEST(TempFileName, CreatesAFreshFileOrOnlyMakesTheName) {
    std::string dir = lumarc::testing::MakeScratchDir("tempnames");
    std::wstring folder = wintest::Wide(dir);
    wchar_t first[MAX_PATH], second[MAX_PATH];
    // Number 0 asks for a number to be chosen and an empty file to be created under that name;
    // three characters of the prefix are used.
    UINT number = GetTempFileNameW(folder.c_str(), L"abcdef", 0, first);
    ASSERT_NE(number, 0u);
    UINT other = GetTempFileNameW((folder + L"/").c_str(), L"abcdef", 0, second);
    ASSERT_NE(other, 0u);
    EXPECT_NE(std::wstring(first), std::wstring(second));
    for (const wchar_t *name : {first, second}) {
        std::filesystem::path path(name);
        EXPECT_EQ(path.parent_path(), std::filesystem::path(dir));
        EXPECT_EQ(path.filename().wstring().substr(0, 3), L"abc");
        EXPECT_EQ(path.extension(), ".TMP");
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }

    wchar_t named[MAX_PATH];
    // A nonzero number is used as given, in uppercase hex, and no file is created.
    EXPECT_EQ(GetTempFileNameW(folder.c_str(), L"zz", 0x1A2B, named), 0x1A2Bu);
    EXPECT_EQ(std::wstring(named), folder + L"/zz1A2B.TMP");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(named)));

    SetLastError(0);
    EXPECT_EQ(GetTempFileNameW(L"/nonexistent/dir", L"x", 0, named), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

} // namespace
