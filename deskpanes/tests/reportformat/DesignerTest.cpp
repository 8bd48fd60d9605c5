// Author Report: the layout made in the designer stand-in (a process of its own, scripted as a
// person working in it) read back and stored with the designer's version; the dialog refusing to
// close or start a second designer while one runs; a designer closed without saving, one that
// failed, one that cannot start and none installed; the fields of an authored format brought up
// to date; and the temporary files - where they are made, that they go, and that a file replaced
// behind the dialog's back is never written through.
#include "FormatDialogFixture.h"

#include "DeskpanesStrings.h"

#include <CPRegistry.h>
#include <CProcessMonitor.h>
#include <LMReportAuthoring.h>
#include <ReportLayout.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace reportformat_test {
namespace {

namespace mfc = lumarc::mfc;
namespace report = lumarc::report;

// Control ids of the dialog: the text that names the installed designer, and the button that
// starts it.
constexpr int kTools = 5172;
constexpr int kAuthor = 5173;
// Limit handed to WaitFinished, whose answer is asserted, so a designer that does not end shows up
// as a test failure.
constexpr unsigned kDesignerWait = 60000;

// The layout a format holds, as the report engine reads it.
report::ReportLayout LayoutOf(const CReportFormat *format) {
    report::ReportLayout layout;
    auto *designed = dynamic_cast<const CCrystalReportFormat *>(format);
    // The cast also gives null for a null format, so a format missing from the store is reported
    // here too. ADD_FAILURE is used because a fatal assertion cannot stand in a function that
    // returns a value; the caller goes on with an empty layout.
    if (designed == nullptr) {
        ADD_FAILURE() << "no designer format";
        return layout;
    }
    const std::vector<BYTE> &bytes = designed->GetLayout();
    CString error;
    // The stored bytes carry no terminator of their own, so the text is built from the iterator
    // range. A layout that does not parse fails the test with the parser's reason, and the
    // comparisons that follow still run.
    EXPECT_TRUE(report::ParseLayout(std::string(bytes.begin(), bytes.end()), layout, error))
        << lumarc::text::ToUtf8(static_cast<const wchar_t *>(error));
    return layout;
}

// Keeps the layout's order, so comparing the result checks the position of the columns as well as
// which ones are there.
std::vector<std::wstring> Columns(const report::ReportLayout &layout) {
    std::vector<std::wstring> columns;
    for (const report::LayoutColumn &column : layout.columns)
        columns.emplace_back(static_cast<const wchar_t *>(column.field));
    return columns;
}

// The fields the layout knows, held apart from its columns: a field may be listed here without
// being shown, as severity is in the "Kept" layout below.
std::vector<std::wstring> DatabaseFields(const report::ReportLayout &layout) {
    std::vector<std::wstring> fields;
    for (const report::LayoutField &field : layout.databaseFields)
        fields.emplace_back(static_cast<const wchar_t *>(field.name));
    return fields;
}

// A file that cannot be opened reads as an empty string, so compare the result with text that is
// not empty.
std::string FileText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the designer with Author Report and waits for it as a person waits for it to close.
void AuthorAndWait(CReportFormatDlg &dialog, HWND window) {
    // A fatal assertion here leaves this helper and not the callback that called it. Waiting
    // proves that the process ended, not that it succeeded; tests that care about success look at
    // the exit status themselves.
    ASSERT_TRUE(mfc::ClickButton(window, kAuthor));
    ASSERT_TRUE(dialog.GetProcessMonitor()->WaitFinished(kDesignerWait));
}

using Names = std::vector<std::wstring>;

TEST_F(FormatDialogTest, TheDesignersLayoutIsStoredWithItsVersion) {
    const long id = StoreFormat(L"Bug List", {L"headline", L"severity"});
    // Starting from headline, severity, the move to position 0 gives severity, headline, which is
    // the column order expected below. Without the final "save" the other steps would not reach
    // the report file.
    Script({"title Open defects", "heading severity How bad", "move severity 0", "group severity",
            "save"});
    // Answers the question that OK raises before the format is stored.
    m_driver.messageBoxAnswers.push_back(IDOK);
    std::wstring tool;
    std::vector<std::string> whileDesigning;
    // Starts at a value other than 0, so that a callback that did not run cannot pass for a
    // designer that ended well.
    int status = -2;
    // The callback works on the dialog while EditFormat below has it open, so it must be
    // registered first. What it sees is kept in locals and compared once the dialog is gone.
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        tool = ControlText(dialog, kTools);
        AuthorAndWait(opened, dialog);
        // Listed after the designer has ended but before OK, since OK removes the files.
        whileDesigning = TempFiles();
        status = opened.GetProcessMonitor()->GetLastExitStatus();
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
        EXPECT_FALSE(IsOpen(opened));
    });
    EditFormat(L"Bug List");
    EXPECT_EQ(tool, L"Crystal Reports Designer 11");
    EXPECT_EQ(status, 0);
    ASSERT_EQ(whileDesigning.size(), 2u) << "the report file and the field-definition file";
    for (const std::string &name : whileDesigning)
        EXPECT_EQ(name.rfind("lmrpt-", 0), 0u) << name;
    EXPECT_TRUE(TempFiles().empty()) << "gone after OK";
    EXPECT_EQ(BoxIds(), std::vector<UINT>{IDS_FORMAT_COMMIT});

    // The store holds the layout as the designer saved it.
    const std::string block = StoredBlock(id);
    // The raw block is searched before the format is parsed, so the stored text is checked
    // independently of the layout parser used by LayoutOf.
    EXPECT_NE(block.find("LUMARC REPORT LAYOUT 1\n"), std::string::npos);
    EXPECT_NE(block.find("title\tOpen defects\n"), std::string::npos);
    EXPECT_NE(block.find("group\tseverity\n"), std::string::npos);
    std::unique_ptr<CReportFormat> stored = StoredFormat(id);
    ASSERT_NE(stored, nullptr);
    // The number comes from the designer named in the dialog, "Crystal Reports Designer 11".
    EXPECT_EQ(stored->GetVersion(), 11);
    const report::ReportLayout layout = LayoutOf(stored.get());
    EXPECT_EQ(layout.title, CString(L"Open defects"));
    EXPECT_EQ(Columns(layout), (Names{L"severity", L"headline"}));
    EXPECT_EQ(layout.columns.at(0).heading, CString(L"How bad"));
    EXPECT_EQ(layout.groups, std::vector<CString>{L"severity"});

    // Opened again, the label names the version.
    std::wstring label;
    WhenDialogOpens([&](CReportFormatDlg &, HWND dialog) {
        label = ControlText(dialog, kNameLabel);
        ASSERT_TRUE(mfc::ClickButton(dialog, IDCANCEL));
    });
    EditFormat(L"Bug List");
    EXPECT_EQ(label, L"&Report Format Name (version 11):");
}

