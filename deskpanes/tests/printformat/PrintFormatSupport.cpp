// The record print format tests' shared helpers (see PrintFormatSupport.h).
#include "PrintFormatSupport.h"

#include "CSelectWkspDlg.h"
#include "DeskClientFixture.h"

#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <AdBucketMgr.h>
#include <AdMetadataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lmcrdoc.h>
#include <lumarc/mfc/user_actions.h>

#include <gtest/gtest.h>

#include <memory>

namespace printformat_test {

using deskclient::testing::DeskClientTest;

namespace {
// The fixture's statics, reached from free helpers.
struct Access : DeskClientTest {
    using DeskClientTest::Personal;
    using DeskClientTest::PersonalLabel;
    using DeskClientTest::Stored;
    // GoogleTest leaves TestBody pure virtual, so this empty body makes Access a concrete class.
    // The helpers use only its static members and create no object of it.
    void TestBody() override {}
};

// Walks the direct children of parent, first child and then next siblings, and returns the first
// whose label is exactly equal, or null. It does not go deeper, so callers descend one level per
// call.
HTREEITEM Child(HWND tree, HTREEITEM parent, const std::wstring &label) {
    for (auto child = reinterpret_cast<HTREEITEM>(
             ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
         child != nullptr;
         child = reinterpret_cast<HTREEITEM>(
             ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)))) {
        wchar_t text[512] = {};
        TVITEMW item{};
        item.mask = TVIF_TEXT;
        item.hItem = child;
        item.pszText = text;
        // The size includes the terminating null: a label longer than 511 characters is cut and
        // will not match.
        item.cchTextMax = 512;
        ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        if (label == text)
            return child;
    }
    return nullptr;
}
} // namespace

long StoreFormat(AdSessionPtr session, const wchar_t *name) {
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    // The format stays owned here; the bucket manager is only lent the raw pointer for the call.
    std::unique_ptr<CReportFormat> format(BuildReportFormat(defect, L""));
    format->AddField(L"headline", AD_FIELD_TEXT, 0, L"");
    AdBucketPtr stored = AdBucketMgr(session).BuildRptFmtBucket(
        Access::Personal(session), name, defect, format.get(), session->GetSessionUserId());
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. The test goes on with id 0.
    EXPECT_TRUE(stored) << "the report format could not be stored";
    return stored ? stored->GetDbId() : 0;
}

std::wstring PersonalPath(const wchar_t *name) { return Access::PersonalLabel() + L"\\" + name; }

// The action runs later, when a dialog appears, so person is captured by value. Queue it before
// the click that opens the dialog; actions may also be queued from inside one that is running.
void WhenShown(lumarc::mfc::RecordingUiDriver &driver, std::function<void(HWND)> person) {
    driver.dialogActions.push_back(
        [person](const lumarc::mfc::DialogRequest &request) { person(request.dialog); });
}

void PickFormat(lumarc::mfc::RecordingUiDriver &driver, const std::wstring &name,
                std::function<void()> before) {
    WhenShown(driver, [name, before](HWND picker) {
        HWND tree = ::GetDlgItem(picker, CSelectWkspDlg::IDC_PICKER_TREE);
        // An empty name touches nothing in the tree, so OK meets the picker as it opened.
        if (!name.empty()) {
            auto root =
                reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
            HTREEITEM folder = Child(tree, root, Access::PersonalLabel());
            ASSERT_NE(folder, nullptr) << "no personal folder in the picker";
            ASSERT_TRUE(lumarc::mfc::ClickTreeButton(tree, folder));
            HTREEITEM entry = Child(tree, folder, name);
            ASSERT_NE(entry, nullptr) << "the picker does not offer the format";
            ::SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(entry));
            ASSERT_TRUE(lumarc::mfc::ClickTreeItem(tree, entry));
        }
        // Runs with the entry already selected, which lets a test delete the chosen format just
        // before OK. An empty std::function would throw if called.
        if (before)
            before();
        ASSERT_TRUE(lumarc::mfc::ClickButton(picker, IDOK));
    });
}

void CancelPicker(lumarc::mfc::RecordingUiDriver &driver) {
    WhenShown(driver, [](HWND picker) { ASSERT_TRUE(lumarc::mfc::ClickButton(picker, IDCANCEL)); });
}

// An item of owner 5 might read "5|Defect,5|path;12|3", each line ending in a newline; no items
// give an empty string. Sorting is by the whole line as text, so owner 10 comes before owner 2.
std::string Associations() {
    return Access::Stored("SELECT owner_dbid || '|' || name || '|' || text || '|' || entitydef_id "
                          "FROM buckets WHERE type = 16 AND subtype = 4 ORDER BY 1;");
}

bool ChooseRecordType(HWND window, const Window &controls, const wchar_t *name) {
    HWND list = ::GetDlgItem(window, controls.recordType);
    const auto index = static_cast<int>(::SendMessageW(
        list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)));
    // The search covers the whole list and gives CB_ERR, which is -1, when the name is missing;
    // the test for that keeps a negative index from ChooseItem.
    return index >= 0 && lumarc::mfc::ChooseItem(list, index);
}

} // namespace printformat_test
