// The chart parameter pages' fixture (see ChartParamsFixture.h).
#include "ChartParamsFixture.h"

#include "CChartProperites.h"
#include "CPTreeQuery.h"

#include <AdArchive.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdRegistryCache.h>
#include <AdWorkspaceFunctions.h>
#include <CWkspTree.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

#include <cstdlib>
#include <memory>

namespace chartparams_test {

namespace {

// Runs on each way out of the scope, including the early return of a failed ASSERT, so a key
// opened here is not leaked.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

} // namespace

void ChartParamsTest::SetUp() {
    // The setting is kept in the person's registry hive and outlasts the process, so a level left
    // by an earlier, aborted run is removed before the client starts.
    SetChartFieldLevel(std::nullopt);
    DeskClientTest::SetUp();
    // A failed ASSERT in the base class returns only from the base class's function, so the
    // failure has to be asked for here; the same goes for PrepareStore below.
    if (HasFatalFailure())
        return;
    PrepareStore();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(LogOn(L"alice"));
}

void ChartParamsTest::TearDown() {
    DeskClientTest::TearDown();
    // The test framework calls TearDown even after a failed SetUp or test body, so a level written
    // halfway through does not reach the next test.
    SetChartFieldLevel(std::nullopt);
}

void ChartParamsTest::SetChartFieldLevel(std::optional<DWORD> level) {
    HKEY created = nullptr;
    // Opens the key when it exists and creates it otherwise, so a profile without the key works
    // too.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, AdRegistry::Key_Core, 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &created, nullptr));
    const Key key(created);
    if (level) {
        const DWORD value = *level;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key.get(), L"MaxChartFieldPathLevel", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE *>(&value), sizeof value));
    } else {
        // The result is left unchecked: when the value is already absent the call reports an
        // error, but the wanted state is reached.
        RegDeleteValueW(key.get(), L"MaxChartFieldPathLevel");
    }
    // Comes after the write, so the next read takes the new state from the registry.
    AdRegistryCache::Clear();
}