TEST_F(FormatDialogTest, ChangedFieldsOfAnAuthoredFormatReachItsLayout) {
    const long id = StoreFormat(L"Bug List", {L"headline", L"severity"});
    Script({"title Kept title", "save"});
    // One answer for each of the two times the dialog is closed with OK.
    m_driver.messageBoxAnswers = {IDOK, IDOK};
    // The first opening gives the format a designer's layout; the second changes its fields
    // without starting the designer, so the dialog itself has to carry the change into that
    // layout.
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        AuthorAndWait(opened, dialog);
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
    });
    EditFormat(L"Bug List");
    ASSERT_EQ(LayoutOf(StoredFormat(id).get()).title, CString(L"Kept title"));

    WhenDialogOpens([&](CReportFormatDlg &, HWND dialog) {
        AddField(dialog, L"priority");
        RemoveRow(dialog, L"headline");
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
    });
    EditFormat(L"Bug List");
    EXPECT_TRUE(TempFiles().empty());
    std::unique_ptr<CReportFormat> stored = StoredFormat(id);
    ASSERT_NE(stored, nullptr);
    const report::ReportLayout layout = LayoutOf(stored.get());
    // From headline, severity: adding priority puts it last and removing headline leaves severity,
    // priority. The field list and the columns must both follow.
    EXPECT_EQ(DatabaseFields(layout), (Names{L"severity", L"priority"}));
    EXPECT_EQ(Columns(layout), (Names{L"severity", L"priority"}));
    EXPECT_EQ(layout.title, CString(L"Kept title")) << "the rest of the layout stays";
    EXPECT_EQ(stored->GetVersion(), 11);
}

