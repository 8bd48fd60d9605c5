// The commands that hand the selected item on: the whole result of a grid query saved to a file
// through the result windows' export page - the library's own page, driven as a person, and a
// double - (read back with python3's csv and codecs), a query viewed as a
// chart, the mastership moved to the other site (the store read with the sqlite3 shell) and a
// folder's permissions edited, after which the folder is read afresh.
#include "TreeHostFixture.h"

#include "CPTreeNode.h"
#include "CPTreeQuery.h"
#include "DeskpanesSeams.h"
#include "ItemDocuments.h"

#include "lumarc/store/FolderAccess.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/UserDatabase.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/test_support.h"

#include <AdWorkspaceFunctions.h>
#include <CChangeMastershipDlg.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace treehost_test {
namespace {

using deskpanes::ScopedSeam;
using lumarc::mfc::ChooseItem;
using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
namespace sample = lumarc::store::sample;

// The first four are command ids, given to PickFromMenu or Command; the fifth is a dialog template
// id, compared with the template of the dialog that opens.
constexpr UINT kExportResultSet = 33858;
constexpr UINT kShowAsChart = 33414;
constexpr UINT kMastership = 33412;
constexpr UINT kPermissions = 33857;
constexpr UINT kPermissionsDialog = 119;
// The result export page and its controls.
constexpr UINT kExportPage = 108;
// Control ids on the export page, used with GetDlgItem and ClickButton.
constexpr int kPageDelimiter = 5345;
constexpr int kPageFileName = 5346;
constexpr int kPageExport = 5348;
constexpr int kPageCancel = 5349;

// Reads an exported file with python3's csv module: each cell on its own line, rows separated by
// "--".
std::string ReadBackWithPython(const std::string &path, const std::string &delimiter) {
    // Decoding as utf-16 takes the byte order from the mark and drops it. The empty newline
    // setting leaves line ends to the csv reader. A row of id and title prints as the id, the
    // title and "--", each on its own line.
    const std::string script = R"(
import csv, io, sys
text = open(sys.argv[1], 'rb').read().decode('utf-16')
for row in csv.reader(io.StringIO(text, newline=''), delimiter=sys.argv[2]):
    for cell in row:
        print(cell)
    print('--')
)";
    lumarc::testing::ProcessResult result =
        lumarc::testing::RunProcess({lumarc::testing::Python(), "-c", script, path, delimiter});
    // A failing script is reported with its error output, and the test goes on with whatever was
    // printed.
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

class HandOffTest : public TreeHostTest {
protected:
    // An export page that answers as a person would: the file and delimiter chosen, then
    // `answer`; it counts how often it was shown.
    deskpanes::ResultExportPageSeam Page(const std::string &file, const wchar_t *delimiter,
                                         INT_PTR answer) {
        // The file name is copied into the closure, but the delimiter is kept as a pointer, so it
        // must outlive the seam; the tests pass literals. The closure also holds the fixture,
        // whose counter it raises.
        return [=](AdSessionPtr session, CString &path, CString &chosen) -> INT_PTR {
            ++m_pages;
            EXPECT_EQ(session, Session());
            path = CString(lumarc::text::FromUtf8(file).c_str());
            chosen = delimiter;
            // The path and the delimiter are filled in even when the answer is IDCANCEL, so a
            // cancelled export has a usable path and must still leave it alone.
            return answer;
        };
    }
    // The permissions dialog, when it opens, is answered with Cancel.
    void CancelPermissions() {
        // Answers one dialog only. If none opens, nothing fails here, so a test that depends on
        // the dialog checks the driver's count of dialogs.
        m_driver.dialogActions.push_back([](const DialogRequest &request) {
            EXPECT_EQ(request.templateId, kPermissionsDialog);
            EXPECT_TRUE(ClickButton(request.dialog, IDCANCEL));
        });
    }
    std::string StoredData(long id) {
        // Hex makes the stored bytes printable, so two readings can be compared as plain text
        // whatever the data holds.
        return Stored("SELECT hex(data) FROM buckets WHERE dbid = " + std::to_string(id) + ";");
    }
    // The inner join gives the site's name, or no row when the item is gone or its master is not
    // in the replicas table.
    std::string StoredMaster(long id) {
        return Stored("SELECT r.name FROM buckets b JOIN replicas r ON r.dbid = "
                      "b.master_replica_dbid WHERE b.dbid = " +
                      std::to_string(id) + ";");
    }
    // Looks at the direct children only and returns the first whose label matches exactly, or
    // null. Tests use it to find an entry again after a reload has replaced its handle.
    HTREEITEM ChildNamed(HTREEITEM folder, const std::wstring &label) {
        for (HTREEITEM child = Tree().GetChildItem(folder); child != nullptr;
             child = Tree().GetNextSiblingItem(child))
            if (std::wstring(Tree().GetItemText(child)) == label)
                return child;
        return nullptr;
    }

