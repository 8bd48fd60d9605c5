// The XML permissions report (Save Report): what it holds for each filter, how names are written,
// and what happens when the file cannot be written. xmllint judges every report against the
// report's grammar.
#include "AclTreeFixture.h"

#include "DeskpanesStrings.h"

#include <afxdlgs.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>
#include <testing/file_size_limit.h>
#include <testing/test_support.h>

#include <filesystem>
#include <set>

namespace acltree::testing {
namespace {

namespace fs = std::filesystem;

// A name with every character the report escapes, a "%" the store quotes in its own paths, and
// a character beyond the 16-bit range.
constexpr wchar_t kOddName[] = L"R&D <\"50%\"> \U0001F600";

// xmllint's verdict on report files against the report's grammar ("" = all valid).
std::string Lint(const std::vector<std::string> &files) {
    std::vector<std::string> argv = {"xmllint", "--noout", "--schema",
                                     std::string(DESKPANES_SCHEMA_DIR) + "/permissions-report.xsd"};
    argv.insert(argv.end(), files.begin(), files.end());
    auto run = lumarc::testing::RunProcess(argv);
    return run.status == 0 ? std::string() : run.err + run.out;
}

// The names in a folder, to see that nothing was left beside a report.
std::set<std::string> Entries(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// One permissions line of the report at `depth`.
std::string Line(int depth, const char *group, const char *applied, const char *effective) {
    return std::string(3 * depth, ' ') + "<permissions lmw:group=\"" + group + "\" lmw:applied=\"" +
           applied + "\" lmw:effective=\"" + effective + "\"/>\n";
}

std::string Open(int depth, const std::string &name, const std::string &path) {
    return std::string(3 * depth, ' ') + "<folder lmw:name=\"" + name + "\" lmw:path=\"" + path +
           "\">\n";
}

std::string Close(int depth) { return std::string(3 * depth, ' ') + "</folder>\n"; }

class Report : public AclTreeTest {
protected:
    void SetUp() override {
        AclTreeTest::SetUp();
        odd_ = MakeFolder(projects_, kOddName);
        inner_ = MakeFolder(odd_, L"Inner");
        folder_ = lumarc::testing::MakeScratchDir("reports");
    }

    // Clicks Save Report and answers the file dialog with `file` (and Yes to replacing it).
    void SaveReport(AclWkspace &dialog, const std::string &file) {
        m_driver.fileDialogAnswers.push_back(lumarc::text::FromUtf8(file));
        if (fs::exists(file))
            m_driver.messageBoxAnswers.push_back(IDYES);
        ASSERT_TRUE(lumarc::mfc::ClickButton(dialog.GetSafeHwnd(), IDC_ACL_SAVE_REPORT));
        lumarc::mfc::PumpMessages();
        m_driver.messageBoxAnswers.clear();
    }

    std::string File(const char *name) const { return folder_ + "/" + name; }

    AdBucketPtr odd_, inner_;
    std::string folder_;
};

TEST_F(Report, ListsEveryGroupInEveryFolderWithTheCommittedPermissions) {
    const std::string file = File("Projects.xml");
    lumarc::testing::WriteFile(file, "an older report\n");
    WithDialog(L"admin", [&](AclWkspace &dialog) {
        // Pending: Support read-write on Projects. The report shows what is stored.
        SetPermissionInGrid(dialog, L"Support", kSetReadWrite);
        ASSERT_TRUE(dialog.HasPendingChanges());
        SaveReport(dialog, file);

        ASSERT_EQ(m_driver.fileDialogs.size(), 1u);
        const auto &asked = m_driver.fileDialogs[0];
        EXPECT_FALSE(asked.open);
        EXPECT_EQ(asked.defaultExtension, L"xml");
        EXPECT_EQ(asked.fileName, L"Projects");
        EXPECT_EQ(asked.filter, L"XML File (*.xml)||");
        EXPECT_TRUE(asked.flags & OFN_OVERWRITEPROMPT);

        // The change is still pending and held after the report.
        EXPECT_TRUE(dialog.HasPendingChanges());
        EXPECT_EQ(dialog.GetGrid().GetValueRowCol(GroupRow(dialog, L"Support"), 1),
                  CString(CGXGridWndder::kChangeMark));
        AdPermissionPtr held =
            dialog.GetSelectedFolder()->LookupAppliedAccessPermForGroup(GroupId(L"Support"));
        ASSERT_TRUE(held);
        EXPECT_EQ(held->GetKind(), AD_PERMISSION_READ_WRITE);
    });

    const std::string odd = "R&amp;D &lt;&quot;50%&quot;&gt; \xF0\x9F\x98\x80";
    const std::string uri = "http://www.velmora.com/xmlns/prod/Velmora/Lumarc/Workspace/7.0";
    // Subfolders in the store's order; QA may change permissions on Beta and below only, where
    // it shows in the effective part, and in the applied part on Beta alone.
    std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<folder xmlns=\"" +
        uri + "\" xmlns:lmw=\"" + uri + "\" lmw:name=\"Projects\" lmw:path=\"Public Queries\">\n" +
        Line(1, "Engineering", "Read-Only ", "Read-Only ") +
        Line(1, "QA", "Read-Write ", "Read-Write ") + Line(1, "Support", " ", " ") +
        Open(1, "Zeta", "Public Queries/Projects") + Line(2, "Engineering", " ", "Read-Only ") +
        Line(2, "QA", "No-Access ", "No-Access ") + Line(2, "Support", " ", " ") + Close(1) +
        Open(1, "alpha", "Public Queries/Projects") + Line(2, "Engineering", " ", "Read-Only ") +
        Line(2, "QA", " ", "Read-Write ") + Line(2, "Support", " ", " ") + Close(1) +
        Open(1, "Beta", "Public Queries/Projects") +
        Line(2, "Engineering", "No-Access ", "No-Access ") +
        Line(2, "QA", " Change-Permission", "Read-Write Change-Permission") +
        Line(2, "Support", "Read-Limited ", "Read-Limited ") +
        Open(2, "Deep", "Public Queries/Projects/Beta") +
        Line(3, "Engineering", " ", "No-Access ") +
        Line(3, "QA", " ", "Read-Write Change-Permission") +
        Line(3, "Support", " ", "Read-Limited ") + Close(2) + Close(1) +
        Open(1, odd, "Public Queries/Projects") + Line(2, "Engineering", " ", "Read-Only ") +
        Line(2, "QA", " ", "Read-Write ") + Line(2, "Support", " ", " ") +
        Open(2, "Inner", "Public Queries/Projects/" + odd) +
        Line(3, "Engineering", " ", "Read-Only ") + Line(3, "QA", " ", "Read-Write ") +
        Line(3, "Support", " ", " ") + Close(2) + Close(1) + "</folder>\n";
    EXPECT_EQ(lumarc::testing::ReadFile(file), expected);
    EXPECT_EQ(Lint({file}), "");
    // Replaced through a temporary file that is gone; nothing committed by the report.
    EXPECT_EQ(Entries(folder_), std::set<std::string>{"Projects.xml"});
    EXPECT_EQ(StoredKinds(projects_, L"Support"), "");
}

TEST_F(Report, TheFiltersChooseTheGroupsReported) {
    struct Case {
        const char *file;
        std::function<void(AclWkspace &)> choose;
        std::set<std::string> groups;
    } cases[] = {
        {"group.xml",
         [](AclWkspace &dialog) {
             ASSERT_TRUE(lumarc::mfc::ChooseItem(dialog.GetDlgItem(IDC_ACL_GROUPS)->GetSafeHwnd(),
                                                 EntryIndex(dialog, IDC_ACL_GROUPS, L"QA")));
         },
         {"QA"}},
        {"user.xml",
         [](AclWkspace &dialog) {
             ASSERT_TRUE(lumarc::mfc::ClickButton(dialog.GetSafeHwnd(), IDC_ACL_FILTER_USER));
             ASSERT_TRUE(lumarc::mfc::ChooseItem(dialog.GetDlgItem(IDC_ACL_USERS)->GetSafeHwnd(),
                                                 EntryIndex(dialog, IDC_ACL_USERS, L"bob")));
         },
         {"Engineering", "QA"}},
        {"nouser.xml",
         [](AclWkspace &dialog) {
             ASSERT_TRUE(
                 lumarc::mfc::ChooseItem(dialog.GetDlgItem(IDC_ACL_USERS)->GetSafeHwnd(), 0));
         },
         {"Engineering", "QA", "Support"}},
    };
    WithDialog(L"admin", [&](AclWkspace &dialog) {
        for (const Case &c : cases) {
            c.choose(dialog);
            SaveReport(dialog, File(c.file));
        }
    });
    std::vector<std::string> files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        files.push_back(File(c.file));
        std::string text = lumarc::testing::ReadFile(files.back());
        // Seven folders, each with one line per reported group.
        std::set<std::string> groups;
        size_t lines = 0;
        const std::string mark = "<permissions lmw:group=\"";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            size_t start = at + mark.size();
            groups.insert(text.substr(start, text.find('"', start) - start));
            ++lines;
        }
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(lines, 7 * c.groups.size());
    }
    EXPECT_EQ(Lint(files), "");
}

TEST_F(Report, TabsAndLineEndsAreCharacterReferencesAndARootNameXmlCannotHoldIsRefused) {
    // Names an earlier version stored; the store takes no control character in a name today.
    MakeFolderStoredEarlier(projects_, "'tab' || char(9) || 'here' || char(13, 10) || 'line'");
    const std::string file = File("controls.xml");
    WithDialog(L"admin", [&](AclWkspace &dialog) {
        SaveReport(dialog, file);
        ASSERT_TRUE(fs::exists(file));
        EXPECT_NE(
            lumarc::testing::ReadFile(file).find("<folder lmw:name=\"tab&#9;here&#13;&#10;line\""),
            std::string::npos);
    });

    // The report's own folder cannot be left out of it: its name holds a control character XML
    // cannot hold, and a change is pending meanwhile.
    AdBucketPtr bell = MakeFolderStoredEarlier(alpha_, "'bell' || char(7)");
    WithDialog(
        L"admin",
        [&](AclWkspace &dialog) {
            SetPermissionInGrid(dialog, L"Support", kSetReadWrite);
            m_driver.messageBoxes.clear();
            m_driver.fileDialogs.clear();
            SaveReport(dialog, File("refused.xml"));
            ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
            EXPECT_EQ(m_driver.messageBoxes[0].text,
                      L"The permissions report was not written: \"bell?\" holds a control "
                      L"character (U+0007) that an XML file cannot hold.");
            EXPECT_TRUE(m_driver.fileDialogs.empty()) << "no file is asked for";
            EXPECT_TRUE(dialog.GetReportText().IsEmpty());
            // The refusal left the pending change held and marked.
            EXPECT_TRUE(dialog.HasPendingChanges());
            AdPermissionPtr held =
                dialog.GetSelectedFolder()->LookupAppliedAccessPermForGroup(GroupId(L"Support"));
            ASSERT_TRUE(held);
            EXPECT_EQ(held->GetKind(), AD_PERMISSION_READ_WRITE);
        },
        bell);
    EXPECT_EQ(Entries(folder_), std::set<std::string>{"controls.xml"});
    EXPECT_EQ(Lint({file}), "");
    // A reader gets the characters back.
    auto read = lumarc::testing::RunProcess(
        {"xmllint", "--xpath",
         "string(//*[local-name()='folder'][starts-with(@*[local-name()='name'],'tab')]/"
         "@*[local-name()='name'])",
         file});
    EXPECT_EQ(read.out.substr(0, read.out.find_last_not_of('\n') + 1), "tab\there\r\nline");
}

// Folders an earlier version stored under names an XML document cannot carry (U+FFFE and U+FFFF,
// which the store took then, and a control character): each is left out of the report with
// everything below it and named once the report is written; the others are reported as ever.
TEST_F(Report, AFolderWhoseNameXmlCannotHoldIsLeftOutAndNamed) {
    AdBucketPtr noncharacter = MakeFolderStoredEarlier(projects_, "'odd' || char(65534)");
    MakeFolder(noncharacter, L"Below the odd one");
    MakeFolderStoredEarlier(projects_, "'x' || char(65535)");
    MakeFolderStoredEarlier(beta_, "'bell' || char(7)");
    const std::string file = File("left-out.xml");
    WithDialog(L"admin", [&](AclWkspace &dialog) {
        m_driver.messageBoxes.clear();
        SaveReport(dialog, file);
        ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
        const std::wstring end = L" was left out of the permissions report with everything "
                                 L"below it: its name holds a character (";
        EXPECT_EQ(m_driver.messageBoxes[0].text,
                  L"The folder \"Public Queries/Projects/Beta/bell\\u{7}\"" + end +
                      L"U+0007) that an XML file cannot hold.\n"
                      L"The folder \"Public Queries/Projects/odd\\u{FFFE}\"" +
                      end +
                      L"U+FFFE) that an XML file cannot hold.\n"
                      L"The folder \"Public Queries/Projects/x\\u{FFFF}\"" +
                      end + L"U+FFFF) that an XML file cannot hold.");
        EXPECT_EQ(dialog.GetReportLeftOut().GetSize(), 3);
    });
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(Lint({file}), "");
    const std::string text = lumarc::testing::ReadFile(file);
    for (const char *gone : {"odd", "Below the odd one", "bell", "lmw:name=\"x"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    // The seven folders of the tree whose names XML holds.
    size_t folders = 0;
    for (size_t at = text.find("<folder"); at != std::string::npos;
         at = text.find("<folder", at + 1))
        ++folders;
    EXPECT_EQ(folders, 7u);
    EXPECT_NE(text.find("<folder lmw:name=\"Deep\""), std::string::npos);
}

TEST_F(Report, AFileThatCannotBeWrittenIsShownAndLeavesTheOldFileWhole) {
    const std::string old = File("old.xml");
    const std::string taken = File("taken.xml");
    lumarc::testing::WriteFile(old, "the report of last week\n");
    fs::create_directory(taken);
    struct Case {
        std::string path;
        bool fullDisk;
    } cases[] = {
        {File("missing/report.xml"), false}, // no such folder: no temporary file can be made
        {taken, false},                      // a folder in the file's place: the rename fails
        {old, true},                         // the writes fail
    };
    WithDialog(L"admin", [&](AclWkspace &dialog) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.path);
            m_driver.messageBoxes.clear();
            {
                std::unique_ptr<lumarc::testing::FileSizeLimit> limit;
                if (c.fullDisk)
                    limit = std::make_unique<lumarc::testing::FileSizeLimit>(64);
                SaveReport(dialog, c.path);
            }
            // The last box (after the question whether to replace what is there).
            ASSERT_FALSE(m_driver.messageBoxes.empty());
            const std::wstring shown = m_driver.messageBoxes.back().text;
            const std::wstring start = L"The permissions report could not be written to \"" +
                                       lumarc::text::FromUtf8(c.path) + L"\": ";
            EXPECT_EQ(shown.substr(0, start.size()), start);
            EXPECT_GT(shown.size(), start.size()) << "the reason is said";
        }
    });
    EXPECT_EQ(lumarc::testing::ReadFile(old), "the report of last week\n");
    EXPECT_TRUE(fs::is_directory(taken));
    EXPECT_TRUE(fs::is_empty(taken));
    EXPECT_EQ(Entries(folder_), (std::set<std::string>{"old.xml", "taken.xml"}));
}

} // namespace
} // namespace acltree::testing
