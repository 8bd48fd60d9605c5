// The report-format dialog tests' fixture (see FormatDialogFixture.h).
#include "FormatDialogFixture.h"

#include "CPBuckets.h"
#include "CWkspTree.h"

#include <AdMetadataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CPRegistry.h>
#include <LMReportAuthoring.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <cstdlib>
#include <fstream>

namespace reportformat_test {
namespace {

namespace mfc = lumarc::mfc;
constexpr int kFieldTree = 5264;
constexpr int kFieldList = 5169;
constexpr wchar_t kTempDirValue[] = L"CRWTempDir";

// Lets a unique_ptr own a registry handle, so that once a key is wrapped every later return path
// closes it.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// Looks only at the top level of the tree and compares the whole item text. A missing field is
// recorded as a non-fatal failure and null comes back, so each caller asserts on the result before
// clicking.
HTREEITEM TreeField(HWND dialog, const wchar_t *field) {
    auto *tree = static_cast<CTreeCtrl *>(CWnd::FromHandle(GetDlgItem(dialog, kFieldTree)));
    for (HTREEITEM item = tree->GetChildItem(TVI_ROOT); item != nullptr;
         item = tree->GetNextSiblingItem(item))
        if (tree->GetItemText(item) == field) {
            // Scrolled into view first, because the callers go on to simulate a mouse click on the
            // item.
            tree->EnsureVisible(item);
            return item;
        }
    ADD_FAILURE() << "no field " << lumarc::text::ToUtf8(field) << " in the tree";
    return nullptr;
}

// Matches on the text of column 0 and returns the first such row, or -1 with a recorded failure.
// Row 0 is a valid answer, so callers test for >= 0.
int ListRow(HWND dialog, const wchar_t *field) {
    auto *list = static_cast<CListCtrl *>(CWnd::FromHandle(GetDlgItem(dialog, kFieldList)));
    for (int row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemText(row, 0) == field) {
            list->EnsureVisible(row, FALSE);
            return row;
        }
    ADD_FAILURE() << "no row " << lumarc::text::ToUtf8(field) << " in the list";
    return -1;
}

} // namespace

void FormatDialogTest::SetUp() {
    DeskClientTest::SetUp();
    // A fatal assertion inside the base SetUp returns only from that function, so it has to be
    // checked for here before the log-on relies on it.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(LogOn(L"alice"));
    personal_ = Personal(Session());
    // mkdtemp replaces the X's in place, so the string must be writable, and afterwards it holds
    // the name of the folder really created.
    std::string pattern = (std::filesystem::temp_directory_path() / "rft-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    tempFolder_ = pattern;
    CPRegistry settings;
    ASSERT_TRUE(settings.SetValue(
        kTempDirValue, lumarc::text::FromUtf8(tempFolder_.string()).c_str(), CPRegistry::Replace));
}

void FormatDialogTest::TearDown() {
    DeskClientTest::TearDown();
    // The environment variable and the registry value outlive the fixture object, so both are
    // taken back here; otherwise the next test would start with a script and a folder that are
    // gone.
    unsetenv("LUMARC_DESIGNER_SCRIPT");
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CPRegistry().GetCurrentKeyName(), 0, KEY_WRITE, &opened) ==
        ERROR_SUCCESS) {
        const Key key(opened);
        RegDeleteValueW(key.get(), kTempDirValue);
    }
    // The error_code overload reports a failed removal through its argument instead of throwing
    // out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(tempFolder_, ignored);
}