    // Counts over the whole test, across several seams; each test starts from 0 because it gets a
    // fixture object of its own.
    int m_pages = 0;
};

// Runs the export with the page replaced by a double, then checks the raw bytes, the content as
// another csv reader sees it, and that neither the stored query nor the tree's item was changed.
TEST_F(HandOffTest, TheWholeResultIsSavedAsQuotedUtf16WithAHeaderAndWithoutRecordIds) {
    Start();
    HTREEITEM mine = Select(InPersonal(L"Mine"));
    ASSERT_NE(mine, nullptr);
    // Read before the export, so that the comparison at the end covers everything the command did.
    const std::string before = StoredData(m_mine);
    const std::string file = lumarc::testing::MakeScratchDir("treehost-export") + "/mine.csv";
    ScopedSeam<deskpanes::ResultExportPageSeam> page(deskpanes::ResultExportPageHook(),
                                                     Page(file, L"|", deskpanes::kExportChosen));
    EXPECT_TRUE(PickFromMenu(mine, kExportResultSet));
    EXPECT_EQ(m_pages, 1);
    EXPECT_TRUE(m_driver.messageBoxes.empty());

    const std::string bytes = lumarc::testing::ReadFile(file);
    // The checks below cut out bytes 0 to 3, so a shorter file has to end the test here.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "UTF-16 with its byte-order mark";
    // In little-endian UTF-16 a quote is the byte 0x22 followed by a zero. The length 2 is given
    // because the literal would otherwise end at that zero.
    EXPECT_EQ(bytes.substr(2, 2), std::string("\"\0", 2)) << "the fields are quoted";
    const sample::SampleInstallation &installation = lumarc::store::testing::SampleStore();
    // The title field is stored in the file with doubled quotes and comes back from the reader as
    // Title "short". Only the id and the title appear, with no column for the record ids.
    EXPECT_EQ(ReadBackWithPython(file, "|"),
              "id\nTitle \"short\"\n--\n" + lumarc::text::ToUtf8(installation.crashDefect) +
                  "\nCrash when saving a file\n--\n" +
                  lumarc::text::ToUtf8(installation.typoDefect) + "\nTypo in the About box\n--\n");
    EXPECT_EQ(StoredData(m_mine), before) << "the stored query is not changed";
    auto *item = dynamic_cast<CPTreeQuery *>(Tree().NodeOf(mine));
    ASSERT_NE(item, nullptr);
    // Field 1 is still shown in the item's definition although the file leaves it out, so the
    // export must not hide the field on the definition that the tree holds.
    EXPECT_EQ(item->GetQueryDef()->GetField(1)->GetIsShown(), 1)
        << "the item's own definition keeps its record ids";
    EXPECT_EQ(item->IsModified(), 0);
}

// What Python's codecs read from a UTF-16 file, given back as UTF-8.
std::string DecodedWithPython(const std::string &path) {
    // codecs.open does not translate line ends, and writing bytes to the output buffer avoids the
    // console's encoding, so the line feeds and "\r\n" pairs reach the test unchanged.
    const std::string script = R"(
import codecs, sys
sys.stdout.buffer.write(codecs.open(sys.argv[1], 'r', 'utf-16').read().encode('utf-8'))
)";
    lumarc::testing::ProcessResult result =
        lumarc::testing::RunProcess({lumarc::testing::Python(), "-c", script, path});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

// No seam is set here, so the library's own page opens. Each export uses up one queued dialog
// action, which types into the page and presses its buttons.
TEST_F(HandOffTest, TheLibrarysExportPageWritesTheWholeResultWithTheDelimiterChosen) {
    Start();
    HTREEITEM mine = Select(InPersonal(L"Mine"));
    ASSERT_NE(mine, nullptr);
    const std::string folder = lumarc::testing::MakeScratchDir("treehost-page");
    const std::string blank = folder + "/blank.csv";
    const std::string lines = folder + "/lines.csv";
    const sample::SampleInstallation &installation = lumarc::store::testing::SampleStore();
    const std::string crash = lumarc::text::ToUtf8(installation.crashDefect);
    const std::string typo = lumarc::text::ToUtf8(installation.typoDefect);

    // Two characters are refused and the page stays; one blank is a delimiter.
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, kExportPage);
        HWND page = request.dialog;
        EXPECT_EQ(ControlText(page, kPageDelimiter), L"<tab>");
        EXPECT_EQ(ControlText(page, kPageFileName), L"exportrecords.csv");
        EXPECT_TRUE(
            lumarc::mfc::TypeText(GetDlgItem(page, kPageFileName), lumarc::text::FromUtf8(blank)));
        EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(page, kPageDelimiter), L";;"));
        EXPECT_TRUE(ClickButton(page, kPageExport));
        // The assertion leaves only this callback, but that is enough to keep the next steps from
        // using a window that has closed.
        ASSERT_TRUE(IsWindow(page)) << "the page stays open";
        EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(page, kPageDelimiter), L" "));
        EXPECT_TRUE(ClickButton(page, kPageExport));
    });
    EXPECT_TRUE(PickFromMenu(mine, kExportResultSet));
    // Just one message appears although Export was pressed twice: the two characters were refused
    // and the blank was accepted.
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"The delimiter can only be one character."});
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    // The mask removes the button bits from the type, leaving the icon to compare.
    EXPECT_EQ(m_driver.messageBoxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
    EXPECT_EQ(ReadBackWithPython(blank, " "), "id\nTitle \"short\"\n--\n" + crash +
                                                  "\nCrash when saving a file\n--\n" + typo +
                                                  "\nTypo in the About box\n--\n");

    // "<newline>" from the list puts a line feed between the fields of a row; the page starts
    // with "<tab>" again.
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND page = request.dialog;
        EXPECT_EQ(ControlText(page, kPageDelimiter), L"<tab>");
        EXPECT_TRUE(
            lumarc::mfc::TypeText(GetDlgItem(page, kPageFileName), lumarc::text::FromUtf8(lines)));
        EXPECT_TRUE(lumarc::mfc::ChooseItem(GetDlgItem(page, kPageDelimiter), 7));
        EXPECT_TRUE(ClickButton(page, kPageExport));
    });
    EXPECT_TRUE(PickFromMenu(mine, kExportResultSet));
    // Fields are parted by "\n" and rows end with "\r\n", so only the carriage return tells a
    // row's end from a field's end. The decoded text is therefore compared as a whole. The quotes
    // within the title are doubled, and the surrounding pair makes three at its end.
    EXPECT_EQ(DecodedWithPython(lines), "\"id\"\n\"Title \"\"short\"\"\"\r\n\"" + crash +
                                            "\"\n\"Crash when saving a file\"\r\n\"" + typo +
                                            "\"\n\"Typo in the About box\"\r\n");

    // Cancel writes nothing.
    const std::string cancelled = folder + "/cancelled.csv";
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(request.dialog, kPageFileName),
                                          lumarc::text::FromUtf8(cancelled)));
        EXPECT_TRUE(ClickButton(request.dialog, kPageCancel));
    });
    // The pick still succeeds, as it tells that the command was offered and not that a file was
    // written.
    EXPECT_TRUE(PickFromMenu(mine, kExportResultSet));
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    // Still the one message from the refused delimiter, so neither the second export nor the
    // cancelled one showed another.
    EXPECT_EQ(m_driver.messageBoxes.size(), 1u);
}

