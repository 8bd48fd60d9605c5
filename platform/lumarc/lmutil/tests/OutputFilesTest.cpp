// Files written for the person, whatever their kind: each kind's own folder, safe names with the
// caller's extension left to the caller, and a file replaced only by a complete new one - never
// through a link, never leaving a temporary file behind.
#include <OutputFiles.h>

#include "testing/test_support.h"

#include <lumarc/text.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace lumarc::output;

std::string Utf8(const CString &text) { return lumarc::text::ToUtf8(text.GetString()); }

// Nothing but the target in its folder: no temporary file left behind.
void ExpectOnly(const std::string &target) {
    const fs::path file(target);
    EXPECT_TRUE(fs::exists(fs::symlink_status(file)));
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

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

TEST(OutputFiles, AFileIsReplacedOnlyByACompleteNewOne) {
    const std::string folder = lumarc::testing::MakeScratchDir("out");
    const std::string target = folder + "/page.html";
    lumarc::testing::WriteFile(target, "old page");
    const CString path = lumarc::text::FromUtf8(target).c_str();

    // A write that fails leaves the old file and nothing beside it.
    std::string handed;
    EXPECT_FALSE(ReplaceFile(path, [&](const std::string &temporary) {
        handed = temporary;
        lumarc::testing::WriteFile(temporary, "half a p");
        return FALSE;
    }));
    EXPECT_EQ(fs::path(handed).parent_path().string(), folder);
    EXPECT_EQ(lumarc::testing::ReadFile(target), "old page");
    ExpectOnly(target);

    // A complete write takes the old file's place; the temporary file was the writer's own.
    EXPECT_TRUE(ReplaceFile(path, [&](const std::string &temporary) {
        struct stat status {};
        EXPECT_EQ(::lstat(temporary.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(status.st_size, 0);
        lumarc::testing::WriteFile(temporary, "new page");
        return TRUE;
    }));
    EXPECT_EQ(lumarc::testing::ReadFile(target), "new page");
    ExpectOnly(target);

    // A link at the target is replaced by the file; what it pointed to is untouched.
    const std::string victim = lumarc::testing::MakeScratchDir("victim") + "/victim";
    lumarc::testing::WriteFile(victim, "untouched");
    fs::remove(target);
    fs::create_symlink(victim, target);
    EXPECT_TRUE(ReplaceFile(path, [](const std::string &temporary) {
        lumarc::testing::WriteFile(temporary, "newer page");
        return TRUE;
    }));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(lumarc::testing::ReadFile(target), "newer page");
    EXPECT_EQ(lumarc::testing::ReadFile(victim), "untouched");

    // A folder that does not exist is no place to write: the writer is never called.
    bool called = false;
    EXPECT_FALSE(ReplaceFile(lumarc::text::FromUtf8(folder + "/missing/page.html").c_str(),
                             [&](const std::string &) {
                                 called = true;
                                 return TRUE;
                             }));
    EXPECT_FALSE(called);
}

} // namespace
