// The mailbox set-up wizard shown by the handler's Configure and walked by a person through the
// UI driver: choosing the database, a refused and an accepted logon, the record types' reply
// defaults, Back and Next again, Finish, and what reaches the registry.
#include "MRegistry.h"
#include "MailboxPassword.h"

#include "lumarc/com/late_binding.h"
#include "lumarc/com/server_library.h"
#include "lumarc/mfc/user_actions.h"
#include "lumarc/objectmodel/ObjectModelRegistration.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/ui_driver.h"
#include "testing/test_support.h"

#include "atlbase.h"
#include "objbase.h"
#include "windows.h"

#include <afxwin.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using lumarc::mfc::ChooseItem;
using lumarc::mfc::ClickButton;
using lumarc::mfc::ClickListBoxItem;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::PressKey;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;
using lumarc::mfc::TypeText;

// The ids from 2001 to 2007 are looked up on the first page of the wizard, those from 2101 on the
// second. An id is found only while its own page is the current one.
constexpr int kDbSet = 2001;
constexpr int kDb = 2003;
constexpr int kUser = 2005;
constexpr int kPassword = 2007;
constexpr int kTypes = 2101;
constexpr int kAction = 2103;
constexpr int kField = 2105;
constexpr int kDiscussion = 2107;
constexpr int kReply = 2108;

// Holds up to 511 characters and the terminator; a longer text comes back cut.
std::wstring Text(HWND window) {
    wchar_t buffer[512] = {};
    ::GetWindowTextW(window, buffer, 512);
    return buffer;
}

// The sheet is asked on every use because Next and Back change the current page. A page handle
// kept across such a click would still point at the page left behind.
HWND Page(HWND sheet) {
    return reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Finds controls on the page. Next, Back, Finish, Cancel and Help belong to the sheet itself, so
// the tests look those up or click them through the sheet.
HWND Item(HWND sheet, int id) { return ::GetDlgItem(Page(sheet), id); }

// The start index -1 searches the whole list from the top. No match gives -1 for both kinds of
// control, so callers that use the result as a position check it first or let the following click
// fail.
int Find(HWND control, const std::wstring &text, bool combo = true) {
    return static_cast<int>(::SendMessageW(control, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
                                           static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str())));
}

