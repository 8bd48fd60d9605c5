// The mail page tests' fixture (MailPageFixture.h).
#include "MailPageFixture.h"

#include "DeskClientFrame.h"

#include <KeMailMsg.h>
#include <LMOptionsSheet.h>
#include <lumarc/mfc/property_sheet.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/store/SampleInstallation.h>
#include <lumarc/text.h>
#include <testing/test_support.h>

#include <windows.h>

namespace mailpage_test {

using lumarc::mfc::DialogRequest;

void MailPageTest::SetUp() {
    DeskClientTest::SetUp();
    // A fatal assertion in the base SetUp ends that function alone, so its failure is looked for
    // here before a log on is tried.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(LogOn());
}

// The action is queued before the menu pick because the driver runs it while the sheet is up; the
// answer is read once the pick has returned. A fatal assertion inside `act` ends the action, not
// this method or the calling test.
INT_PTR MailPageTest::OnMailPage(std::function<void(HWND sheet, HWND page)> act) {
    m_driver.dialogActions.push_back([act = std::move(act)](const DialogRequest &request) {
        ASSERT_TRUE(request.propertySheet);
        // FromHandlePermanent finds just a window object already attached to the handle, and the
        // downcast gives null for another class, so a different property sheet fails here.
        auto *sheet = DYNAMIC_DOWNCAST(LMOptionsSheet, CWnd::FromHandlePermanent(request.dialog));
        ASSERT_NE(sheet, nullptr);
        ::SendMessageW(request.dialog, PSM_SETCURSEL,
                       static_cast<WPARAM>(LMOptionsSheet::kEmailNotificationPage), 0);
        HWND page = CurrentPage(request.dialog);
        ASSERT_NE(page, nullptr);
        // The tab reads as the page's caption.
        wchar_t caption[64] = {};
        ::GetWindowTextW(page, caption, 63);
        ASSERT_STREQ(caption, L"E-mail Notification");
        act(request.dialog, page);
    });
    // Cleared so that a sheet that never opens returns 0, which is neither IDOK nor IDCANCEL,
    // rather than the answer of an earlier showing.
    Frame().m_lastToolResult = 0;
    EXPECT_TRUE(PickFromMenuBar(kOptionsCommand));
    EXPECT_TRUE(m_driver.dialogActions.empty()) << "the sheet was not shown";
    return Frame().m_lastToolResult;
}

// A new component on each call reads what is stored now. The one CString is copied out before the
// next getter overwrites it.
MailSettings MailPageTest::Settings() {
    KeMailMsg component;
    MailSettings settings;
    settings.machineDefaults = component.IsHKLMDefaultSetting();
    settings.sendActive = component.GetSendActive();
    CString text;
    component.GetSMTPHost(text);
    settings.host = text.GetString();
    component.GetDefaultFrom(text);
    settings.sender = text.GetString();
    component.GetRealName(text);
    settings.realName = text.GetString();
    component.GetTransport(text);
    settings.transport = text.GetString();
    component.GetMAPIProfile(text);
    settings.profile = text.GetString();
    return settings;
}

// Each key starts with its own name as path; each recursion step puts the parent's name in front
// while key_id stays put. The last WHERE keeps the row that has climbed to the top. A top key's
// parent must be an id that no key has, not NULL, as NULL NOT IN matches nothing.
std::string MailPageTest::StoredMailValues(const char *root) {
    // The key's full path from its root, built up from the parents; names keep the spelling of
    // whoever made them first, so the path is compared without case.
    std::string query = R"(
WITH RECURSIVE up(key_id, parent, path) AS (
  SELECT id, parent_id, name FROM key
  UNION ALL
  SELECT up.key_id, k.parent_id, k.name || '\' || up.path FROM up JOIN key k ON k.id = up.parent)
SELECT up.path, v.name,
  CASE v.type WHEN 4 THEN hex(v.data) ELSE CAST(v.data AS TEXT) END
FROM value v JOIN up ON up.key_id = v.key_id
WHERE up.parent NOT IN (SELECT id FROM key)
  AND lower(up.path) = lower(')" +
                        std::string(root) + "\\" +
                        lumarc::text::ToUtf8(lumarc::store::sample::kMailSettingsKey) +
                        "') ORDER BY v.name_fold;";
    auto result = lumarc::testing::RunProcess(
        {"sqlite3", lumarc::testing::TestHome() + "/registry.db", query});
    // ASSERT_EQ would not compile in a function that returns a value, so a failed run is recorded
    // and the lines read so far are still returned.
    EXPECT_EQ(result.status, 0) << result.err;
    // The path is the same on every line: only the root is kept.
    std::string lines;
    // Cut at the first bar, "HKEY_CURRENT_USER\...|SendActive|01000000" becomes
    // "HKEY_CURRENT_USER|SendActive|01000000". A line without a bar is dropped.
    for (const std::string &line : lumarc::testing::SplitLines(result.out)) {
        const size_t bar = line.find('|');
        if (bar != std::string::npos)
            lines += std::string(root) + line.substr(bar) + "\n";
    }
    return lines;
}

void MailPageTest::MakeProfiles(const wchar_t *key, const std::vector<std::wstring> &names) {
    for (const std::wstring &name : names) {
        HKEY made = nullptr;
        const std::wstring path = std::wstring(key) + L"\\" + name;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &made, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(made);
    }
}

// The key goes with all below it. Deleting a key that is not there is an error, so a second call
// in the same test would fail.
void MailPageTest::RemoveMachineSettings() {
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, lumarc::store::sample::kMailSettingsKey),
              ERROR_SUCCESS);
}

namespace {

std::wstring EntryText(HWND list, int index) {
    const auto length = static_cast<int>(::SendMessageW(list, CB_GETLBTEXTLEN, index, 0));
    if (length < 0)
        return L"";
    // The length leaves out the terminator that CB_GETLBTEXT writes: "SMTP" reports 4, needs 5 and
    // is cut back to 4.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace

std::vector<std::wstring> Entries(HWND page, int list) {
    HWND control = ::GetDlgItem(page, list);
    std::vector<std::wstring> entries;
    const auto count = static_cast<int>(::SendMessageW(control, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        entries.push_back(EntryText(control, i));
    return entries;
}

std::wstring Chosen(HWND page, int list) {
    HWND control = ::GetDlgItem(page, list);
    const auto index = static_cast<int>(::SendMessageW(control, CB_GETCURSEL, 0, 0));
    return index < 0 ? L"" : EntryText(control, index);
}

bool Choose(HWND page, int list, const std::wstring &text) {
    HWND control = ::GetDlgItem(page, list);
    // Starting at -1 searches the whole list from its top. The entire entry must match, though
    // letter case is ignored.
    const auto index =
        static_cast<int>(::SendMessageW(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(text.c_str())));
    // CB_SETCURSEL alone would send the page no CBN_SELCHANGE, hence the choice through
    // ChooseItem.
    return index >= 0 && lumarc::mfc::ChooseItem(control, index);
}

HWND CurrentPage(HWND sheet) {
    return reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

} // namespace mailpage_test
