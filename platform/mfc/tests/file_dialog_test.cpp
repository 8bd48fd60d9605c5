// The open and save dialogs answered by the UiDriver: what the driver is told, the default
// extension (given with or without its dot) added only to a name without one, the overwrite and
// must-exist checks that send the person back to the dialog, and cancelling.
#include <afxdlgs.h>
#include <lumarc/ui_driver.h>

#include "mfc_test_support.h"

#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;

// Gives the tests a scratch directory and a recording driver. A test queues answers in the driver,
// runs a dialog, and then reads back the requests and message boxes. The order of the members
// matters: installed_ takes the address of driver_, so driver_ is declared first and destroyed
// last.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = lumarc::text::FromUtf8(lumarc::testing::MakeScratchDir("fd")); }

    std::wstring dir_;
    RecordingUiDriver driver_;
    ScopedUiDriver installed_{&driver_};
};

TEST_F(FileDialogTest, TheDriverSeesTheRequestAndTheDefaultExtensionCompletesBareNames) {
    struct Case {
        const wchar_t *defExt;
        const wchar_t *chosen;
        const wchar_t *path;
    };
    // The rows with "a.b" show that a dot in a directory name does not count as an extension,
    // whether the path uses slashes or backslashes. These paths are expected not to exist;
    // otherwise the overwrite question would be asked as well.
    const Case cases[] = {
        {L"qry", L"/a/report", L"/a/report.qry"},
        {L".csv", L"/a/report", L"/a/report.csv"},
        {L".csv", L"/a/report.txt", L"/a/report.txt"},
        {L"txt", L"/a.b/report", L"/a.b/report.txt"},
        {L"txt", L"C:\\a.b\\report", L"C:\\a.b\\report.txt"},
        {nullptr, L"/a/report", L"/a/report"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.chosen));
        // Cleared for each row so that the size check of 1 and index 0 refer to this row's dialog
        // alone.
        driver_.fileDialogs.clear();
        driver_.fileDialogAnswers = {c.chosen};
        CFileDialog dialog(FALSE, c.defExt, L"start", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           L"Query Files (*.qry)|*.qry|All Files (*.*)|*.*||");
        // Set between construction and DoModal, as MFC code commonly does, so m_ofn has to be read
        // when the dialog runs.
        dialog.m_ofn.lpstrTitle = L"Export Query";
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetPathName(), CString(c.path));
        ASSERT_EQ(driver_.fileDialogs.size(), 1u);
        const auto &request = driver_.fileDialogs[0];
        EXPECT_FALSE(request.open);
        EXPECT_EQ(request.title, L"Export Query");
        EXPECT_EQ(request.filter, L"Query Files (*.qry)|*.qry|All Files (*.*)|*.*||");
        EXPECT_EQ(request.fileName, L"start");
        // The driver is given the extension in one form, without the dot: ".csv" arrives as "csv",
        // "qry" stays as it is, and a null pointer arrives as an empty text.
        EXPECT_EQ(request.defaultExtension, c.defExt == nullptr   ? L""
                                            : c.defExt[0] == L'.' ? c.defExt + 1
                                                                  : c.defExt);
        EXPECT_EQ(request.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    }
    CFileDialog named(TRUE);
    // The file name splits at its last dot: "name.part.rpt" gives the extension "rpt" and the
    // title "name.part". The dot in the directory "x.y" plays no part.
    driver_.fileDialogAnswers = {L"/data/x.y/name.part.rpt"};
    ASSERT_EQ(named.DoModal(), IDOK);
    EXPECT_EQ(named.GetFileName(), CString(L"name.part.rpt"));
    EXPECT_EQ(named.GetFileExt(), CString(L"rpt"));
    EXPECT_EQ(named.GetFileTitle(), CString(L"name.part"));
    EXPECT_EQ(driver_.fileDialogs.back().title, L"Open");
}

TEST_F(FileDialogTest, AnExistingFileIsReplacedOnlyWhenThePersonAgrees) {
    const std::wstring existing = dir_ + L"/old.xml";
    lumarc::testing::WriteFile(lumarc::text::ToUtf8(existing), "x");
    // No to the question: the dialog asks again, and the second choice is new.
    driver_.fileDialogAnswers = {existing, dir_ + L"/new.xml"};
    driver_.messageBoxAnswers = {IDNO};
    CFileDialog dialog(FALSE, L"xml", nullptr, OFN_OVERWRITEPROMPT, L"XML File (*.xml)||");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), CString((dir_ + L"/new.xml").c_str()));
    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(driver_.messageBoxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
    EXPECT_NE(driver_.messageBoxes[0].text.find(existing), std::wstring::npos);
    EXPECT_EQ(driver_.fileDialogs.size(), 2u);

    // Yes replaces; the name without extension is checked with the extension added.
    driver_.fileDialogAnswers = {dir_ + L"/old"};
    driver_.messageBoxAnswers = {IDYES};
    CFileDialog again(FALSE, L"xml", nullptr, OFN_OVERWRITEPROMPT, nullptr);
    ASSERT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.GetPathName(), CString(existing.c_str()));
    EXPECT_EQ(driver_.messageBoxes.size(), 2u);

    // Without OFN_OVERWRITEPROMPT nothing is asked.
    driver_.fileDialogAnswers = {existing};
    // The same existing file is chosen, and the total staying at 2 shows that no box appeared.
    CFileDialog quiet(FALSE, L"xml", nullptr, OFN_HIDEREADONLY, nullptr);
    ASSERT_EQ(quiet.DoModal(), IDOK);
    EXPECT_EQ(driver_.messageBoxes.size(), 2u);
}

TEST_F(FileDialogTest, OpeningAMissingFileIsRefusedAndCancellingGivesIdCancel) {
    const std::wstring present = dir_ + L"/here.qry";
    lumarc::testing::WriteFile(lumarc::text::ToUtf8(present), "q");
    // The missing name brings a warning with just an OK button, and the dialog is shown again; the
    // second answer names a real file and ends it. The one box recorded belongs to the first
    // answer.
    driver_.fileDialogAnswers = {dir_ + L"/missing.qry", present};
    CFileDialog dialog(TRUE, L"qry", nullptr, OFN_FILEMUSTEXIST | OFN_EXPLORER, nullptr);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), CString(present.c_str()));
    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(driver_.messageBoxes[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));

    // Refused, and then the person cancels.
    driver_.fileDialogAnswers = {dir_ + L"/missing.qry"};
    CFileDialog refused(TRUE, L"qry", nullptr, OFN_FILEMUSTEXIST, nullptr);
    // The single answer was used up by the refused name, so the repeated dialog has none left and
    // ends as cancelled. The path is then empty: the refused name is not kept.
    EXPECT_EQ(refused.DoModal(), IDCANCEL);
    EXPECT_EQ(refused.GetPathName(), CString());

    // An empty answer cancels, and so does the lack of a driver.
    driver_.fileDialogAnswers = {L""};
    CFileDialog empty(TRUE);
    EXPECT_EQ(empty.DoModal(), IDCANCEL);
    // Takes the place of the fixture's driver for the rest of the test. Being a local, it is
    // destroyed before the fixture's members.
    ScopedUiDriver none(nullptr);
    CFileDialog driverless(FALSE, L"txt");
    EXPECT_EQ(driverless.DoModal(), IDCANCEL);
}

} // namespace
