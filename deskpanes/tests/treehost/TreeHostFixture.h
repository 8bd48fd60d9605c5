// The fixture of the workspace tree's host tests: the desktop client logged on, a small workspace
// built for alice - grid queries, a chart, a report and a report format in her personal folder,
// folders nested and empty, a public folder with an item mastered at the second site - and the
// tree filled again as the host fills it at logon.
//
// Personal folder:  Mine (grid query, start-up), Trend (chart), Summary (report), Layout (report
//                   format), Reports\Open defects, Empty\, Deep\Inner\Buried
// Public folder:    Shared\All defects, Shared\Eastern (mastered at EAST)
#pragma once

#include "DeskClientFixture.h"

#include <CWkspTree.h>

#include <string>

namespace treehost_test {

class TreeHostTest : public deskclient::testing::DeskClientTest {
protected:
    // Logs on as `login`, builds the workspace (as alice, once per test) and fills the tree again.
    void Start(const std::wstring &login = L"alice");

    AdSessionPtr Session() { return m_app->GetSession(); }
    CWkspTree &Tree() { return Workspace(); }
    HWND TreeWindow() { return Workspace().GetSafeHwnd(); }
    std::wstring InPersonal(const std::wstring &rest) { return PersonalLabel() + L"\\" + rest; }
    std::wstring InPublic(const std::wstring &rest) { return PublicLabel() + L"\\" + rest; }
    // Opens the entry's folders as a person does and clicks it; null when it is not there.
    HTREEITEM Select(const std::wstring &path);
    // Sends a command to the tree as the host does (OnCommandPublic) and delivers what it posted.
    int Command(UINT id);
    // Right-clicks the entry and picks command `id` from its context menu when it is offered
    // (enabled); answers whether it was. Delivers what the pick posted.
    bool PickFromMenu(HTREEITEM entry, UINT id);
    // How many entries of the whole tree hold an item of that stored id.
    int EntriesWithId(long id);

    // Stored ids of the built workspace.
    long m_mine = 0;
    long m_reports = 0;
    long m_openDefects = 0;
    long m_buried = 0;
    long m_shared = 0;
    long m_allDefects = 0;
    long m_eastern = 0;
};

} // namespace treehost_test
