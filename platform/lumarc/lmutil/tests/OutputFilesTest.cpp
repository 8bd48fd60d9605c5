// Where files written for the person go, whatever their kind: each kind's own folder and safe
// names with the caller's extension left to the caller. (The files themselves are written by the
// one replacing writer, lumarc/ReplacingFile.h, tested beside it in platform/win's tests:
// ReplacingFileTest.)
#include <OutputFiles.h>

#include "testing/test_support.h"

#include <lumarc/CStringText.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

using namespace lumarc::output;
using lumarc::testing::Utf8;

TEST(OutputFiles, EachKindHasItsOwnPrivateFolderInTheHome) {
    const std::string reports = Utf8(OutputFolder("reports"));
    EXPECT_EQ(reports, lumarc::testing::TestHome() + "/reports");
    EXPECT_EQ(Utf8(OutputFolder("charts")), lumarc::testing::TestHome() + "/charts");
    struct stat status {};
    ASSERT_EQ(::lstat(reports.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(OutputFiles, SafeNamesLeaveTheExtensionToTheCaller) {
    const struct {
        const wchar_t *name;
        const char *safe;
    } cases[] = {
        {L"Weekly report", "Weekly report"},
        {L"../../etc/passwd", "_.._etc_passwd"},
        {L"report.html", "report.html"},
        {L" .hidden ", "hidden"},
        {L"\x0417\x0430\x043f\x0438\x0441\x044c:1",
         "\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C_1"},
        {L"...", ""},
    };
    for (const auto &each : cases)
        EXPECT_EQ(Utf8(SafeFileName(each.name)), each.safe) << Utf8(each.name);
}

} // namespace