// Covers three ways to end without a file: the page is cancelled, no page is installed, or the
// selected entry has no result. The blocks limit how long each seam is in place.
TEST_F(HandOffTest, CancellingThePageOrMissingItWritesNothing) {
    Start();
    ASSERT_NE(Select(InPersonal(L"Mine")), nullptr);
    const std::string folder = lumarc::testing::MakeScratchDir("treehost-cancel");
    const std::string file = folder + "/cancelled.csv";
    {
        ScopedSeam<deskpanes::ResultExportPageSeam> page(deskpanes::ResultExportPageHook(),
                                                         Page(file, L",", IDCANCEL));
        Command(kExportResultSet);
        EXPECT_EQ(m_pages, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    {
        // A null hook stands for an installation without the page, which the command has to report
        // in a message.
        ScopedSeam<deskpanes::ResultExportPageSeam> none(deskpanes::ResultExportPageHook(),
                                                         nullptr);
        Command(kExportResultSet);
    }
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{
                           L"The result export page is not part of this installation."}));
    // A folder has no result to save: the page is not shown.
    ScopedSeam<deskpanes::ResultExportPageSeam> page(deskpanes::ResultExportPageHook(),
                                                     Page(file, L",", deskpanes::kExportChosen));
    ASSERT_NE(Select(InPersonal(L"Reports")), nullptr);
    Command(kExportResultSet);
    // The count is still 1 from the cancelled page above; had this double been called for the
    // folder, it would be 2.
    EXPECT_EQ(m_pages, 1);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// What stands at the chosen path decides: the file replaces a link (never followed) and a file
// the person may write (keeping its permission bits, written beside it and renamed into place);
// a file the person may not write, a folder or a FIFO is refused with the platform's access
// message before the query runs, and stays as it was. The file system judges (lstat, readlink).
TEST_F(HandOffTest, TheExportReplacesWhatStandsAtThePathOrRefusesIt) {
    Start();
    HTREEITEM mine = Select(InPersonal(L"Mine"));
    ASSERT_NE(mine, nullptr);
    const std::string folder = lumarc::testing::MakeScratchDir("treehost-targets");
    // The mode is set after writing, because the process's umask can take bits away when a file is
    // created. The assertions in this helper and in the case builders end only the lambda they
    // stand in.
    auto put = [](const std::string &path, const char *text, mode_t mode) {
        lumarc::testing::WriteFile(path, text);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
    // lstat describes a link itself and not its target. The result holds both the file type and
    // the permission bits, or 0 when nothing stands at the path.
    auto kind = [](const std::string &path) -> mode_t {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
    };
    // The target of the first link; its text must be the same after the export.
    const std::string victim = folder + "/victim.txt";
    // This name is never created by the test. The dangling link points to it, so its existence
    // would show that the export wrote through the link.
    const std::string created = folder + "/created-through-link.csv";
    const std::string secondName = folder + "/second-name.csv";
    enum Outcome { kReplaced, kRefused };
    // One thing standing at the export path: how to make it, whether it is replaced or refused,
    // and the permission bits expected afterwards.
    struct Case {
        const char *why;
        const char *file;
        std::function<void(const std::string &)> make;
        Outcome outcome;
        mode_t mode; // the permission bits after the export
    };
    // The umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = [] {
        const mode_t old = ::umask(0);
        ::umask(old);
        return old;
    }();
    const Case cases[] = {
        {"a link to another file", "link.csv",
         [&](const std::string &path) {
             // A link has no permission bits worth keeping, so the new file gets those of any new
             // file: with a umask of 022, 0666 becomes 0644.
             put(victim, "victim", 0644);
             ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
         },
         kReplaced, static_cast<mode_t>(0666 & ~mask)},
        {"a dangling link", "dangling.csv",
         [&](const std::string &path) { ASSERT_EQ(::symlink(created.c_str(), path.c_str()), 0); },
         kReplaced, static_cast<mode_t>(0666 & ~mask)},
        {"a file of the person alone", "private.csv",
         [&](const std::string &path) { put(path, "old", 0600); }, kReplaced, 0600},
        {"a file with a second name", "shared.csv",
         [&](const std::string &path) {
             put(path, "old", 0640);
             // Both names lead to the same file. Renaming a new file over the first name leaves
             // the old content under the second, while writing in place would change both.
             ASSERT_EQ(::link(path.c_str(), secondName.c_str()), 0);
         },
         kReplaced, 0640},
        {"a read-only file", "readonly.csv",
         [&](const std::string &path) { put(path, "old", 0444); }, kRefused, 0444},
        {"a folder", "folder.csv",
         [&](const std::string &path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }, kRefused,
         0755},
        {"a FIFO", "fifo.csv",
         [&](const std::string &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, kRefused,
         0644},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = folder + "/" + c.file;
        c.make(path);
        // Taken after the case is made and before the export, so a refused target can be compared
        // with its own earlier state.
        const mode_t before = kind(path);
        // Each case judges only its own messages.
        m_driver.messageBoxes.clear();
        ScopedSeam<deskpanes::ResultExportPageSeam> page(
            deskpanes::ResultExportPageHook(), Page(path, L",", deskpanes::kExportChosen));
        EXPECT_TRUE(PickFromMenu(mine, kExportResultSet));
        const mode_t after = kind(path);
        // The mask drops the file type and leaves the permission bits with the set-id and sticky
        // bits.
        EXPECT_EQ(after & 07777, c.mode);
        if (c.outcome == kReplaced) {
            EXPECT_TRUE(m_driver.messageBoxes.empty());
            EXPECT_TRUE(S_ISREG(after)) << "a file now, not a link";
            char target[256];
            // readlink fails on anything that is not a link, which confirms the file type check by
            // a second call.
            EXPECT_EQ(::readlink(path.c_str(), target, sizeof target), -1);
            // The old contents do not begin with a byte-order mark, so finding one shows that the
            // new result is in place.
            EXPECT_EQ(lumarc::testing::ReadFile(path).substr(0, 2), "\xFF\xFE");
        } else {
            EXPECT_EQ(Boxes(), std::vector<std::wstring>{
                                   L"Access to " + lumarc::text::FromUtf8(path) + L" was denied."});
            // The whole mode is compared, so a folder must still be a folder and a FIFO still a
            // FIFO.
            EXPECT_EQ(after, before) << "left as it was";
            // Only a regular file is read back; opening a FIFO for reading would wait for a
            // writer.
            if (S_ISREG(after)) {
                EXPECT_EQ(lumarc::testing::ReadFile(path), "old");
            }
        }
    }
    EXPECT_EQ(lumarc::testing::ReadFile(victim), "victim") << "a link is never written through";
    EXPECT_FALSE(std::filesystem::exists(created)) << "nor does a dangling one make its target";
    EXPECT_EQ(lumarc::testing::ReadFile(secondName), "old") << "the old file is never rewritten";
    std::vector<std::string> left;
    // The order of a directory iterator is unspecified, so the names are sorted before comparing.
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // The seven case files plus the link's victim and the second name make nine; any further name
    // would be a leftover.
    EXPECT_EQ(left, (std::vector<std::string>{"dangling.csv", "fifo.csv", "folder.csv", "link.csv",
                                              "private.csv", "readonly.csv", "second-name.csv",
                                              "shared.csv", "victim.txt"}))
        << "no temporary file is left behind";
}

// Shows the query as a chart twice, first with the sheet's run choice off and then on. One double
// plays the properties sheet, the other records each query item that is made for a run.
TEST_F(HandOffTest, AQueryIsViewedAsANewChartWithoutChangingIt) {
    Start();
    ASSERT_NE(Select(InPersonal(L"Mine")), nullptr);
    const std::string before = StoredData(m_mine);
    int runChoice = 1;
    std::vector<std::string> sheets;
    ScopedSeam<deskpanes::ChartPropertiesSeam> sheet(
        deskpanes::ChartPropertiesHook(),
        [&](AdSessionPtr, AdQueryDefPtr working, AdQueryDefPtr source, int &runQuery) -> INT_PTR {
            // What the person sees: a new chart of defects, made from the query.
            sheets.push_back(
                lumarc::text::ToUtf8(working->GetPrimaryEntity()->GetName().GetString()) +
                (working->IsChart() ? " chart" : " grid") + " from " +
                std::to_string(source ? source->GetFieldCount() : -1) + " fields");
            // The double fills in what a person would choose: severity and id are added as fields
            // and then named as the two axes.
            working->BuildField(L"severity");
            working->BuildField(L"id");
            working->GetChartDef()->XField = L"severity";
            working->GetChartDef()->YField = L"id";
            // Read through a reference at each call, so the test can change the choice between the
            // two picks.
            runQuery = runChoice;
            return IDOK;
        });
    std::vector<std::string> runs;
    ScopedSeam<deskpanes::QueryItemFactorySeam> items(
        deskpanes::QueryItemFactoryHook(),
        [&](AdQueryDefPtr query, const wchar_t *name, int temporary, unsigned long kind) {
            runs.push_back((query->IsChart() ? "chart " : "grid ") + std::to_string(temporary));
            // A real item is returned, so the command carries on as it does without the double.
            return new CPTreeQuery(query, name, temporary, kind);
        });

    HTREEITEM entry = Tree().GetSelectedItem();
    runChoice = 0;
    EXPECT_TRUE(PickFromMenu(entry, kShowAsChart));
    // The source has three fields, one more than the export shows. A missing source would read as
    // -1 fields.
    EXPECT_EQ(sheets, (std::vector<std::string>{"Defect chart from 3 fields"}));
    EXPECT_TRUE(runs.empty()) << "the sheet's run choice was off";

    runChoice = 1;
    EXPECT_TRUE(PickFromMenu(entry, kShowAsChart));
    EXPECT_EQ(sheets.size(), 2u);
    // Only the second pick ran, with a chart query and the temporary flag 0.
    EXPECT_EQ(runs, (std::vector<std::string>{"chart 0"}));
    CPTreeNode *mine = Tree().NodeOf(Tree().GetSelectedItem());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->IsModified(), 0);
    // The chart was built on the working definition, so the stored query must have kept the same
    // bytes.
    EXPECT_EQ(StoredData(m_mine), before);
}

// Follows one move from the dialog to the store and back to the tree: the master site, the entry's
// image and what the tree then allows.
TEST_F(HandOffTest, MovingTheMastershipStoresTheNewSiteAndShowsTheOtherSiteImage) {
    Start();
    HTREEITEM mine = Select(InPersonal(L"Mine"));
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(EntryImage(mine), 6) << "a start-up grid query";
    // Asserted first, so that the 0 expected at the end is known to come from the move.
    ASSERT_EQ(Tree().CanChangeMastership(), 1);
    ASSERT_EQ(StoredMaster(m_mine), "SAMPL\n");
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, LMDLG_IDD_CHANGE_MASTERSHIP);
        HWND sites = ::GetDlgItem(request.dialog, LMDLG_IDC_MASTERSHIP_SITES);
        // Two sites are listed. The entry at index 1 is chosen, and the store read below shows it
        // to be EAST.
        EXPECT_EQ(::SendMessageW(sites, CB_GETCOUNT, 0, 0), 2);
        EXPECT_TRUE(ChooseItem(sites, 1));
        EXPECT_TRUE(ClickButton(request.dialog, IDOK));
    });
    EXPECT_TRUE(PickFromMenu(mine, kMastership));
    EXPECT_EQ(m_driver.dialogs.size(), 1u);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    EXPECT_EQ(StoredMaster(m_mine), "EAST\n");
    // The same handle is used, so the entry stays in the tree and only its image changes from 6 to
    // 12.
    EXPECT_EQ(EntryImage(mine), 12);
    CPTreeNode *node = Tree().NodeOf(mine);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->HasMastership(), 0);
    EXPECT_EQ(node->IsModified(), 0);
    EXPECT_EQ(std::wstring(Tree().GetItemText(mine)), L"Mine");
    // With the master at the other site, the item can be neither moved again nor edited from here.
    EXPECT_EQ(Tree().CanChangeMastership(), 0);
    EXPECT_EQ(Tree().CanEditSelectedItem(), 0);
}