// Builds a Defect format with the given fields, all added as text, and stores it in the personal
// folder. The shape callback runs after the fields are in and before storing, so it can alter the
// finished format. Returns the new item's dbid, or 0 if no bucket came back.
long FormatDialogTest::StoreFormat(const wchar_t *name, const std::vector<std::wstring> &fields,
                                   const std::function<void(CReportFormat &)> &shape) {
    AdSessionPtr session = Session();
    std::unique_ptr<CReportFormat> format(BuildReportFormat(GetEntityDef(session, L"Defect"), L""));
    for (const std::wstring &field : fields)
        format->AddField(field.c_str(), AD_FIELD_TEXT, 0, L"");
    if (shape)
        shape(*format);
    CString label = name;
    AdBucketPtr stored = CPBuckets(session).BuildReportFormatBucket(personal_, label, format.get());
    // The workspace tree is filled anew so that EditFormat can find the item just stored by its
    // label.
    Workspace().EmptyTree();
    Workspace().InitTree(session);
    mfc::PumpMessages();
    return stored ? stored->GetDbId() : 0;
}

std::unique_ptr<CReportFormat> FormatDialogTest::StoredFormat(long id) {
    AdBucketPtr item = GetBucket(Session(), id);
    return std::unique_ptr<CReportFormat>(item ? GetReportFormat(item) : nullptr);
}

// Fetches the stored data as hex text, which keeps zero and unprintable bytes intact, then turns
// each pair of digits into one byte. "4A6F\n" gives 0x4A and 0x6F and stops at the newline; an
// empty column gives an empty string.
std::string FormatDialogTest::StoredBlock(long id) {
    const std::string hex =
        Stored("SELECT hex(data) FROM buckets WHERE dbid = " + std::to_string(id) + ";");
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size() && hex[at] != '\n'; at += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

// Only queues the callback, so it must be called before the step that opens the dialog. Whatever
// the callback captures by reference has to live until the dialog has run.
void FormatDialogTest::WhenDialogOpens(
    std::function<void(CReportFormatDlg &dialog, HWND window)> person) {
    m_driver.dialogActions.push_back([person =
                                          std::move(person)](const mfc::DialogRequest &request) {
        ASSERT_EQ(request.templateId, static_cast<UINT>(CReportFormatDlg::IDD));
        // FromHandlePermanent returns only a wrapper that already exists, so the cast sees the
        // dialog's own C++ object; FromHandle could make up a temporary plain CWnd.
        auto *dialog = dynamic_cast<CReportFormatDlg *>(CWnd::FromHandlePermanent(request.dialog));
        ASSERT_NE(dialog, nullptr);
        person(*dialog, request.dialog);
    });
}

void FormatDialogTest::EditFormat(const std::wstring &name) {
    HTREEITEM entry = OpenEntry(PersonalLabel() + L"\\" + name);
    ASSERT_NE(entry, nullptr);
    Workspace().EnsureVisible(entry);
    ASSERT_TRUE(mfc::ClickTreeItem(Workspace().GetSafeHwnd(), entry));
    ASSERT_TRUE(mfc::DoubleClickTreeItem(Workspace().GetSafeHwnd(), entry));
    mfc::PumpMessages();
}

// Selects the field in the tree, then presses the button that acts on the selection. A failed
// assertion here ends only this helper; the calling test goes on.
void FormatDialogTest::AddField(HWND dialog, const wchar_t *field) {
    HTREEITEM item = TreeField(dialog, field);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(mfc::ClickTreeItem(GetDlgItem(dialog, kFieldTree), item));
    ASSERT_TRUE(mfc::ClickButton(dialog, 5170));
}

void FormatDialogTest::DoubleClickField(HWND dialog, const wchar_t *field) {
    HTREEITEM item = TreeField(dialog, field);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(mfc::DoubleClickTreeItem(GetDlgItem(dialog, kFieldTree), item));
}

// The row is looked up by name on each call, since removing a row shifts the indexes of those
// below it.
void FormatDialogTest::RemoveRow(HWND dialog, const wchar_t *field) {
    const int row = ListRow(dialog, field);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(mfc::ClickListItem(GetDlgItem(dialog, kFieldList), row));
    ASSERT_TRUE(mfc::ClickButton(dialog, 5171));
}

void FormatDialogTest::DoubleClickRow(HWND dialog, const wchar_t *field) {
    const int row = ListRow(dialog, field);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(mfc::DoubleClickListItem(GetDlgItem(dialog, kFieldList), row));
}

std::wstring FormatDialogTest::Caption(HWND dialog) {
    wchar_t text[512] = {};
    GetWindowTextW(dialog, text, 512);
    return text;
}

std::vector<std::wstring> FormatDialogTest::Rows(HWND dialog) {
    auto *list = static_cast<CListCtrl *>(CWnd::FromHandle(GetDlgItem(dialog, kFieldList)));
    std::vector<std::wstring> rows;
    for (int row = 0; row < list->GetItemCount(); ++row)
        rows.emplace_back(list->GetItemText(row, 0));
    return rows;
}

void FormatDialogTest::Script(const std::vector<std::string> &lines) {
    const std::filesystem::path script = tempFolder_ / "designer-script.txt";
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    for (const std::string &line : lines)
        out << line << '\n';
    // Closed before the check, so that a write error surfacing only at the final flush is caught
    // too.
    out.close();
    ASSERT_TRUE(out) << "the script was written";
    setenv("LUMARC_DESIGNER_SCRIPT", script.c_str(), 1);
}

// Leaves out the file Script writes into the same folder. The order of the names is whatever the
// directory iteration gives.
std::vector<std::string> FormatDialogTest::TempFiles() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(tempFolder_))
        if (entry.path().filename() != "designer-script.txt")
            names.push_back(entry.path().filename().string());
    return names;
}

