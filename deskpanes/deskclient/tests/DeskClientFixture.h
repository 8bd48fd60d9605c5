// The shared fixture of tests that drive deskpanes through the headless desktop client: the
// sample installation, a recording UI driver that answers for the person, and the client
// started and (on request) logged on; at the end the client is closed as a person closes it
// and its application object ends. It also finds (or makes) a user's personal folder and reads
// the sample database with the sqlite3 shell, as most of those tests do.
#pragma once

#include "CReportDoc.h"
#include "DeskClientApp.h"
#include "ItemTestTree.h"

#include <lumarc/ui_driver.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace deskclient::testing {

// Starts the client as its program does: a new application object, the framework set up for it,
// its main frame and templates made, what that posted delivered; nothing logged on. False when a
// step failed (the application object is made all the same, for EndClient).
bool StartClient(std::unique_ptr<CDeskClientApp> &app);
// Closes the main window when it is still open, ends the application, destroys the application
// object and drops what was left posted.
void EndClient(std::unique_ptr<CDeskClientApp> &app);
// Removes one value of the client's settings (`folder` below the client's key in HKCU), as a
// person's cleaner would; true when it was there and is gone.
bool RemoveSettingValue(const wchar_t *folder, const wchar_t *value);

class DeskClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs on to the sample database as that account ("alice" unless told).
    bool LogOn(const std::wstring &login = L"alice");
    // Closes the main window as a person does (the close box), then delivers what was posted.
    void CloseClient();
    CDeskClientFrame &Frame() { return *m_app->GetMainFrame(); }
    // The texts of the message boxes shown so far, in order.
    std::vector<std::wstring> Boxes() const;
    // The string ids of the message boxes shown so far (0 for a box shown by its text).
    std::vector<UINT> BoxIds() const;
    // The session user's personal top-level folder, made on first use; its id.
    static long Personal(AdSessionPtr session);
    // The workspace tree of the main frame (filled at logon).
    CWkspTree &Workspace() { return Frame().GetTree(); }
    // The report documents open in the client (its report template's), in opening order.
    std::vector<CReportDoc *> ReportDocuments();
    // The entry at `path` - labels from a top-level folder down, joined by "\"; a label also
    // matches an entry that shows it with the modified mark " *" - opening each closed folder on
    // the way as a person does (scrolled into view, its expand button clicked). Null when a
    // label is not there.
    HTREEITEM OpenEntry(const std::wstring &path);
    // The labels of the entry's children as the tree shows them, in order.
    std::vector<std::wstring> ChildLabels(HTREEITEM entry);
    // What the sqlite3 shell prints for `sql` on the sample database.
    static std::string Stored(const std::string &sql);
    // A string of the libraries' tables with its inserts, as a message box shows it.
    static std::wstring Text(UINT id, const wchar_t *first = nullptr,
                             const wchar_t *second = nullptr);

    // Stored items made for a test in the folder `parent` with the logged-on session, owned by
    // the folder's owner: a folder; a grid query (type 1, showing the headline, so it runs) or a
    // chart (type 2) on defects; an item of any other type, empty. Their ids. And the public
    // top-level folder's id and the labels of the two top-level folders.
    long Folder(long parent, const wchar_t *name);
    long Query(long parent, const wchar_t *name, int type = AD_BUCKET_TYPE_QUERY);
    long Item(long parent, const wchar_t *name, int type);
    // Stores `definition` as an item of `type` (grid query or chart) in the logged-on user's
    // personal folder, then fills the workspace tree again as the host does; its stored id.
    long StorePersonal(const wchar_t *name, int type, AdQueryDefPtr definition);
    long PublicId();
    static std::wstring PersonalLabel();
    static std::wstring PublicLabel();

    // The main window's menu bar as a person uses it: opens the popup on the bar that holds the
    // command (the framework's update runs over it) and tells whether the item is offered (there
    // and not greyed; a missing item is a failure).
    bool MenuBarOffers(UINT command);
    // Opens that popup and picks the item, as a person does; FALSE (nothing picked) when it is
    // not offered.
    bool PickFromMenuBar(UINT command);

    // The entry's context menu as a person uses it: the entry scrolled into view and
    // right-clicked, the item read as `text` picked from the popup. False (nothing picked) when
    // the popup has no such item or it is greyed.
    bool PickFromEntryMenu(HTREEITEM entry, const std::wstring &text);

    // "Edit Record" from the record form's menu on the bar: where the record offers several
    // modify actions the person picks `action` in the popup that asks which.
    bool EditRecordFromMenuBar(const std::wstring &action = L"modify");

    // The text of a dialog's control, as the person reads it.
    static std::wstring ControlText(HWND dialog, int id);

    // The picture the workspace tree shows for the entry (-1 when it has none).
    int EntryImage(HTREEITEM entry);

    lumarc::mfc::RecordingUiDriver m_driver;
    lumarc::mfc::ScopedUiDriver m_installed{&m_driver};
    std::unique_ptr<CDeskClientApp> m_app;
};

// The fixture of tests of the workspace items themselves: the client logs on without filling its
// workspace pane, and the items' tree is an CItemTestTree in the main frame that shows whatever
// folders a test asks for. Its items are freed before logoff and when the frame goes.
class ItemTreeTest : public DeskClientTest {
protected:
    void SetUp() override;
    CItemTestTree &Tree() { return m_itemTree; }

private:
    CItemTestTree m_itemTree;
};

} // namespace deskclient::testing
