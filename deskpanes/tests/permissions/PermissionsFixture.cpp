// The permissions dialog tests' fixture (see PermissionsFixture.h).
#include "PermissionsFixture.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>

namespace permissions_test {

namespace sample = lumarc::store::sample;

// The base set-up runs first, and a failed admin logon stops here, because the folders and
// permissions below are all made through admin_.
void PermissionsTest::SetUp() {
    DeskClientTest::SetUp();
    admin_ = lumarc::metadata::testing::LogOn(sample::kAdmin);
    ASSERT_TRUE(admin_);
    projects_ = MakeFolder(GetPublicTopFolder(admin_)->GetDbId(), L"Projects");
    alpha_ = MakeFolder(projects_, L"Alpha");
    // QA gets two entries because its access (3) and its right to change permissions (5) are
    // separate permissions, so a test can remove one and keep the other.
    Grant(projects_, {{L"Engineering", 2}, {L"QA", 3}, {L"QA", 5}});
    Grant(alpha_, {{L"Engineering", 1}});
}

void PermissionsTest::TearDown() {
    // Faults a test injected are cleared first, so the base tear-down does not run under them.
    lumarc::store::ClearInjectedFaults();
    DeskClientTest::TearDown();
}

long PermissionsTest::MakeFolder(long parent, const wchar_t *name) {
    AdBucketPtr folder = GetBucket(admin_, parent);
    return BuildBucket(admin_, folder->GetUserId(), name, AD_BUCKET_TYPE_FOLDER, 0, folder, nullptr,
                       nullptr, 0)
        ->GetDbId();
}

void PermissionsTest::Grant(long id,
                            std::initializer_list<std::pair<const wchar_t *, int>> grants) {
    AdFolderPtr folder = GetWorkspaceMgr(admin_)->LookupFolder(id);
    // Added permissions reach the database with the commit, which is where StoredPermissions reads
    // them.
    folder->AddPermissions(lumarc::userdata::testing::PermissionSet(admin_, folder, grants));
    folder->CommitPermissions();
}

std::string PermissionsTest::StoredPermissions(long folder) {
    // Group names are records of the database's groups type; the ids are the shell's to join.
    return Stored("SELECT g.name, p.kind FROM folder_permissions p JOIN groups g ON g.dbid = "
                  "p.group_dbid WHERE p.folder_dbid = " +
                  std::to_string(folder) + " ORDER BY g.name, p.kind;");
}

// Returns -2 without showing the dialog when security is off, a value apart from DoModal's own -1
// for failure.
int PermissionsTest::Open(long folder, const Person &person) {
    AdSessionPtr session = Session();
    AclWkspace dialog(session, GetBucket(session, folder));
    if (!dialog.IsSecurityEnabled())
        return -2;
    // Goes to the front of the queue so that answers queued earlier by AnswerQuestion stay behind
    // it. Capturing by reference works because DoModal returns before these locals go.
    m_driver.dialogActions.push_front([&dialog, &person](const lumarc::mfc::DialogRequest &asked) {
        EXPECT_EQ(asked.templateId, static_cast<UINT>(IDD_ACL_WKSPACE));
        person(dialog, asked.dialog);
    });
    return static_cast<int>(dialog.DoModal());
}

void PermissionsTest::AnswerQuestion(UINT templateId, int button) {
    // Captures by value, since the action runs after this function has returned.
    m_driver.dialogActions.push_back([templateId, button](const lumarc::mfc::DialogRequest &asked) {
        EXPECT_EQ(asked.templateId, templateId);
        EXPECT_TRUE(lumarc::mfc::ClickButton(asked.dialog, button));
    });
}

ROWCOL PermissionsTest::RowOf(CGXGridWndder &grid, const CString &group) {
    // Grid rows count from 1, which leaves 0 free to mean "none"; column 2 holds the group name.
    for (ROWCOL row = 1; row <= grid.GetGroupCount(); ++row) {
        if (grid.GetValueRowCol(row, 2) == group)
            return row;
    }
    return 0;
}

bool PermissionsTest::Choose(CGXGridWndder &grid, ROWCOL row, ROWCOL col, const CString &value) {
    // A cell that already shows the value is left alone. Values sharing a first letter, such as
    // Read-Limited and Read-Write, can take several rounds, and five is the limit.
    for (int tries = 0; tries < 5 && grid.GetValueRowCol(row, col) != value; ++tries) {
        if (!lumarc::grid::DoubleClickGridCell(grid.GetSafeHwnd(), row, col))
            return false;
        lumarc::grid::TypeGridText(grid.GetSafeHwnd(), std::wstring(1, value[0]));
    }
    // Compares once more because the loop ends after the fifth round without looking at its
    // result.
    return grid.GetValueRowCol(row, col) == value;
}

CString PermissionsTest::TextOf(HWND dialog, int id) {
    CString text;
    CWnd::FromHandle(::GetDlgItem(dialog, id))->GetWindowText(text);
    return text;
}

bool PermissionsTest::Enabled(HWND dialog, int id) {
    // A control that does not exist also counts as disabled, so a wrong id would satisfy a test
    // expecting false.
    return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

} // namespace permissions_test