int Count(HWND control, bool combo = true) {
    return static_cast<int>(::SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
}

// The "(none)" result keeps a combo box without a selection apart from one whose selected entry is
// empty.
std::wstring Selected(HWND combo) {
    const LRESULT index = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return L"(none)";
    wchar_t buffer[256] = {};
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

class MailboxWizard : public ::testing::Test {
protected:
    // The order matters: COM must be initialised first, and the handler's ProgID resolves only
    // once its library is registered. The object model is registered too, as the second test
    // creates its session class directly.
    void SetUp() override {
        lumarc::store::testing::UseFastPasswordHashes();
        sample_ = &lumarc::store::testing::SampleStore();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(lumarc::objectmodel::RegisterObjectModel(), S_OK);
        ASSERT_EQ(lumarc::com::RegisterServerLibrary(L"" POSTRIDER_LIBRARY), S_OK);
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(L"postrider.MessageHandler", &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void **>(&handler_)),
                  S_OK);
        // The name the wizard is expected to build for a new mailbox: database set, colon,
        // database.
        mailbox_ = sample_->connectionSet + L":SAMPL";
    }
    void TearDown() override {
        // The handler goes first, so that its library can count as unused when COM frees such
        // libraries; COM itself is shut down last.
        handler_.Release();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // Configure as the mail reader calls it; the answer and the mailbox name it gives back.
    std::pair<bool, std::wstring> Configure(SHORT addMode, const std::wstring &name) {
        CComBSTR mailbox(name.c_str());
        CComBSTR product(L"");
        CComVariant args[4];
        args[0] = CComVariant(addMode);
        // Passed by reference so that Configure can replace the text. The BSTR stays owned by the
        // local CComBSTR, which frees whatever is in it at the end.
        args[1].vt = VT_BYREF | VT_BSTR;
        args[1].pbstrVal = &mailbox.m_str;
        args[2].vt = VT_BYREF | VT_BSTR;
        args[2].pbstrVal = &product.m_str;
        args[3] = CComVariant(static_cast<IDispatch *>(nullptr));
        CComVariant result;
        EXPECT_EQ(lumarc::com::CallByName(handler_, L"Configure", DISPATCH_METHOD, args, 4, &result,
                                          nullptr),
                  S_OK);
        // The variants let go of their references here, leaving the two CComBSTR objects as the
        // only ones that refer to the strings.
        args[1].vt = VT_EMPTY;
        args[2].vt = VT_EMPTY;
        EXPECT_EQ(std::wstring(product.m_str ? product.m_str : L""), L"Lumarc");
        // An answer that is not a boolean counts as a refusal, and a null name becomes an empty
        // one.
        return {result.vt == VT_BOOL && result.boolVal == VARIANT_TRUE,
                mailbox.m_str ? std::wstring(mailbox.m_str) : std::wstring()};
    }

    // Step 1 filled in as a person does; Next pressed.
    void LogOn(HWND sheet, const std::wstring &password) {
        // An ASSERT in this helper ends only the helper, not the test that called it. Callers
        // therefore check the title or the lists afterwards to see how far the wizard got.
        ASSERT_TRUE(
            ChooseItem(Item(sheet, kDbSet), Find(Item(sheet, kDbSet), sample_->connectionSet)));
        ASSERT_TRUE(ChooseItem(Item(sheet, kDb), Find(Item(sheet, kDb), L"SAMPL")));
        ASSERT_TRUE(TypeText(Item(sheet, kUser), L"admin"));
        ASSERT_TRUE(TypeText(Item(sheet, kPassword), password));
        ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
    }

    // LB_GETSEL gives a positive number for a selected entry, 0 for an unselected one and -1 for a
    // bad position, so a bad position reads as not selected.
    static bool IsSelected(HWND sheet, int position) {
        return ::SendMessageW(Item(sheet, kTypes), LB_GETSEL, static_cast<WPARAM>(position), 0) > 0;
    }

    // Sets whether the type at `position` takes replies and shows it, with the clicks a person
    // makes in the list (each click toggles the entry; an entry already right takes two).
    void Mark(HWND sheet, int position, bool takesReplies) {
        // Entry 0 of a new mailbox starts selected, so Mark(sheet, 0, true) clicks it off here and
        // on again below. The second click happens in either case, which is what makes the type
        // the one shown.
        if (IsSelected(sheet, position) == takesReplies) {
            ASSERT_TRUE(ClickListBoxItem(Item(sheet, kTypes), position));
        }
        ASSERT_TRUE(ClickListBoxItem(Item(sheet, kTypes), position));
        ASSERT_EQ(IsSelected(sheet, position), takesReplies);
    }

    // Borrowed from the sample store, so the fixture never frees it.
    const lumarc::store::sample::SampleInstallation *sample_ = nullptr;
    CComPtr<IDispatch> handler_;
    std::wstring mailbox_;
};

// The queued action plays the person while Configure has the form open, so it must be queued
// before the call. What reached the registry is checked only after Configure has returned.
TEST_F(MailboxWizard, ANewMailboxIsSetUpAfterARefusedAndAnAcceptedLogon) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    // Filled from the list inside the action and used after the form has closed, when positions
    // have to be turned back into type names.
    std::vector<std::wstring> types;
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND sheet = request.dialog;
        EXPECT_TRUE(request.propertySheet);
        EXPECT_EQ(Text(sheet), L"Configure Lumarc Database - Step 1");
        EXPECT_EQ(Text(Item(sheet, kDb)), L"<Choose Schema Repository>");
        EXPECT_EQ(Text(::GetDlgItem(sheet, ID_WIZNEXT)), L"&Next >");
        EXPECT_EQ(Text(::GetDlgItem(Page(sheet), 2006)), L"User:");
        // The password box is masked.
        EXPECT_TRUE(::GetWindowLongW(Item(sheet, kPassword), GWL_STYLE) & ES_PASSWORD);
        EXPECT_EQ(::SendMessageW(Item(sheet, kPassword), EM_GETPASSWORDCHAR, 0, 0), L'*');
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(sheet, ID_WIZFINISH)));

        // LogOn also expects the click on Next to succeed here: the click counts as made even when
        // the logon is refused. Only the message box and the unchanged title tell that the step
        // did not move on.
        LogOn(sheet, L"wrong password");
        ASSERT_EQ(driver.messageBoxes.size(), 1u);
        EXPECT_EQ(driver.messageBoxes[0].text, L"You must specify a legal login id, password and "
                                               L"database before proceeding to the next step.");
        EXPECT_EQ(Text(sheet), L"Configure Lumarc Database - Step 1") << "a failed logon stays";

        // Only the password is typed again; the database set, database and user from the refused
        // attempt are still in the form.
        ASSERT_TRUE(TypeText(Item(sheet, kPassword), L"admin-secret"));
        ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
        EXPECT_EQ(Text(sheet), L"Configure Lumarc Database - Step 2");
        for (int i = 0; i < Count(Item(sheet, kTypes), false); ++i) {
            wchar_t name[128] = {};
            ::SendMessageW(Item(sheet, kTypes), LB_GETTEXT, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(name));
            types.push_back(name);
        }
        // Positions up to 5 are marked below, so the list needs at least six entries.
        ASSERT_GE(types.size(), 6u);

        // Back empties what was never saved, and Next needs the logon again.
        ASSERT_TRUE(ClickButton(sheet, ID_WIZBACK));
        EXPECT_EQ(Text(Item(sheet, kUser)), L"");
        // Next on the emptied form raises the second message box, which shows that the earlier
        // successful logon is not reused.
        ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
        EXPECT_EQ(driver.messageBoxes.size(), 2u);
        LogOn(sheet, L"admin-secret");
        // Step 2 has now been entered twice. A list that was filled again without being cleared
        // would hold twice as many entries.
        ASSERT_EQ(Count(Item(sheet, kTypes), false), static_cast<int>(types.size()))
            << "each record type is listed once";

        const int defect = Find(Item(sheet, kTypes), L"Defect", false);
        ASSERT_GE(defect, 0);
        // Without stored settings the first type starts selected; the list takes several.
        EXPECT_TRUE(::GetWindowLongW(Item(sheet, kTypes), GWL_STYLE) & LBS_MULTIPLESEL);
        EXPECT_EQ(::SendMessageW(Item(sheet, kTypes), LB_GETSELCOUNT, 0, 0), 1);
        EXPECT_TRUE(IsSelected(sheet, 0));
        EXPECT_EQ(::GetDlgItem(Page(sheet), 2110), nullptr) << "no check box stands in for it";
        Mark(sheet, 0, true);
        Mark(sheet, 2, true);
        Mark(sheet, 5, true);
        // Marked last so that Defect is the type shown; the action, field and reply choices below
        // apply to the type shown at that moment.
        Mark(sheet, defect, true);
        // A type without stored defaults shows its first multi-line field.
        EXPECT_EQ(Selected(Item(sheet, kField)), L"description");
        ASSERT_TRUE(ChooseItem(Item(sheet, kAction), Find(Item(sheet, kAction), L"modify")));
        ASSERT_TRUE(
            ChooseItem(Item(sheet, kField), Find(Item(sheet, kField), L"problem_description")));
        // The check box is a control of the page, hence Page(sheet) and not the sheet.
        ASSERT_TRUE(ClickButton(Page(sheet), kReply));
        // Deselecting shows the type too, and the defaults chosen for Defect stay with it.
        Mark(sheet, 2, false);
        // The caret, not the selection, tells which type is shown: entry 2 has just been
        // deselected and still has it.
        EXPECT_EQ(::SendMessageW(Item(sheet, kTypes), LB_GETCARETINDEX, 0, 0), 2);
        Mark(sheet, 2, true);
        // Two clicks turn Defect off and on again: its selection ends as it was, but it becomes
        // the type shown, so its kept choices can be read back.
        ASSERT_TRUE(ClickListBoxItem(Item(sheet, kTypes), defect));
        ASSERT_TRUE(ClickListBoxItem(Item(sheet, kTypes), defect));
        EXPECT_EQ(Selected(Item(sheet, kAction)), L"modify");
        EXPECT_EQ(::IsDlgButtonChecked(Page(sheet), kReply), BST_CHECKED);
        EXPECT_TRUE(ClickButton(sheet, ID_WIZFINISH));
    });
    // A new mailbox has no name yet; the wizard makes it from the chosen set and database and
    // gives it back through the name argument.
    auto [success, name] = Configure(1, L"");
    EXPECT_TRUE(success);
    EXPECT_EQ(name, mailbox_);
    EXPECT_EQ(postrider::GetMailboxSetting(mailbox_, L"LMLogin"), L"admin");
    EXPECT_EQ(postrider::ReadMailboxPassword(mailbox_), L"admin-secret");
    EXPECT_EQ(postrider::GetMailboxSetting(mailbox_, L"LMDatabase"), L"SAMPL");
    // No step of the walk enters MASTR; the wizard has to store it along with the choices that
    // were made.
    EXPECT_EQ(postrider::GetMailboxSetting(mailbox_, L"LMMasterDb"), L"MASTR");
    EXPECT_EQ(postrider::GetMailboxSetting(mailbox_, L"LMDbSet"), sample_->connectionSet);
    const int defect =
        static_cast<int>(std::find(types.begin(), types.end(), L"Defect") - types.begin());
    // Collects the marked positions without duplicates, since Defect may itself be at 0, 2 or 5.
    // The leading space and closing newline make the search match whole numbers: " 2\n" is not
    // found inside " 12\n".
    std::wstring indices;
    for (int position : {0, 2, 5, defect})
        if (indices.find(L" " + std::to_wstring(position) + L"\n") == std::wstring::npos)
            indices = L" " + std::to_wstring(position) + L"\n" + indices;
    std::wstring sorted;
    // Puts the positions in the order the setting is expected to have, highest first. With Defect
    // at 3 the text is " 5\n 3\n 2\n 0\n".
    for (int position = static_cast<int>(types.size()) - 1; position >= 0; --position)
        if (indices.find(L" " + std::to_wstring(position) + L"\n") != std::wstring::npos)
            sorted += L" " + std::to_wstring(position) + L"\n";
    EXPECT_EQ(postrider::GetMailboxSetting(mailbox_, L"LMTypeIndices"), sorted);
    EXPECT_EQ(postrider::GetTypeSetting(mailbox_, L"Defect", L"Action"), L"modify");
    EXPECT_EQ(postrider::GetTypeSetting(mailbox_, L"Defect", L"Field"), L"problem_description");
    EXPECT_EQ(postrider::GetTypeSetting(mailbox_, L"Defect", L"IsReply"), L"True");
    EXPECT_EQ(postrider::GetTypeSetting(mailbox_, L"Defect", L"IsDiscussion"), L"False");
    for (int position = 0; position < static_cast<int>(types.size()); ++position) {
        const bool chosen =
            sorted.find(L" " + std::to_wstring(position) + L"\n") != std::wstring::npos;
        // Only whether the value exists matters here, so its text is dropped. The selected types
        // whose defaults were never touched must have one too.
        std::wstring ignored;
        EXPECT_EQ(postrider::ReadRegistryValue(HKEY_LOCAL_MACHINE,
                                               std::wstring(postrider::kMailBoxesKey) + L"\\" +
                                                   mailbox_ + L"\\" +
                                                   types[static_cast<size_t>(position)],
                                               L"IsReply", ignored),
                  chosen)
            << "subkeys only for the selected types";
    }
}