// The dialog still opens for bob, but only to be read: its OK button is hidden and its site list
// disabled.
TEST_F(HandOffTest, AnEntryThatMayNotBeChangedShowsItsMastershipReadOnly) {
    Start(L"bob");
    HTREEITEM all = Select(InPublic(L"Shared\\All defects"));
    ASSERT_NE(all, nullptr);
    const int image = EntryImage(all);
    // Both start as true, the opposite of what is expected, so a dialog that never opens cannot
    // let the test pass.
    bool okShown = true;
    bool listEnabled = true;
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        okShown = ::IsWindowVisible(::GetDlgItem(request.dialog, IDOK)) != FALSE;
        listEnabled =
            ::IsWindowEnabled(::GetDlgItem(request.dialog, LMDLG_IDC_MASTERSHIP_SITES)) != FALSE;
        EXPECT_TRUE(ClickButton(request.dialog, IDCANCEL));
    });
    EXPECT_TRUE(PickFromMenu(all, kMastership));
    EXPECT_EQ(m_driver.dialogs.size(), 1u);
    EXPECT_FALSE(okShown);
    EXPECT_FALSE(listEnabled);
    EXPECT_EQ(StoredMaster(m_allDefects), "SAMPL\n");
    EXPECT_EQ(EntryImage(all), image);
    // The item is mastered at this site, so it is not the mastership that keeps bob from changing
    // it.
    EXPECT_EQ(Tree().NodeOf(all)->HasMastership(), 1);
}

