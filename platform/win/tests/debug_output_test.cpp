// Debugger output: where it goes, that it is appended as given, and that processes share it.
#include "testing/test_support.h"
#include "win_test_support.h"
#include "winbase.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugOutput, IsAppendedToTheLogAsGivenFromEveryProcess) {
    std::string log = lumarc::testing::MakeScratchDir("debug") + "/shared.log";
    wintest::ScopedEnv setting("LUMARC_DEBUG_LOG", log);
    wintest::ScopedEnv acp("LUMARC_ACP", nullptr);
    OutputDebugStringW(L"one ");
    // The child runs between two writes of this process, so "one " must already be in the file by
    // then. Output held back in a buffer, or a log opened without appending, would break the
    // expected order.
    auto child = lumarc::testing::RunProcess({wintest::HelperPath(), "debug", "two\n"});
    EXPECT_EQ(child.status, 0) << child.err;
    OutputDebugStringW(L"Gr\u00fc\u00dfe \U0001F600");
    // The bytes FC and DF are single-byte ü and ß; the log gets them as UTF-8, the same as from
    // the wide call.
    OutputDebugStringA(" and Gr\xfc\xdf from ANSI");
    OutputDebugStringW(nullptr);
    EXPECT_EQ(lumarc::testing::ReadFile(log),
              "one two\nGr\xc3\xbc\xc3\x9f"
              "e \xf0\x9f\x98\x80 and Gr\xc3\xbc\xc3\x9f from ANSI");
}

TEST(DebugOutput, GoesToStderrOnlyWhenADebuggerIsNamed) {
    // The test process has no log set; the children inherit that.
    auto attached = lumarc::testing::RunProcess({wintest::HelperPath(), "debug", "to debugger"}, "",
                                                {"LUMARC_DEBUGGER=1"});
    EXPECT_EQ(attached.status, 0);
    EXPECT_EQ(attached.err, "to debugger");
    auto detached = lumarc::testing::RunProcess({wintest::HelperPath(), "debug", "lost"});
    EXPECT_EQ(detached.status, 0);
    // With neither a log nor a debugger the text is dropped, and the call still does no harm to
    // the child's exit status.
    EXPECT_EQ(detached.err, "");
}

TEST(DebugOutput, LeavesTheLastErrorAlone) {
    // The directory does not exist, so the log cannot be opened. The error from that attempt must
    // not replace the 1234 set by the caller.
    wintest::ScopedEnv setting("LUMARC_DEBUG_LOG", "/nonexistent/dir/log");
    SetLastError(1234);
    OutputDebugStringW(L"cannot be written");
    EXPECT_EQ(GetLastError(), 1234u);
}

} // namespace
