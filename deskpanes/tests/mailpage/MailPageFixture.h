// The fixture of the e-mail notification page's tests: alice logged on to the sample installation
// (whose machine-wide mail settings the page starts from), the page reached as a person reaches it
// (Tools > Options, then its tab), what a person reads off it, and the outside views of what it
// stored: a fresh mail component and the registry store read with the sqlite3 shell.
#pragma once

#include "DeskClientFixture.h"
#include "DialogControls.h"

#include <afxstr.h>

#include <functional>
#include <string>
#include <vector>

namespace mailpage_test {

// The page's controls.
inline constexpr int kEnable = 5306;
inline constexpr int kTransport = 5307;
inline constexpr int kSmtpHost = 5308;
inline constexpr int kSender = 5309;
inline constexpr int kProfile = 5310;
inline constexpr int kSmtpHostLabel = 5311;
inline constexpr int kSenderLabel = 5312;
inline constexpr int kProfileLabel = 5313;

// The MAPI profiles of the current user on the NT family, and on the other platforms.
inline constexpr wchar_t kNtProfiles[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
inline constexpr wchar_t kOtherProfiles[] =
    L"Software\\Microsoft\\Windows Messaging Subsystem\\Profiles";

// What a fresh mail component shows.
struct MailSettings {
    int machineDefaults = 0;
    int sendActive = 0;
    std::wstring host, sender, realName, transport, profile;
};

class MailPageTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;

    // Tools > Options; the person opens the "E-mail Notification" tab and acts on the page (the
    // sheet's window is handed too). The sheet's answer.
    INT_PTR OnMailPage(std::function<void(HWND sheet, HWND page)> act);

    static MailSettings Settings();
    // Every value under the mail settings key of either root, "root|name|value" a line (texts as
    // stored, numbers as the hex of their bytes), as the sqlite3 shell reads the registry store.
    static std::string StoredMailValues(const char *root);
    // Makes MAPI profiles (subkeys) below `key` of the current user, in the order given.
    static void MakeProfiles(const wchar_t *key, const std::vector<std::wstring> &names);
    // Removes the machine-wide mail settings.
    static void RemoveMachineSettings();
};

// What a person reads off the page and does on it.
using deskpanes_test::Checked;
using deskpanes_test::Enabled;
using deskpanes_test::Shown;
std::vector<std::wstring> Entries(HWND page, int list);
// The entry shown in a drop-down list ("" when none is selected).
std::wstring Chosen(HWND page, int list);
// Chooses the entry that reads exactly `text`, as a click does.
bool Choose(HWND page, int list, const std::wstring &text);
// The page on show in the sheet.
HWND CurrentPage(HWND sheet);

} // namespace mailpage_test