// Configure runs twice on settings written beforehand: first with no usable stored position and
// cancelled, then with one usable position and finished. One driver records both runs, so its help
// calls add up over them.
TEST_F(MailboxWizard, AnExistingMailboxShowsItsStoredValuesAndSelection) {
    postrider::WriteMailboxSetting(mailbox_, L"LMLogin", L"admin");
    // The text form of a stored password is decoded for the form.
    postrider::WriteMailboxSetting(mailbox_, L"LMPassword",
                                   postrider::HashPassword(L"admin-secret", true));
    postrider::WriteMailboxSetting(mailbox_, L"LMDatabase", L"SAMPL");
    postrider::WriteMailboxSetting(mailbox_, L"LMDbSet", sample_->connectionSet);
    postrider::WriteTypeSetting(mailbox_, L"Defect", L"Action", L"Open");
    postrider::WriteTypeSetting(mailbox_, L"Defect", L"IsDiscussion", L"True");
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND sheet = request.dialog;
        EXPECT_EQ(Text(Item(sheet, kUser)), L"admin");
        EXPECT_EQ(Text(Item(sheet, kPassword)), L"admin-secret");
        EXPECT_EQ(Text(Item(sheet, kDb)), L"SAMPL");
        EXPECT_EQ(Text(Item(sheet, kDbSet)), sample_->connectionSet);
        // Stored entries past the list or not numbers select nothing.
        ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
        EXPECT_EQ(::SendMessageW(Item(sheet, kTypes), LB_GETSELCOUNT, 0, 0), 0);
        EXPECT_TRUE(ClickButton(sheet, IDCANCEL));
    });
    // Written after the action is queued but before the form opens, so the wizard reads it. 99
    // lies past the list and "word" is no number, which leaves no type selected.
    postrider::WriteMailboxSetting(mailbox_, L"LMTypeIndices", L" 99\nword\n");
    auto [success, name] = Configure(0, mailbox_);
    EXPECT_FALSE(success) << "cancelled";
    // Cancel empties the name even though an existing mailbox was passed in.
    EXPECT_EQ(name, L"");

    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND sheet = request.dialog;
        ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
        const int defect = Find(Item(sheet, kTypes), L"Defect", false);
        // The stored text begins with 99, which is skipped, so Defect is the first position that
        // can be used and gets the caret.
        EXPECT_EQ(::SendMessageW(Item(sheet, kTypes), LB_GETCARETINDEX, 0, 0), defect)
            << "the type at the first stored position is shown";
        EXPECT_EQ(::SendMessageW(Item(sheet, kTypes), LB_GETSELCOUNT, 0, 0), 1);
        EXPECT_TRUE(IsSelected(sheet, defect));
        // The check mark and the action come from the Defect settings written at the start of the
        // test; the cancelled run in between has left them alone.
        EXPECT_EQ(::IsDlgButtonChecked(Page(sheet), kDiscussion), BST_CHECKED);
        EXPECT_EQ(Selected(Item(sheet, kAction)), L"Open");
        // Help and F1 open the help file's contents; closing tells it to quit.
        EXPECT_TRUE(ClickButton(sheet, IDHELP));
        PressKey(Item(sheet, kTypes), VK_F1);
        EXPECT_TRUE(ClickButton(sheet, ID_WIZFINISH));
    });
    std::vector<std::wstring> types;
    {
        // Defect's position in the database's order, as the stored selection names it.
        CComPtr<IDispatch> session;
        // The wizard's list is not at hand outside the form, so a separate session supplies the
        // names. It is released at the end of this block, before the second Configure.
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(L"LUMARC.SESSION", &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void **>(&session)),
                  S_OK);
        CComVariant logon[5] = {CComVariant(L"admin"), CComVariant(L"admin-secret"),
                                CComVariant(L"SAMPL"), CComVariant(static_cast<SHORT>(2)),
                                CComVariant(sample_->connectionSet.c_str())};
        ASSERT_EQ(lumarc::com::CallByName(session, L"UserLogon", DISPATCH_METHOD, logon, 5, nullptr,
                                          nullptr),
                  S_OK);
        CComVariant names;
        ASSERT_EQ(lumarc::com::CallByName(session, L"GetEntityDefNames", DISPATCH_METHOD, nullptr,
                                          0, &names, nullptr),
                  S_OK);
        // Starting with high below low makes the loop run zero times if the bounds cannot be read.
        LONG low = 0, high = -1;
        SafeArrayGetLBound(names.parray, 1, &low);
        SafeArrayGetUBound(names.parray, 1, &high);
        for (LONG i = low; i <= high; ++i) {
            CComVariant element;
            SafeArrayGetElement(names.parray, &i, &element);
            // The text is copied into the vector because the variant frees its own string at the
            // end of each pass.
            types.emplace_back(element.bstrVal);
        }
    }
    const int defect =
        static_cast<int>(std::find(types.begin(), types.end(), L"Defect") - types.begin());
    // With Defect at 3 this stores " 99\n 3\nword\n". Finishing without a change must write back
    // only " 3\n", so the unusable entries are gone after the save.
    postrider::WriteMailboxSetting(mailbox_, L"LMTypeIndices",
                                   L" 99\n " + std::to_wstring(defect) + L"\nword\n");
    auto [saved, savedName] = Configure(0, mailbox_);
    EXPECT_TRUE(saved);
    EXPECT_EQ(savedName, mailbox_);
    EXPECT_EQ(postrider::GetMailboxSetting(mailbox_, L"LMTypeIndices"),
              L" " + std::to_wstring(defect) + L"\n");
    // The Help button, F1 and the closing of the form make one call each. The cancelled run opened
    // no help and so must not have added a quit call.
    ASSERT_EQ(driver.helpCalls.size(), 3u);
    EXPECT_EQ(driver.helpCalls[0].file, L"MAILREADER.HLP");
    EXPECT_EQ(driver.helpCalls[0].command, 3u);
    EXPECT_EQ(driver.helpCalls[0].data, 156079u);
    EXPECT_EQ(driver.helpCalls[1].command, 3u);
    EXPECT_EQ(driver.helpCalls[2].command, 2u);
}

