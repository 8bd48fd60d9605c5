// The desktop client fixture (see DeskClientFixture.h).
#include "DeskClientFixture.h"

#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include "CUtils.h"
#include "DeskpanesIds.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CPRegistry.h>
#include <winreg.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <algorithm>

namespace deskclient::testing {

namespace sample = lumarc::store::sample;

// On failure app stays set, so EndClient can still take down a client that got only part of the
// way. TearDown relies on this, because it runs even when the assertion in SetUp fails.
bool StartClient(std::unique_ptr<CDeskClientApp> &app) {
    app = std::make_unique<CDeskClientApp>();
    // AfxWinInit takes a writable string and MFC keeps the pointer in the application object, so
    // the buffer is static rather than on the stack.
    static wchar_t commandLine[1] = {L'\0'};
    if (!AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL) ||
        !app->InitInstance())
        return false;
    lumarc::mfc::PumpMessages();
    return true;
}

// Takes the client down in dependency order: the window goes while the application object still
// exists, then ExitInstance runs, then the object is freed. A null app is accepted, and app is
// null afterwards.
void EndClient(std::unique_ptr<CDeskClientApp> &app) {
    if (app == nullptr)
        return;
    if (app->GetMainFrame() != nullptr)
        app->GetMainFrame()->DestroyWindow();
    app->ExitInstance();
    app.reset();
    MSG msg;
    // Messages are removed without being dispatched, since their windows are gone. This also
    // swallows a WM_QUIT posted during shutdown, which would otherwise reach the message loop of
    // the next client started on this thread.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    CWnd::DeleteTempMap();
}

// Returns true only if the value existed and was deleted. A folder or key that cannot be opened
// and a value that is absent all give false.
bool RemoveSettingValue(const wchar_t *folder, const wchar_t *value) {
    CPRegistry settings;
    HKEY key = nullptr;
    if (!settings.PushDirectory(folder) ||
        RegOpenKeyExW(HKEY_CURRENT_USER, settings.GetCurrentKeyName(), 0, KEY_ALL_ACCESS, &key) !=
            ERROR_SUCCESS)
        return false;
    const bool removed = RegDeleteValueW(key, value) == ERROR_SUCCESS;
    RegCloseKey(key);
    return removed;
}

void DeskClientTest::SetUp() {
    lumarc::store::testing::SampleStore();
    ASSERT_TRUE(StartClient(m_app));
}

void ItemTreeTest::SetUp() {
    DeskClientTest::SetUp();
    // ASSERT_TRUE in the base SetUp returns from that function only, so the failure has to be
    // checked here before the client is used.
    if (HasFatalFailure())
        return;
    m_app->m_showWorkspace = FALSE;
    ASSERT_TRUE(m_itemTree.CreateIn(&Frame()));
    // The callback captures the fixture itself. TearDown ends the client while the fixture is
    // still alive.
    Frame().m_emptyItems = [this] { m_itemTree.EmptyTree(); };
}

void DeskClientTest::TearDown() { EndClient(m_app); }

// The caller gives only the login; the password comes from the matching sample account. An unknown
// login also records a test failure, which sets it apart from a logon that the client refused.
bool DeskClientTest::LogOn(const std::wstring &login) {
    for (const sample::Account *account :
         {&sample::kAdmin, &sample::kAlice, &sample::kBob, &sample::kCarol, &sample::kDave}) {
        if (account->login == login)
            return m_app->LogOn(account->login.c_str(), account->password.c_str(),
                                sample::kDatabase, L"") != FALSE;
    }
    ADD_FAILURE() << "no sample account of that login";
    return false;
}

std::vector<std::wstring> DeskClientTest::Boxes() const {
    std::vector<std::wstring> texts;
    for (const auto &box : m_driver.messageBoxes)
        texts.push_back(box.text);
    return texts;
}

// Keeps the same order as Boxes, so an index means the same message box in both lists.
std::vector<UINT> DeskClientTest::BoxIds() const {
    std::vector<UINT> ids;
    for (const auto &box : m_driver.messageBoxes)
        ids.push_back(box.stringId);
    return ids;
}

// Looks the folder up first and builds it only when the id is 0, so repeated calls do not add a
// second one. The new folder has no parent and belongs to the session's user.
long DeskClientTest::Personal(AdSessionPtr session) {
    long id = CItemTestTree::PersonalFolderId(session);
    if (id != 0)
        return id;
    AdBucketPtr made =
        BuildBucket(session, session->GetSessionUserId(), GetPersonalFolderNameFromResource(),
                    AD_BUCKET_TYPE_FOLDER, 0, AdBucketPtr(), nullptr, nullptr, 0);
    EXPECT_TRUE(made) << "the personal folder could not be made";
    return made ? made->GetDbId() : 0;
}