TEST_F(FormatDialogTest, WhileTheDesignerRunsTheDialogNeitherClosesNorChanges) {
    const long id = StoreFormat(L"Bug List", {L"headline", L"severity"});
    const std::string before = StoredBlock(id);
    // The wait keeps the designer running while the five attempts below are made; they must all
    // come before it ends, or the refusals would not appear.
    Script({"wait 5000", "save"});
    Names rows;
    bool open = false, finished = false;
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        ASSERT_TRUE(mfc::ClickButton(dialog, kAuthor));
        ASSERT_FALSE(opened.GetProcessMonitor()->IsFinished()) << "the designer runs";
        // Five refused actions in a row: add, remove, Author Report, OK and Cancel. The five boxes
        // expected below stand in the same order, the third with its own text because it refuses a
        // second designer.
        AddField(dialog, L"priority");
        RemoveRow(dialog, L"headline");
        ASSERT_TRUE(mfc::ClickButton(dialog, kAuthor));
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
        ASSERT_TRUE(mfc::ClickButton(dialog, IDCANCEL));
        // Read before waiting, so the rows show what the refused add and remove left while the
        // designer was still running.
        rows = Rows(dialog);
        open = IsOpen(opened);
        finished = opened.GetProcessMonitor()->WaitFinished(kDesignerWait);
        // The same button that was refused above now closes the dialog, because the designer has
        // ended.
        ASSERT_TRUE(mfc::ClickButton(dialog, IDCANCEL));
        EXPECT_FALSE(IsOpen(opened));
    });
    EditFormat(L"Bug List");
    EXPECT_EQ(BoxIds(),
              (std::vector<UINT>{IDS_FORMAT_DESIGNER_RUNNING, IDS_FORMAT_DESIGNER_RUNNING,
                                 IDS_FORMAT_DESIGNER_RUNNING_AUTHOR, IDS_FORMAT_DESIGNER_RUNNING,
                                 IDS_FORMAT_DESIGNER_RUNNING}));
    EXPECT_EQ(rows, (Names{L"headline", L"severity"}));
    EXPECT_TRUE(open);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(TempFiles().empty()) << "gone after Cancel";
    // The designer did save its report file, but Cancel drops it, so the stored block must be the
    // same to the byte.
    EXPECT_EQ(StoredBlock(id), before);
}

