// The designer program run as its own process on a report file, as a person's session scripted
// for it: every edit lands in the saved file (its permission bits kept), and a script line it
// cannot apply, a file that is no layout, a read-only file or a wrong call leave the file exactly
// as it was, each with its own exit status.
#include <ReportLayout.h>

#include <lumarc/CStringText.h>
#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using lumarc::report::ReportLayout;
using lumarc::testing::ReadFile;
using lumarc::testing::RunProcess;
using lumarc::testing::Utf8;
using lumarc::testing::WriteFile;

class Designer : public ::testing::Test {
protected:
    Designer() : folder_(lumarc::testing::MakeScratchDir("designer")) {
        ReportLayout layout;
        layout.title = L"Defects";
        layout.databaseFields = {{L"id", AD_FIELD_DISPLAY_ID},
                                 {L"Headline", AD_FIELD_TEXT},
                                 {L"Owner", AD_FIELD_REFERENCE},
                                 {L"Severity", AD_FIELD_TEXT}};
        layout.columns = {
            {L"id", L"", 0}, {L"Headline", L"", 0}, {L"Owner", L"", 0}, {L"Severity", L"", 0}};
        layout.sorts = {{L"Owner", 1}};
        layout.groups = {L"Severity"};
        original_ = lumarc::report::WriteLayout(layout);
        WriteFile(report_, original_);
    }

    // Runs the designer on the report file with `script`; its exit status.
    int Run(const std::string &script) {
        const std::string path = folder_ + "/script.txt";
        WriteFile(path, script);
        auto result =
            RunProcess({DESIGNER_PROGRAM, report_}, "", {"LUMARC_DESIGNER_SCRIPT=" + path});
        return result.status;
    }

    ReportLayout Saved() {
        ReportLayout layout;
        CString error;
        EXPECT_TRUE(lumarc::report::ParseLayout(ReadFile(report_), layout, error)) << Utf8(error);
        return layout;
    }

    std::string folder_;
    std::string report_ = folder_ + "/lmrpt-1.rpt";
    std::string original_;
};

TEST_F(Designer, EveryEditOfTheScriptIsSavedWhenTheScriptEnds) {
    ASSERT_EQ(Run("width Headline 40\n"
                  "remove Severity\n"
                  "add severity\n"
                  "\n"
                  "sort id descending\n"
                  "sort Owner descending\n"
                  "unsort\n"
                  "sort Headline descending\n"
                  "ungroup\n"
                  "group owner\n"
                  "wait 1\n"),
              0);
    ReportLayout layout = Saved();
    EXPECT_EQ(Utf8(layout.title), "Defects");
    std::vector<std::string> columns;
    for (const auto &column : layout.columns)
        columns.push_back(Utf8(column.field) + ":" + std::to_string(column.width));
    EXPECT_EQ(columns, (std::vector<std::string>{"id:0", "Headline:40", "Owner:0", "Severity:0"}));
    ASSERT_EQ(layout.sorts.size(), 1u);
    EXPECT_EQ(Utf8(layout.sorts[0].field), "Headline");
    EXPECT_EQ(layout.sorts[0].order, 2);
    ASSERT_EQ(layout.groups.size(), 1u);
    EXPECT_EQ(Utf8(layout.groups[0]), "Owner") << "named as the layout spells the field";
}

TEST_F(Designer, WithoutAScriptTheLayoutIsSavedUnchanged) {
    auto result = RunProcess({DESIGNER_PROGRAM, report_});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(report_), original_);
}

TEST_F(Designer, AScriptLineThatCannotBeAppliedSavesNothing) {
    const char *const scripts[] = {
        "frobnicate\n",
        "title New\nadd Nowhere\n",
        "add id\n",
        "move id 4\n",
        "width id wide\n",
        "width id 10001\n",
        "group Owner\ngroup owner\n",
        "sort id sideways\n",
        "remove Nowhere\n",
        "save\ntitle Too late\n",
        "fail 300\n",
        "wait forever\n",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        EXPECT_EQ(Run(script), 3);
        EXPECT_EQ(ReadFile(report_), original_);
    }
}

TEST_F(Designer, AFileThatIsNoLayoutOrAWrongCallLeavesEverythingAlone) {
    WriteFile(report_, "LUMARC REPORT LAYOUT 2\n");
    EXPECT_EQ(Run("title New\n"), 2);
    EXPECT_EQ(ReadFile(report_), "LUMARC REPORT LAYOUT 2\n");
    EXPECT_EQ(RunProcess({DESIGNER_PROGRAM, folder_ + "/missing.rpt"}).status, 2);
    EXPECT_EQ(RunProcess({DESIGNER_PROGRAM}).status, 1);
    EXPECT_EQ(RunProcess({DESIGNER_PROGRAM, report_, report_}).status, 1);
    EXPECT_EQ(ReadFile(report_), "LUMARC REPORT LAYOUT 2\n");
}

// Saving replaces the report file by the rules of every file the system writes: the file keeps
// its permission bits (never set-id bits), and one the person may not write is not replaced.
TEST_F(Designer, SavingKeepsTheFilesPermissionsAndLeavesAReadOnlyFileAlone) {
    struct Case {
        mode_t mode;
        int status;
        mode_t after;
    };
    for (const Case &c : {Case{0640, 0, 0640}, Case{02770, 0, 0770}, Case{0444, 4, 0444}}) {
        SCOPED_TRACE(c.mode);
        WriteFile(report_, original_);
        ASSERT_EQ(::chmod(report_.c_str(), c.mode), 0);
        EXPECT_EQ(Run("title Saved\n"), c.status);
        struct stat status {};
        ASSERT_EQ(::lstat(report_.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after);
        if (c.status == 0)
            EXPECT_EQ(Utf8(Saved().title), "Saved");
        else
            EXPECT_EQ(ReadFile(report_), original_);
    }
}

} // namespace
