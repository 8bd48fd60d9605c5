// The fixture of the folder permissions dialog tests: the desktop client logged on as the account
// a test names, the public folders "Projects" and "Projects/Alpha" with permissions an
// administrator set, the dialog opened on a folder as the workspace tree's permissions command
// opens it, and what a person does to its grid, buttons and closing questions.
//
// Permissions set up (admin is superuser and security administrator):
//   Projects: Engineering read only, QA read-write, QA may change permissions
//   Alpha:    Engineering no access
// alice is in Engineering (and a public-folder administrator); bob in Engineering and QA.
#pragma once

#include "AclWkspace.h"
#include "DeskClientFixture.h"

#include <lumarc/CStringText.h>

#include <functional>
#include <string>

namespace permissions_test {

// A text as UTF-8, for comparing with what the sqlite3 shell prints.
using lumarc::testing::Utf8;

class PermissionsTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;
    void TearDown() override;

    AdSessionPtr Session() { return m_app->GetSession(); }
    // A new folder in `parent`, owned by the parent's owner, made by admin; its id.
    long MakeFolder(long parent, const wchar_t *name);
    // Permissions (group, kind) added to the folder and committed by admin.
    void Grant(long folder, std::initializer_list<std::pair<const wchar_t *, int>> grants);
    // The folder's stored permissions as the sqlite3 shell prints them, "group|kind" lines
    // ordered by group name and kind.
    static std::string StoredPermissions(long folder);

    // Opens the dialog on the folder for the logged-on client's session as the tree's command
    // does (only where the database keeps folder permissions) and lets `person` act on it; the
    // dialog's result.
    using Person = std::function<void(AclWkspace &, HWND)>;
    int Open(long folder, const Person &person);
    // Queues the answer a person gives to the next closing question (template 122 or 123):
    // the button clicked (IDOK "Yes", IDCANCEL "No").
    void AnswerQuestion(UINT templateId, int button);

    // The grid row of the group (0 when none).
    static ROWCOL RowOf(CGXGridWndder &grid, const CString &group);
    // Picks `value` from the cell's drop-down list as a person does: a double click opens the
    // cell, the value's first letter moves through the list; repeated until the cell shows the
    // value or the letter went round the list. Whether the cell shows it.
    static bool Choose(CGXGridWndder &grid, ROWCOL row, ROWCOL col, const CString &value);
    // The dialog control's text, and whether it is enabled.
    static CString TextOf(HWND dialog, int id);
    static bool Enabled(HWND dialog, int id);

    AdSessionPtr admin_;
    long projects_ = 0;
    long alpha_ = 0;
};

} // namespace permissions_test