TEST_F(MailboxWizard, SettingsThatCannotBeWrittenAreReportedAndNothingSucceeds) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    const std::string home = lumarc::testing::TestHome();
    // A home that is a plain file: the registry store cannot be opened, so no write lands.
    const std::string broken = home + "/not-a-folder";
    lumarc::testing::WriteFile(broken, "");
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND sheet = request.dialog;
        LogOn(sheet, L"admin-secret");
        ASSERT_EQ(Text(sheet), L"Configure Lumarc Database - Step 2");
        // Switched only once step 2 is reached, so that the logon still works with the usual home
        // and just the saving fails.
        setenv("LUMARC_HOME", broken.c_str(), 1);
        // Fails only if the click succeeded and the sheet is gone. Either a refused click or a
        // sheet that is still open is accepted, as both mean the wizard did not finish.
        EXPECT_FALSE(ClickButton(sheet, ID_WIZFINISH) && !::IsWindow(sheet));
        ASSERT_FALSE(driver.messageBoxes.empty());
        EXPECT_EQ(driver.messageBoxes.back().text,
                  L"The mailbox settings could not be written to the registry; the mailbox is not "
                  L"set up.");
        // The usual home is put back before the form closes, because the tests that follow use the
        // same process environment.
        setenv("LUMARC_HOME", home.c_str(), 1);
        ClickButton(sheet, IDCANCEL);
    });
    auto [success, name] = Configure(1, L"");
    EXPECT_FALSE(success);
    EXPECT_EQ(name, L"");
}