// Walks down from the root one label at a time, so the path does not name the root itself. For
// "A\B" it finds A, expands it, finds B and returns B without expanding it. A label that is not
// found gives null.
HTREEITEM DeskClientTest::OpenEntry(const std::wstring &path) {
    CWkspTree &tree = Workspace();
    HTREEITEM entry = tree.GetRootEntry();
    size_t start = 0;
    while (entry != nullptr && start <= path.size()) {
        // For the last label find returns npos, which min clamps to the path's length; that
        // equality is what ends the walk below.
        const size_t end = std::min(path.find(L'\\', start), path.size());
        const std::wstring label = path.substr(start, end - start);
        HTREEITEM found = nullptr;
        for (HTREEITEM child = tree.GetChildItem(entry); child != nullptr && found == nullptr;
             child = tree.GetNextSiblingItem(child)) {
            const std::wstring shown(tree.GetItemText(child));
            // An entry shown with a trailing " *" matches its plain label too, so callers need not
            // know whether the mark is present.
            if (shown == label || shown == label + L" *")
                found = child;
        }
        entry = found;
        start = end + 1;
        if (entry == nullptr || end == path.size())
            break;
        if ((tree.GetItemState(entry, TVIS_EXPANDED) & TVIS_EXPANDED) == 0) {
            // The button can only be clicked when the entry is scrolled into view. Messages are
            // pumped afterwards, before the next round reads the children.
            tree.EnsureVisible(entry);
            EXPECT_TRUE(lumarc::mfc::ClickTreeButton(tree.GetSafeHwnd(), entry))
                << "the expand button of " << lumarc::text::ToUtf8(label) << " is not there";
            lumarc::mfc::PumpMessages();
        }
    }
    return entry;
}

// Lists direct children only, in display order and with any " *" mark kept. A null entry, such as
// a failed OpenEntry, gives an empty list.
std::vector<std::wstring> DeskClientTest::ChildLabels(HTREEITEM entry) {
    std::vector<std::wstring> labels;
    CWkspTree &tree = Workspace();
    for (HTREEITEM child = entry != nullptr ? tree.GetChildItem(entry) : nullptr; child != nullptr;
         child = tree.GetNextSiblingItem(child))
        labels.emplace_back(tree.GetItemText(child));
    return labels;
}

// Queries the database file directly instead of asking the client, so a test can check what was
// really written.
std::string DeskClientTest::Stored(const std::string &sql) {
    return lumarc::store::testing::Sqlite3(lumarc::store::testing::DatabaseFile(sample::kDatabase),
                                           sql);
}

// Builds the expected text from the same string resource. The number of non-null arguments selects
// the loader; second is ignored when first is null.
std::wstring DeskClientTest::Text(UINT id, const wchar_t *first, const wchar_t *second) {
    CString text;
    if (first == nullptr)
        text.LoadString(id);
    else if (second == nullptr)
        AfxFormatString1(text, id, first);
    else
        AfxFormatString2(text, id, first, second);
    return static_cast<const wchar_t *>(text);
}

void DeskClientTest::CloseClient() {
    if (CDeskClientFrame *frame = m_app->GetMainFrame())
        frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    lumarc::mfc::PumpMessages();
}

long DeskClientTest::Folder(long parent, const wchar_t *name) {
    return Item(parent, name, AD_BUCKET_TYPE_FOLDER);
}

long DeskClientTest::Query(long parent, const wchar_t *name, int type) {
    AdSessionPtr session = m_app->GetSession();
    AdBucketPtr folder = GetBucket(session, parent);
    AdEntityDef *entityDef = GetEntityDefOrFamily(session, L"Defect");
    AdQueryDefPtr definition =
        BuildQueryDef(session, entityDef, type == AD_BUCKET_TYPE_CHART ? 1 : 0);
    // A grid query with a column runs.
    if (type == AD_BUCKET_TYPE_QUERY)
        CUtils(session).AddFieldToQuery(definition, L"headline");
    return BuildBucket(session, folder->GetUserId(), name, type, 0, folder, entityDef, definition)
        ->GetDbId();
}

// The bucket is built through the session, not through the tree, so the tree is emptied and filled
// again to show it. Tree entries obtained before this call are no longer valid.
long DeskClientTest::StorePersonal(const wchar_t *name, int type, AdQueryDefPtr definition) {
    AdSessionPtr session = m_app->GetSession();
    AdBucketPtr folder = GetBucket(session, Personal(session));
    const long id = BuildBucket(session, folder->GetUserId(), name, type, 0, folder,
                                definition->GetPrimaryEntity(), definition)
                        ->GetDbId();
    Workspace().EmptyTree();
    Workspace().InitTree(session);
    lumarc::mfc::PumpMessages();
    return id;
}