// ---- the designer's registration ----

ScopedDesigner::ScopedDesigner() {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, LMReportAuthoring::kDesignerKey, 0, KEY_READ, &opened) !=
        ERROR_SUCCESS)
        return;
    const Key key(opened);
    wchar_t path[4096] = {};
    DWORD size = sizeof path;
    DWORD type = 0;
    // Whether there is anything to restore hangs on Path alone; a missing Version does not change
    // had_.
    had_ = RegQueryValueExW(key.get(), L"Path", nullptr, &type, reinterpret_cast<BYTE *>(path),
                            &size) == ERROR_SUCCESS;
    path_ = path;
    // The size is both input and output: the first query overwrote it with the length of the path,
    // so it is set again.
    size = sizeof version_;
    RegQueryValueExW(key.get(), L"Version", nullptr, &type, reinterpret_cast<BYTE *>(&version_),
                     &size);
}

ScopedDesigner::~ScopedDesigner() {
    if (!had_)
        return;
    HKEY created = nullptr;
    // Creates the key rather than opening it, because Remove may have deleted it in the meantime.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, LMReportAuthoring::kDesignerKey, 0, nullptr, 0,
                        KEY_WRITE, nullptr, &created, nullptr) != ERROR_SUCCESS)
        return;
    const Key key(created);
    // The size is in bytes and counts the terminating null: a path of 10 characters is written as
    // 11 * sizeof(wchar_t) bytes.
    RegSetValueExW(key.get(), L"Path", 0, REG_SZ, reinterpret_cast<const BYTE *>(path_.c_str()),
                   static_cast<DWORD>((path_.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key.get(), L"Version", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&version_),
                   sizeof version_);
}

// Creates the key if it is missing and writes only Path; a Version already there stays.
void ScopedDesigner::SetPath(const std::wstring &program) {
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, LMReportAuthoring::kDesignerKey, 0, nullptr, 0,
                              KEY_WRITE, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    const Key key(created);
    ASSERT_EQ(RegSetValueExW(key.get(), L"Path", 0, REG_SZ,
                             reinterpret_cast<const BYTE *>(program.c_str()),
                             static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Deletes the key together with its values. The result is not checked, so a key that is already
// absent is no failure.
void ScopedDesigner::Remove() {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, LMReportAuthoring::kDesignerKey);
}

} // namespace reportformat_test
