// The reported system version and its override for tests of older systems.
#include "win_test_support.h"
#include "winbase.h"

#include <gtest/gtest.h>

namespace {

// The setting changes between cases within one process, so both calls must read it afresh each
// time. A missing build keeps the default: "3.51" gives 3.51.7601. Text that does not parse as a
// whole, such as "3" or "3.51x", falls back entirely to 6.1.7601.
TEST(Version, ReportsTheConfiguredVersionBothWays) {
    struct Case {
        const char *setting;
        DWORD major, minor, build;
    };
    const Case cases[] = {
        {nullptr, 6, 1, 7601}, {"3.51", 3, 51, 7601}, {"5.0.2195", 5, 0, 2195}, {"abc", 6, 1, 7601},
        {"3", 6, 1, 7601},     {"3.51x", 6, 1, 7601}, {"", 6, 1, 7601},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        wintest::ScopedEnv version("LUMARC_WINVER", c.setting);
        DWORD packed = GetVersion();
        // The low word holds major in its low byte and minor in its high byte: 3.51 build 7601
        // packs as 0x1DB13303.
        EXPECT_EQ(LOBYTE(LOWORD(packed)), c.major);
        EXPECT_EQ(HIBYTE(LOWORD(packed)), c.minor);
        EXPECT_EQ(HIWORD(packed), c.build);
        EXPECT_EQ(packed & 0x80000000u, 0u); // NT
        OSVERSIONINFOW info = {};
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionExW(&info));
        EXPECT_EQ(info.dwMajorVersion, c.major);
        EXPECT_EQ(info.dwMinorVersion, c.minor);
        EXPECT_EQ(info.dwBuildNumber, c.build);
        EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    }
}

TEST(Version, RefusesAStructureOfTheWrongSize) {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info - 4;
    // Clears any earlier error, so the code checked below must come from this call.
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

} // namespace