// The new item takes its owner from the parent folder, so parent must be the id of an existing
// bucket.
long DeskClientTest::Item(long parent, const wchar_t *name, int type) {
    AdBucketPtr folder = GetBucket(m_app->GetSession(), parent);
    return BuildBucket(m_app->GetSession(), folder->GetUserId(), name, type, 0, folder, nullptr,
                       nullptr, 0)
        ->GetDbId();
}

std::vector<CReportDoc *> DeskClientTest::ReportDocuments() {
    std::vector<CReportDoc *> documents;
    CDocTemplate *reports = m_app->m_pReportTemplate;
    for (POSITION position = reports->GetFirstDocPosition(); position != nullptr;)
        if (auto *document = dynamic_cast<CReportDoc *>(reports->GetNextDoc(position)))
            documents.push_back(document);
    return documents;
}

long DeskClientTest::PublicId() { return GetPublicTopFolder(m_app->GetSession())->GetDbId(); }

std::wstring DeskClientTest::PersonalLabel() {
    return std::wstring(GetPersonalFolderNameFromResource());
}

std::wstring DeskClientTest::PublicLabel() {
    return std::wstring(GetPublicFolderNameFromResource());
}

// Uses the first popup on the bar that holds the command. A command found in no popup is a test
// failure, while a grayed one just gives false.
bool DeskClientTest::MenuBarOffers(UINT command) {
    HMENU bar = ::GetMenu(Frame().GetSafeHwnd());
    for (int position = 0; bar != nullptr && position < ::GetMenuItemCount(bar); ++position) {
        HMENU popup = ::GetSubMenu(bar, position);
        if (popup == nullptr || ::GetMenuState(popup, command, MF_BYCOMMAND) == UINT(-1))
            continue;
        // Sent as Windows does when a menu opens, so that the frame can update its items. The
        // state is read again afterwards because the handler may have changed it.
        Frame().SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), position);
        const UINT state = ::GetMenuState(popup, command, MF_BYCOMMAND);
        return state != UINT(-1) && (state & MF_GRAYED) == 0;
    }
    ADD_FAILURE() << "no popup on the main window's bar holds the command " << command;
    return false;
}

bool DeskClientTest::PickFromMenuBar(UINT command) {
    if (!MenuBarOffers(command))
        return false;
    Frame().SendMessage(WM_COMMAND, command, 0);
    lumarc::mfc::PumpMessages();
    return true;
}

bool DeskClientTest::PickFromEntryMenu(HTREEITEM entry, const std::wstring &text) {
    bool offered = false;
    const size_t queued = m_driver.popupMenuChoices.size();
    // The answer is queued before the click because the popup asks for it while the click is being
    // handled. It refers to locals of this function, so it is valid only during this call.
    // Returning 0 picks nothing.
    m_driver.popupMenuChoices.push_back([&](const lumarc::mfc::PopupMenuRequest &request) {
        const UINT id = lumarc::mfc::MenuCommandByText(request.menu, text);
        const UINT state = id != 0 ? ::GetMenuState(request.menu, id, MF_BYCOMMAND) : UINT(-1);
        offered = state != UINT(-1) && (state & MF_GRAYED) == 0;
        return offered ? id : 0u;
    });
    CWkspTree &tree = Workspace();
    tree.EnsureVisible(entry);
    EXPECT_TRUE(lumarc::mfc::RightClickTreeItem(tree.GetSafeHwnd(), entry));
    lumarc::mfc::PumpMessages();
    // A popup that did not open leaves no answer behind for a later one.
    if (m_driver.popupMenuChoices.size() > queued)
        m_driver.popupMenuChoices.pop_back();
    return offered;
}

// The result tells whether the menu command was sent, not whether the named action was then found
// in the popup.
bool DeskClientTest::EditRecordFromMenuBar(const std::wstring &action) {
    const size_t queued = m_driver.popupMenuChoices.size();
    m_driver.popupMenuChoices.push_back([action](const lumarc::mfc::PopupMenuRequest &request) {
        return lumarc::mfc::MenuCommandByText(request.menu, action);
    });
    const bool picked = PickFromMenuBar(ID_EDIT_MODIFY_ENTITY);
    // A record with one modify action asks nothing: the answer is not left for a later popup.
    if (m_driver.popupMenuChoices.size() > queued)
        m_driver.popupMenuChoices.pop_back();
    return picked;
}

std::wstring DeskClientTest::ControlText(HWND dialog, int id) {
    wchar_t text[512] = {};
    // The limit of 511 includes the terminator, so longer texts are cut to 510 characters. A
    // missing control leaves the zeroed buffer, giving an empty string.
    GetWindowTextW(GetDlgItem(dialog, id), text, 511);
    return text;
}

int DeskClientTest::EntryImage(HTREEITEM entry) {
    // Stays -1 if the tree cannot supply the image.
    int image = -1;
    int selected = -1;
    Workspace().GetItemImage(entry, image, selected);
    return image;
}

} // namespace deskclient::testing
