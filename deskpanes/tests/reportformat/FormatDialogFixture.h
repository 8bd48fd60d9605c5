// The fixture of the report-format dialog tests: the desktop client logged on as alice, report
// formats stored in her personal folder and opened for editing from the workspace tree with a
// double click, the dialog driven as a person drives it (the field tree, the field list, the
// buttons, the designer stand-in scripted through its environment variable), temporary files
// made in a folder of the test's own, and the stored items read with the sqlite3 shell.
#pragma once

#include "CReportFormatDlg.h"
#include "DeskClientFixture.h"

#include <lmcrdoc.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace reportformat_test {

// The dialog's label before the format's name.
constexpr int kNameLabel = 5174;

class FormatDialogTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    AdSessionPtr Session() { return m_app->GetSession(); }

    // Stores a format of Defect with these fields (each heading the field's name in capitals
    // when `headings`) in the personal folder and shows the folder again; its id.
    long StoreFormat(const wchar_t *name, const std::vector<std::wstring> &fields,
                     const std::function<void(CReportFormat &)> &shape = {});
    // The format stored in the item, decoded by lmcrdoc.
    std::unique_ptr<CReportFormat> StoredFormat(long id);
    // The item's stored block as the sqlite3 shell gives it, as bytes.
    static std::string StoredBlock(long id);

    // Queues what the person does once the report-format dialog is open.
    void WhenDialogOpens(std::function<void(CReportFormatDlg &dialog, HWND window)> person);
    // Opens the personal folder's format `name` for editing as a person does (a double click on
    // its entry); the queued person acts on the dialog.
    void EditFormat(const std::wstring &name);

    // In the open dialog: picks a field of the record type's tree with Add, or with a double
    // click on it; removes the row of the list with Remove, or with a double click on it.
    static void AddField(HWND dialog, const wchar_t *field);
    static void DoubleClickField(HWND dialog, const wchar_t *field);
    static void RemoveRow(HWND dialog, const wchar_t *field);
    static void DoubleClickRow(HWND dialog, const wchar_t *field);
    // Whether the modal dialog is still open (not ended by OK or Cancel).
    static bool IsOpen(const CReportFormatDlg &dialog) { return dialog.m_nModalResult == -1; }
    // The dialog's caption.
    static std::wstring Caption(HWND dialog);
    // The rows of the field list, in order.
    static std::vector<std::wstring> Rows(HWND dialog);

    // The designer's script for the next run (LUMARC_DESIGNER_SCRIPT), one edit per line.
    void Script(const std::vector<std::string> &lines);
    // The temporary folder set as "CRWTempDir", and the files in it now.
    std::filesystem::path TempFolder() const { return tempFolder_; }
    std::vector<std::string> TempFiles() const;

    long personal_ = 0;

private:
    std::filesystem::path tempFolder_;
};

// The designer's registration (HKLM) for one scope: changed by a test, put back after.
class ScopedDesigner {
public:
    ScopedDesigner();
    ~ScopedDesigner();
    void SetPath(const std::wstring &program);
    void Remove();
    std::wstring Path() const { return path_; }

private:
    std::wstring path_;
    DWORD version_ = 0;
    bool had_ = false;
};

} // namespace reportformat_test