TEST_F(HandOffTest, WithoutASecondSiteThereIsNoMastershipToMove) {
    {
        // The second site is removed before Start, so the session sees a single site from its
        // logon on. The block closes this connection before the client opens the database.
        lumarc::store::UserDatabase database(
            lumarc::store::testing::DatabaseFile(sample::kDatabase));
        database.Db().Exec("DELETE FROM replicas WHERE name = 'EAST';");
    }
    Start();
    // Checks that removing the row has really turned replication off for the session, which the
    // rest of the test builds on.
    ASSERT_FALSE(Session()->IsReplicated());
    HTREEITEM mine = Select(InPersonal(L"Mine"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(Tree().CanChangeMastership(), 0);
    EXPECT_FALSE(PickFromMenu(mine, kMastership)) << "not offered";
    // Nor run when the host passes it on.
    Command(kMastership);
    EXPECT_TRUE(m_driver.dialogs.empty());
    EXPECT_EQ(StoredMaster(m_mine), "SAMPL\n");
    EXPECT_EQ(EntryImage(mine), 6);
}

// After the permissions dialog a subfolder is replaced by a new, closed entry at the same place,
// and its children are read again only when it is opened.
TEST_F(HandOffTest, ASubfolderComesBackClosedInItsPlaceAfterItsPermissions) {
    Start(L"admin");
    HTREEITEM publicTop = Tree().GetPublicFolderEntry();
    // Opening an entry below Shared expands the folder first, so finding it closed later is a
    // result of the reload.
    HTREEITEM before = OpenEntry(InPublic(L"Shared\\All defects"));
    ASSERT_NE(before, nullptr);
    const std::vector<std::wstring> labels = ChildLabels(publicTop);
    HTREEITEM shared = Select(InPublic(L"Shared"));
    ASSERT_NE(shared, nullptr);
    CancelPermissions();
    EXPECT_TRUE(PickFromMenu(shared, kPermissions));
    EXPECT_EQ(m_driver.dialogs.size(), 1u);
    EXPECT_TRUE(m_driver.messageBoxes.empty());

    EXPECT_EQ(ChildLabels(publicTop), labels) << "in its sorted place";
    // Looked up by label, because the handle held in shared belongs to the entry that was
    // replaced.
    HTREEITEM again = ChildNamed(publicTop, L"Shared");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, shared) << "a fresh entry";
    EXPECT_EQ(Tree().GetItemState(again, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_EQ(EntriesWithId(m_allDefects), 0) << "its entries are read when it is opened";
    ASSERT_NE(OpenEntry(InPublic(L"Shared\\All defects")), nullptr);
    EXPECT_EQ(ChildLabels(again), (std::vector<std::wstring>{L"All defects", L"Eastern"}));
    EXPECT_EQ(EntriesWithId(m_allDefects), 1);
}

// An item with an open window must outlive its tree entry: the reload drops the entry, while the
// item keeps its window and its modified mark until a new entry takes it up.
TEST_F(HandOffTest, AnOpenItemKeepsItsWindowAndItsChangesAcrossTheReload) {
    Start(L"admin");
    HTREEITEM all = OpenEntry(InPublic(L"Shared\\All defects"));
    ASSERT_NE(all, nullptr);
    ASSERT_TRUE(lumarc::mfc::DoubleClickTreeItem(TreeWindow(), all));
    // The double click's messages have to be handled before the window can be expected to exist.
    lumarc::mfc::PumpMessages();
    CPTreeNode *item = Tree().NodeOf(all);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(deskpanes::HasItemDocuments(item)) << "the query's window is open";
    // The mark is set by path and then read from the item, so both are known to mean the same
    // object.
    ASSERT_EQ(Tree().SetItemModified(CString(InPublic(L"Shared\\All defects").c_str()), 1), 1);
    ASSERT_EQ(item->IsModified(), 1);

    ASSERT_NE(Select(InPublic(L"Shared")), nullptr);
    CancelPermissions();
    EXPECT_TRUE(PickFromMenu(Tree().GetSelectedItem(), kPermissions));
    // The pointer from before the reload is used again here, which relies on the item being kept
    // while its window is open.
    EXPECT_TRUE(deskpanes::HasItemDocuments(item)) << "the window stays";
    EXPECT_EQ(item->IsModified(), 1);

    HTREEITEM again = OpenEntry(InPublic(L"Shared\\All defects"));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, all);
    // The entry is new but holds the same object, so the window and the tree do not end up with
    // two copies of one item.
    EXPECT_EQ(Tree().NodeOf(again), item) << "the folder's read gives the item its entry back";
    EXPECT_EQ(EntriesWithId(m_allDefects), 1);
}

// Unlike a subfolder, the top folder keeps its own entry, and only the entries below it are
// replaced.
TEST_F(HandOffTest, ATopLevelFolderReadsItsEntriesAgainAfterItsPermissions) {
    Start(L"admin");
    HTREEITEM publicTop = Tree().GetPublicFolderEntry();
    HTREEITEM shared = OpenEntry(InPublic(L"Shared"));
    ASSERT_NE(shared, nullptr);
    const std::vector<std::wstring> labels = ChildLabels(publicTop);
    ASSERT_NE(Select(PublicLabel()), nullptr);
    CancelPermissions();
    Command(kPermissions);
    EXPECT_EQ(m_driver.dialogs.size(), 1u);
    EXPECT_EQ(Tree().GetPublicFolderEntry(), publicTop);
    EXPECT_EQ(ChildLabels(publicTop), labels);
    // The labels compared above prove that Shared is present, so a different handle means a new
    // entry and not a missing one.
    EXPECT_NE(ChildNamed(publicTop, L"Shared"), shared) << "read again";
    // The reload must not leave the old entry standing beside the new one.
    EXPECT_EQ(EntriesWithId(m_shared), 1);
}

TEST_F(HandOffTest, WithoutFolderPermissionsThePersonIsTold) {
    {
        lumarc::store::UserDatabase database(
            lumarc::store::testing::DatabaseFile(sample::kDatabase));
        // Switched off in the store before the client logs on, so the session works with a
        // database that has no folder permissions.
        lumarc::store::SetFolderSecurityEnabled(database.Db(), false);
    }
    Start(L"admin");
    HTREEITEM shared = Select(InPublic(L"Shared"));
    ASSERT_NE(shared, nullptr);
    Command(kPermissions);
    EXPECT_TRUE(m_driver.dialogs.empty());
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{L"Your DataBase is not ACL compliant"}));
    // The handle is the same as before, so the refused command did not reload the folder.
    EXPECT_EQ(ChildNamed(Tree().GetPublicFolderEntry(), L"Shared"), shared);
}