TEST_F(FormatDialogTest, ADesignerClosedUnsavedOrFailedLeavesTheLayoutAsItWas) {
    report::ReportLayout kept;
    kept.title = L"Kept";
    // Two fields but one column with its own heading and width: a layout rebuilt from the field
    // list would differ from these bytes, so a silent rebuild is caught.
    kept.databaseFields = {{L"headline", AD_FIELD_TEXT}, {L"severity", AD_FIELD_TEXT}};
    kept.columns = {{L"headline", L"What", 30}};
    const std::string keptBytes = report::WriteLayout(kept);
    const long id = StoreFormat(L"Bug List", {L"headline", L"severity"}, [&](CReportFormat &f) {
        dynamic_cast<CCrystalReportFormat &>(f).SetLayout(keptBytes.data(), keptBytes.size());
    });

    // Closed without saving: told once, the format keeps its layout and OK goes on.
    Script({"title Never saved", "quit"});
    // Two boxes are expected on this OK, the commit question and then the notice about the unsaved
    // layout.
    m_driver.messageBoxAnswers = {IDOK, IDOK};
    bool closed = false;
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        AuthorAndWait(opened, dialog);
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
        closed = !IsOpen(opened);
    });
    EditFormat(L"Bug List");
    EXPECT_TRUE(closed);
    // The notice comes back from BoxIds as 0, so the next line identifies it by its text.
    EXPECT_EQ(BoxIds(), (std::vector<UINT>{IDS_FORMAT_COMMIT, 0}));
    EXPECT_EQ(Boxes().back(), Text(IDS_FORMAT_DESIGNER_NOT_SAVED));
    std::unique_ptr<CReportFormat> stored = StoredFormat(id);
    const std::vector<BYTE> &after = dynamic_cast<CCrystalReportFormat &>(*stored).GetLayout();
    EXPECT_EQ(std::string(after.begin(), after.end()), keptBytes);

    // Failed: its status is named, nothing is read back and OK stays until pressed again.
    m_driver.messageBoxes.clear();
    // Taken after the first part's OK, so the comparison at the end covers the failed run alone.
    const std::string before = StoredBlock(id);
    Script({"title Half done", "fail 7"});
    m_driver.messageBoxAnswers = {IDOK, IDOK};
    bool stayed = false;
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        AuthorAndWait(opened, dialog);
        // The script's "fail 7" becomes the exit status 7, and the same number must appear in the
        // message checked below.
        EXPECT_EQ(opened.GetProcessMonitor()->GetLastExitStatus(), 7);
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
        stayed = IsOpen(opened);
        // The refused OK left the dialog open; it has to be closed here for EditFormat to return.
        ASSERT_TRUE(mfc::ClickButton(dialog, IDCANCEL));
    });
    EditFormat(L"Bug List");
    EXPECT_TRUE(stayed);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], Text(IDS_FORMAT_DESIGNER_FAILED, L"7"));
    EXPECT_EQ(StoredBlock(id), before);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FormatDialogTest, ADesignerThatCannotStartOrIsNotInstalledIsReported) {
    StoreFormat(L"Bug List", {L"headline"});
    {
        ScopedDesigner designer;
        ASSERT_FALSE(designer.Path().empty()) << "the sample installation registers one";
        // Nothing is created at this path, so the designer is registered but its start fails.
        designer.SetPath((TempFolder() / "no-such-designer").wstring());
        bool open = false;
        WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
            ASSERT_TRUE(mfc::ClickButton(dialog, kAuthor));
            // A failed start must leave the monitor finished; otherwise the dialog would refuse
            // the Cancel below as if a designer were running.
            EXPECT_TRUE(opened.GetProcessMonitor()->IsFinished());
            open = IsOpen(opened);
            ASSERT_TRUE(mfc::ClickButton(dialog, IDCANCEL));
        });
        EditFormat(L"Bug List");
        EXPECT_TRUE(open);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_NE(Boxes()[0].find(L"no-such-designer"), std::wstring::npos)
            << lumarc::text::ToUtf8(Boxes()[0]);
        EXPECT_TRUE(TempFiles().empty());
    }
    {
        m_driver.messageBoxes.clear();
        ScopedDesigner designer;
        designer.Remove();
        std::wstring tool;
        WhenDialogOpens([&](CReportFormatDlg &, HWND dialog) {
            tool = ControlText(dialog, kTools);
            ASSERT_TRUE(mfc::ClickButton(dialog, kAuthor));
            ASSERT_TRUE(mfc::ClickButton(dialog, IDCANCEL));
        });
        EditFormat(L"Bug List");
        EXPECT_EQ(tool, Text(IDS_FORMAT_NO_DESIGNER));
        EXPECT_TRUE(TempFiles().empty()) << "nothing prepared";
        // What the authoring library says for "no designer", shown once more for comparison.
        LMReportAuthoring said;
        said.GetErrorInfo()->SetErrorNumber(LMReportAuthoring::kNoDesigner);
        said.ReportError();
        ASSERT_EQ(Boxes().size(), 2u);
        // Rules out two empty texts passing as equal in the next comparison.
        EXPECT_FALSE(Boxes()[0].empty());
        EXPECT_EQ(Boxes()[0], Boxes()[1]);
    }
}

TEST_F(FormatDialogTest, WithoutAWorkFolderTheFilesAreMadeInTheCurrentOne) {
    StoreFormat(L"Bug List", {L"headline"});
    HKEY opened = nullptr;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, CPRegistry().GetCurrentKeyName(), 0, KEY_WRITE, &opened),
        ERROR_SUCCESS);
    RegDeleteValueW(opened, L"CRWTempDir");
    RegCloseKey(opened);
    // The current folder belongs to the whole process, so it is put back below. Keep fatal
    // assertions out of the test body between the change and the return, or later tests would run
    // in the wrong folder; one inside the callback leaves only the callback.
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path work = TempFolder() / "cwd";
    std::filesystem::create_directory(work);
    std::filesystem::current_path(work);
    Script({"save"});
    m_driver.messageBoxAnswers.push_back(IDOK);
    std::vector<std::string> made;
    WhenDialogOpens([&](CReportFormatDlg &dialog, HWND window) {
        AuthorAndWait(dialog, window);
        for (const auto &entry : std::filesystem::directory_iterator(work))
            made.push_back(entry.path().extension().string());
        ASSERT_TRUE(mfc::ClickButton(window, IDOK));
    });
    EditFormat(L"Bug List");
    const bool emptied = std::filesystem::is_empty(work);
    std::filesystem::current_path(home);
    // A directory listing comes in no fixed order, so the extensions are sorted before they are
    // compared.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{".rpt", ".ttx"}));
    EXPECT_TRUE(emptied);
}