TEST_F(MailboxWizard, ALocalizedLibraryGivesTheTextsAndIsLetGoAfterwards) {
    // Set before Configure, as the form takes its texts while it is being opened, and unset
    // afterwards so that later tests see the default texts.
    setenv("LUMARC_LANG", "de", 1);
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND sheet = request.dialog;
        EXPECT_EQ(Text(sheet), L"Lumarc-Datenbank einrichten - Schritt 1");
        EXPECT_EQ(Text(::GetDlgItem(sheet, ID_WIZNEXT)), L"&Weiter >");
        // A text of the library longer than the buffer comes back cut to 499 bytes.
        const std::wstring user = Text(::GetDlgItem(Page(sheet), 2006));
        // The Text helper holds 511 characters, so the cut at 499 is the wizard's own and not made
        // by the test.
        EXPECT_EQ(user.size(), 499u);
        EXPECT_EQ(user.substr(0, 9), L"Benutzer ");
        // Texts the library lacks are empty, as the system's string call gives them.
        EXPECT_EQ(Text(::GetDlgItem(Page(sheet), 2008)), L"");
        EXPECT_TRUE(ClickButton(sheet, IDCANCEL));
    });
    EXPECT_FALSE(Configure(1, L"").first);
    unsetenv("LUMARC_LANG");
    // Drops the three characters of ".so" and adds the language: "x.so" becomes "x.de.so".
    const std::wstring german = std::wstring(L"" POSTRIDER_LIBRARY)
                                    .substr(0, std::wstring(L"" POSTRIDER_LIBRARY).size() - 3) +
                                L".de.so";
    // GetModuleHandleW finds a library only if it is already loaded and does not load it. The
    // handler is still held here, so the language library must have been freed by the closing form
    // and not by the handler's release.
    EXPECT_EQ(GetModuleHandleW(german.c_str()), nullptr)
        << "the library is freed when the form closes";
}

} // namespace