// The folder is deleted from the store while the tree still shows it. The command then has to fail
// without a dialog, report it once and remove the stale entry.
TEST_F(HandOffTest, AFolderDeletedMeanwhileLeavesTheTreeAndTheFailureIsReported) {
    Start(L"admin");
    AdBucketPtr gone = BuildBucket(Session(), 0, L"Gone", AD_BUCKET_TYPE_FOLDER, 0,
                                   GetPublicTopFolder(Session()), nullptr, nullptr, 0);
    ASSERT_TRUE(gone);
    // The id is kept while the bucket exists, since the checks after the deletion need it.
    const long goneId = gone->GetDbId();
    ASSERT_NE(Select(InPublic(L"Gone")), nullptr);
    UnbuildBucket(Session(), gone);
    // Confirms that the row is gone, so that the command really meets a missing folder.
    ASSERT_EQ(Stored("SELECT count(*) FROM buckets WHERE dbid = " + std::to_string(goneId) + ";"),
              "0\n");
    // Through the window, as a menu pick arrives: the framework reports what the command threw.
    ::PostMessageW(TreeWindow(), WM_COMMAND, MAKEWPARAM(kPermissions, 0), 0);
    lumarc::mfc::PumpMessages();
    EXPECT_TRUE(m_driver.dialogs.empty());
    EXPECT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_EQ(ChildNamed(Tree().GetPublicFolderEntry(), L"Gone"), nullptr);
    EXPECT_EQ(EntriesWithId(goneId), 0);
    // Only the deleted folder leaves the tree; its neighbour is still found after the failure.
    EXPECT_NE(ChildNamed(Tree().GetPublicFolderEntry(), L"Shared"), nullptr);
}

} // namespace
} // namespace treehost_test