TEST_F(FormatDialogTest, AWorkFolderWhereNoFileCanBeMadeIsNamedWithTheSettingToChange) {
    StoreFormat(L"Bug List", {L"headline"});
    const std::wstring missing = (TempFolder() / "no-such-folder").wstring();
    CPRegistry settings;
    ASSERT_TRUE(settings.SetValue(L"CRWTempDir", missing.c_str(), CPRegistry::Replace));
    bool open = false;
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        ASSERT_TRUE(mfc::ClickButton(dialog, kAuthor));
        EXPECT_TRUE(opened.GetProcessMonitor()->IsFinished()) << "no designer started";
        open = IsOpen(opened);
        ASSERT_TRUE(mfc::ClickButton(dialog, IDCANCEL));
    });
    EditFormat(L"Bug List");
    EXPECT_TRUE(open);
    ASSERT_EQ(Boxes().size(), 1u);
    // The whole text is compared, with the key name taken from the settings object, so the message
    // must point at the very value that was set above.
    EXPECT_EQ(Boxes()[0], L"Can't create report file in " + missing +
                              L" directory.\nTo specify another work directory for report file, "
                              L"set registry string\nHKCU\\" +
                              std::wstring(settings.GetCurrentKeyName()) + L"\\CRWTempDir");
    // The dialog reports the missing folder and must not create it.
    EXPECT_FALSE(std::filesystem::exists(TempFolder() / "no-such-folder"));
}

TEST_F(FormatDialogTest, AReportFileReplacedByALinkIsNeverWrittenThrough) {
    const long id = StoreFormat(L"Bug List", {L"headline"});
    const std::filesystem::path victim = TempFolder() / "victim.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // link is made.
    std::ofstream(victim) << "not a report\n";
    Script({"title Designed", "save"});
    m_driver.messageBoxAnswers.push_back(IDOK);
    bool closed = false;
    WhenDialogOpens([&](CReportFormatDlg &opened, HWND dialog) {
        AuthorAndWait(opened, dialog);
        // Someone swaps the report file for a link while the dialog holds its name.
        const std::string held =
            lumarc::text::ToUtf8(static_cast<const wchar_t *>(opened.GetReportFilePath()));
        ASSERT_FALSE(held.empty());
        // The name must be free before symlink can take it. From here on, opening the held name
        // for reading or writing would reach victim.txt.
        ASSERT_EQ(::unlink(held.c_str()), 0);
        ASSERT_EQ(::symlink(victim.c_str(), held.c_str()), 0);
        DoubleClickField(dialog, L"severity"); // a field chosen in the tree: no reading back
        ASSERT_TRUE(mfc::ClickButton(dialog, IDOK));
        closed = !IsOpen(opened);
    });
    EditFormat(L"Bug List");
    EXPECT_TRUE(closed);
    EXPECT_EQ(FileText(victim), "not a report\n");
    EXPECT_EQ(BoxIds(), std::vector<UINT>{IDS_FORMAT_COMMIT});
    std::unique_ptr<CReportFormat> stored = StoredFormat(id);
    ASSERT_NE(stored, nullptr);
    // The stored headline plus the severity chosen by the double-click.
    EXPECT_EQ(stored->GetFieldCount(), 2);
    EXPECT_EQ(StoredBlock(id).find("Designed"), std::string::npos)
        << "nothing read through the link";
    // The link is gone and its target is still there: the clean-up removed the name itself and did
    // not follow it.
    EXPECT_EQ(TempFiles(), std::vector<std::string>{"victim.txt"});
}

} // namespace
} // namespace reportformat_test
