// The fixture of the picker tests: the desktop client logged on (alice unless a test says
// otherwise), stored folders and items made for a test, a person's view of a picker tree
// (entries found by their labels, opened, closed and clicked as a person does) and the sqlite3
// shell over the sample database.
#pragma once

#include "CDisplayWkspTree.h"
#include "DeskClientFixture.h"

#include <afxwin.h>
#include <lumarc/CStringText.h>

#include <functional>
#include <string>
#include <vector>

namespace picker_test {

// A text as UTF-8, for comparing with what the sqlite3 shell prints.
using lumarc::testing::Utf8;

// A picker tree as a person sees and handles it.
class TreeView {
public:
    explicit TreeView(HWND tree) : m_tree(tree) {}

    HWND Handle() const { return m_tree; }
    // The picker object behind the window.
    CDisplayWkspTree &Picker() const;
    HTREEITEM Root() const;
    // The entry whose labels below the root are `path` (joined by "\"); null when none.
    HTREEITEM Entry(const std::wstring &path) const;
    std::wstring Label(HTREEITEM entry) const;
    std::vector<std::wstring> Labels(HTREEITEM parent) const;
    std::vector<std::wstring> Labels(const std::wstring &path) const { return Labels(Entry(path)); }
    int Image(HTREEITEM entry) const;
    bool Expanded(HTREEITEM entry) const;

    // A person's clicks on the expand button (only when the entry is closed, or open), on the
    // label, and a double click; each scrolls the entry into view first.
    bool Open(HTREEITEM entry) const;
    bool Close(HTREEITEM entry) const;
    bool Click(HTREEITEM entry) const;
    bool DoubleClick(HTREEITEM entry) const;

private:
    HWND m_tree;
};

class PickerTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;
    // Drops the store faults a test armed and did not use.
    void TearDown() override;

    // The account the client logs on as.
    virtual std::wstring Login() const { return L"alice"; }
    AdSessionPtr Session() { return m_app->GetSession(); }

    // New stored items in `parent`, owned by the parent's owner: a folder; a grid query (type
    // 1) or chart (type 2) of the record type with a definition (declared SQL when given); an
    // item of any other type without content. Their ids.
    static long Folder(AdSessionPtr session, long parent, const wchar_t *name);
    static long Query(AdSessionPtr session, long parent, const wchar_t *name,
                      const wchar_t *recordType = L"Defect", int type = AD_BUCKET_TYPE_QUERY,
                      const wchar_t *declaredSql = nullptr);
    static long Item(AdSessionPtr session, long parent, const wchar_t *name, int type);
    long PersonalId() { return Personal(Session()); }
    long PublicId();
    // The labels of the two top-level folders.
    static std::wstring PersonalLabel();
    static std::wstring PublicLabel();

    // A grid query (or chart) definition on defects, told apart by its declared SQL; the
    // declared SQL of the stored item's definition ("(none)" without one).
    AdQueryDefPtr Definition(const wchar_t *sql, int chart = 0);
    CString DeclaredSqlOf(long id);

    // Runs the dialog modally; once it is shown the person does `act` with the dialog and its
    // tree control `treeId` (a dialog that was never shown fails the test).
    INT_PTR Run(CDialog &dialog, int treeId,
                const std::function<void(HWND dialog, const TreeView &tree)> &act);
    // What the store holds of the item: "dbid|type|parent|name|data length".
    static std::string Row(long id);
};

} // namespace picker_test