long ChartParamsTest::StoreGridQuery(const wchar_t *name, const std::vector<std::wstring> &columns,
                                     const std::function<void(AdQueryDefPtr)> &shape) {
    AdSessionPtr alice = Session();
    AdEntityDef *defect = GetEntityDef(alice, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(alice, defect, 0);
    for (const std::wstring &column : columns)
        query->BuildField(column.c_str());
    // An empty std::function throws when called. The columns are already built when `shape` runs,
    // so it can add to them.
    if (shape)
        shape(query);
    return StorePersonal(name, AD_BUCKET_TYPE_QUERY, query);
}

namespace {

// Hands the sheet the driver is given to the person's action.
std::function<void(const lumarc::mfc::DialogRequest &)>
InSheet(const std::function<void(CChartProperites &)> &act, bool &seen) {
    // `act` is copied, but `seen` refers to the caller's local variable, so the caller must empty
    // the driver's queue before it returns.
    return [act, &seen](const lumarc::mfc::DialogRequest &request) {
        // FromHandlePermanent gives only the C++ object already attached to the window, not a
        // temporary CWnd, so the cast tests the real class; null stays null.
        auto *sheet = dynamic_cast<CChartProperites *>(CWnd::FromHandlePermanent(request.dialog));
        ASSERT_NE(sheet, nullptr) << "the dialog shown is not the chart sheet";
        // Set before `act` runs, so a failed check inside the sheet is not also reported as a
        // sheet that was not shown.
        seen = true;
        act(*sheet);
    };
}

} // namespace

bool ChartParamsTest::PickFromContextMenu(const wchar_t *name, const wchar_t *command) {
    HTREEITEM entry = OpenEntry(PersonalLabel() + L"\\" + name);
    EXPECT_NE(entry, nullptr) << "no entry for the item";
    if (entry == nullptr)
        return false;
    bool offered = false;
    // Queued before the click that opens the menu. The lambda refers to locals of this method,
    // which is why the queue is emptied before returning.
    m_driver.popupMenuChoices.push_back([&](const lumarc::mfc::PopupMenuRequest &request) {
        const UINT id = lumarc::mfc::MenuCommandByText(request.menu, command);
        // GetMenuState answers -1 for an item that does not exist, so both a missing and a greyed
        // command count as not offered, and the menu gets 0 instead of an id.
        const UINT state = id != 0 ? ::GetMenuState(request.menu, id, MF_BYCOMMAND) : UINT(-1);
        offered = state != UINT(-1) && (state & MF_GRAYED) == 0;
        return offered ? id : 0u;
    });
    Workspace().EnsureVisible(entry);
    EXPECT_TRUE(lumarc::mfc::RightClickTreeItem(Workspace().GetSafeHwnd(), entry));
    lumarc::mfc::PumpMessages();
    m_driver.popupMenuChoices.clear();
    return offered;
}

bool ChartParamsTest::ShowAsChart(const wchar_t *name, const SheetAction &act) {
    bool seen = false;
    m_driver.dialogActions.push_back(InSheet(act, seen));
    const bool offered = PickFromContextMenu(name, L"View Query As Chart");
    m_driver.dialogActions.clear();
    // Without the command no sheet opens, so a false result normally comes with a recorded failure
    // here.
    EXPECT_TRUE(seen) << "the chart sheet was not shown";
    return offered;
}

long ChartParamsTest::OpenNewChart(const wchar_t *name, const SheetAction &act,
                                   const wchar_t *recordType,
                                   const std::function<void(AdQueryDefPtr)> &shape) {
    AdSessionPtr alice = Session();
    AdEntityDef *entityDef = GetEntityDef(alice, recordType);
    AdQueryDefPtr chart = BuildQueryDef(alice, entityDef, 1);
    if (shape)
        shape(chart);
    const long id = StorePersonal(name, AD_BUCKET_TYPE_CHART, chart);
    HTREEITEM entry = OpenEntry(PersonalLabel() + L"\\" + name);
    EXPECT_NE(entry, nullptr) << "no entry for the chart";
    // The id is still returned, but `act` never runs; the failure is already recorded.
    if (entry == nullptr)
        return id;
    bool seen = false;
    m_driver.dialogActions.push_back(InSheet(act, seen));
    Workspace().EnsureVisible(entry);
    EXPECT_TRUE(lumarc::mfc::DoubleClickTreeItem(Workspace().GetSafeHwnd(), entry));
    lumarc::mfc::PumpMessages();
    m_driver.dialogActions.clear();
    EXPECT_TRUE(seen) << "the chart sheet was not shown";
    return id;
}

std::vector<BYTE> ChartParamsTest::ArchivedNames(const std::vector<std::wstring> &names) {
    CStringArray fields;
    for (const std::wstring &name : names)
        fields.Add(name.c_str());
    CMemFile memory;
    {
        CMbcsArchive archive(&memory, CArchive::store, 4096, Session()->GetDataCharset());
        // The count goes first, then the strings: one name gives a block starting with the bytes 1
        // and 0.
        fields.Serialize(archive);
        // Flushes the archive's buffer into the memory file; before that, the length read below
        // could fall short.
        archive.Close();
    }
    // Read before Detach, which resets the file's length to zero.
    const auto size = static_cast<size_t>(memory.GetLength());
    // Detach hands the buffer over to the caller, and CMemFile allocates it with malloc, hence
    // free.
    std::unique_ptr<BYTE, decltype(&std::free)> block(memory.Detach(), &std::free);
    return std::vector<BYTE>(block.get(), block.get() + size);
}

void ChartParamsTest::StoreFavoriteBlock(const wchar_t *recordType,
                                         const std::vector<BYTE> &block) {
    AdSessionPtr alice = Session();
    // The person's chart fields: the record-type setting item of subtype 2.
    ASSERT_TRUE(BuildBucket(alice, alice->GetSessionUserId(), recordType,
                            AD_BUCKET_TYPE_ENTITYDEF_SETTING, 2, AdBucketPtr(),
                            GetEntityDef(alice, recordType), block.data(),
                            static_cast<long>(block.size())));
}

void ChartParamsTest::StoreFavoriteChartFields(const wchar_t *recordType,
                                               const std::vector<std::wstring> &names) {
    StoreFavoriteBlock(recordType, ArchivedNames(names));
}

HWND ChartParamsTest::ActivePage(CChartProperites &sheet) {
    CPropertyPage *page = sheet.GetActivePage();
    return page != nullptr ? page->GetSafeHwnd() : nullptr;
}

bool ChartParamsTest::ClickSheetButton(CChartProperites &sheet, int id) {
    // True means only that the button was clicked: a Next that the page refuses still gives true,
    // so callers check the active page themselves.
    const bool clicked = lumarc::mfc::ClickButton(sheet.GetSafeHwnd(), id) != FALSE;
    lumarc::mfc::PumpMessages();
    return clicked;
}

std::vector<std::wstring> ChartParamsTest::Entries(HWND page, int id) {
    HWND list = ::GetDlgItem(page, id);
    std::vector<std::wstring> entries;
    const auto count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) {
        // The length excludes the terminating null, which CB_GETLBTEXT writes as well: "severity"
        // needs 8 + 1 characters, and the resize below cuts the text back to 8.
        std::wstring text(static_cast<size_t>(::SendMessageW(list, CB_GETLBTEXTLEN, index, 0)) + 1,
                          L'\0');
        ::SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
        text.resize(wcslen(text.c_str()));
        entries.push_back(text);
    }
    return entries;
}

std::wstring ChartParamsTest::Selected(HWND page, int id) {
    const auto selected =
        static_cast<int>(::SendMessageW(::GetDlgItem(page, id), CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 when nothing is selected; the caller cannot tell this from a selected
    // entry with empty text.
    if (selected < 0)
        return L"";
    return Entries(page, id)[static_cast<size_t>(selected)];
}

bool ChartParamsTest::Choose(HWND page, int id, const std::wstring &text) {
    const std::vector<std::wstring> entries = Entries(page, id);
    for (size_t index = 0; index < entries.size(); ++index) {
        // The whole text must match, padding blanks included, so "owner" does not pick
        // "owner.login"; among equal entries the first wins.
        if (entries[index] == text) {
            const bool chosen =
                lumarc::mfc::ChooseItem(::GetDlgItem(page, id), static_cast<int>(index)) != FALSE;
            lumarc::mfc::PumpMessages();
            return chosen;
        }
    }
    ADD_FAILURE() << "no entry \"" << std::string(text.begin(), text.end()) << "\" in list " << id;
    return false;
}

bool ChartParamsTest::IsEnabled(HWND page, int id) {
    return ::IsWindowEnabled(::GetDlgItem(page, id)) != FALSE;
}

std::vector<std::wstring> ChartParamsTest::NewBoxes() {
    std::vector<std::wstring> all = Boxes();
    // With 3 boxes seen and 5 now listed, the last 2 are returned and the mark moves to 5. The
    // minimum keeps the start within the list should it ever be shorter than the mark.
    std::vector<std::wstring> fresh(
        all.begin() + static_cast<long>(std::min(m_boxesSeen, all.size())), all.end());
    m_boxesSeen = all.size();
    return fresh;
}

} // namespace chartparams_test
