// The fixture of the permission-tree tests: a small public folder tree with permissions, set up
// by the administrator, and the folder permissions dialog opened over it in the headless desktop
// client for the logged-on person, who acts on it through the UI driver.
//
//   Public Queries/Projects     Engineering read only, QA read-write
//                  ├ alpha
//                  ├ Beta       Engineering no access, Support limited read, QA change permission
//                  │ └ Deep
//                  └ Zeta       QA no access
//
// alice is in Engineering and a public-folder administrator, bob in Engineering and QA, admin in
// no group (a security administrator).
#pragma once

#include "DeskClientFixture.h"

#include "AclWkspace.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace acltree::testing {

// The commands of the grid's context menu that give a group's row a permission.
constexpr UINT kSetReadLimited = 33418;
constexpr UINT kSetReadOnly = 33419;
constexpr UINT kSetReadWrite = 33420;

class AclTreeTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;

    // Logs the client on as `login` and opens the permissions dialog on `folder` (Projects when
    // null); `act` runs while the dialog is shown, then the dialog is closed with Cancel (a
    // "Discard Changes?" question is answered Yes). Fails the test when the dialog was not shown.
    void WithDialog(const std::wstring &login, const std::function<void(AclWkspace &)> &act,
                    AdBucketPtr folder = AdBucketPtr());

    // A new folder in `parent`, made by the administrator.
    AdBucketPtr MakeFolder(AdBucketPtr parent, const wchar_t *name);
    // A new folder in `parent` under a name an earlier version stored and the store now refuses
    // (a control character in it), written by the sqlite3 shell; `sqlName` is the name as an SQL
    // expression.
    AdBucketPtr MakeFolderStoredEarlier(AdBucketPtr parent, const std::string &sqlName);
    // Adds permissions (group name, kind) to a folder and commits them, as the administrator.
    void Grant(AdBucketPtr folder, std::initializer_list<std::pair<const wchar_t *, int>> grants);

    // The tree as lines, two blanks of indentation per level: every item, shown or not.
    static std::string TreeText(const CTreeCtrl &tree);
    // The tree over Projects as loaded: every group's lines, plain names; `engineering` is the
    // permission of Engineering on Projects.
    static std::string FullTree(const char *engineering);
    // The item whose path of labels from the root is `labels`; null when there is none.
    static HTREEITEM FindItem(const CTreeCtrl &tree, std::initializer_list<const wchar_t *> labels);
    // Clicks an item as a person does (it is made visible first).
    static void Click(CTreeCtrl &tree, HTREEITEM item);

    // The grid row of a group (0 when it shows none).
    static ROWCOL GroupRow(AclWkspace &dialog, const wchar_t *group);
    // Gives a group's row a new permission through the grid's context menu (a pending change).
    void SetPermissionInGrid(AclWkspace &dialog, const wchar_t *group, UINT command);
    // The index of an entry of a drop-down list by its text (-1 when there is none).
    static int EntryIndex(CWnd &dialog, int listId, const wchar_t *text);

    long GroupId(const wchar_t *name) const;
    // The kinds of a group's permissions stored for a folder, one a line, as the sqlite3 shell
    // reads them.
    std::string StoredKinds(AdBucketPtr folder, const wchar_t *group) const;

    AdSessionPtr admin_;
    AdBucketPtr publicTop_, projects_, alpha_, beta_, deep_, zeta_;
};

} // namespace acltree::testing
