// The mailbox set-up wizard over the headless UI: a wizard-mode property sheet with one page per
// step. The platform's session object is reached through its own dispatch ids.
#include "MailboxWizard.h"

#include "MRegistry.h"
#include "MailboxPassword.h"
#include "ResourceTexts.h"

#include "lumarc/com/late_binding.h"
#include "mail/basic_error.h"
#include "mail/basic_strings.h"
#include "mail/late_calls.h"

#include <cwctype>

namespace {

using lumarc::mail::BasicError;

// Runs a two-step dialog that proves a database logon and then stores a mailbox's settings. The
// pages keep only a reference to the sheet and pass their events to it; the sheet owns the
// session, the proved logon and the choices per record type. Step 1 creates the session and Next
// logs on through it; step 2 lists the record types from that same session, so the order matters.
// Edits stay in memory until Finish, which writes them only while the step 1 fields still equal
// the logon that succeeded.
constexpr DISPID kDispUserLogon = 21;
constexpr DISPID kDispEntityDefNames = 5;
constexpr DISPID kDispEntityDef = 15;
constexpr DISPID kDispDbSetNames = 32;
constexpr DISPID kDispDatabases = 28;
constexpr DISPID kDispClose = 44;

constexpr UINT kTextCaption = 2008;
constexpr UINT kTextStep1 = 2000;
constexpr UINT kTextStep2 = 2002;
constexpr UINT kTextChooseDbSet = 2009;
constexpr UINT kTextLogonRequired = 30002;
constexpr UINT kTextNotWritten = 30003;
constexpr long kMultiLineString = 2;
constexpr long kDefaultActionType = 2;
constexpr ULONG_PTR kHelpContents = 156079;
constexpr wchar_t kHelpFile[] = L"MAILREADER.HLP";

// Asks for method and property get at once, so one helper serves both kinds of member. A null
// object raises 91, and a failed call becomes a BasicError whose number is the HRESULT.
CComVariant CallDispid(IDispatch *object, DISPID id, std::vector<CComVariant> args) {
    if (!object)
        lumarc::mail::Raise(91);
    CComVariant result;
    lumarc::com::AutomationError error;
    const HRESULT hr = lumarc::com::CallById(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                             args.empty() ? nullptr : args.data(),
                                             static_cast<UINT>(args.size()), &result, &error);
    if (FAILED(hr)) {
        error.number = hr;
        throw lumarc::mail::FromAutomationError(error);
    }
    return result;
}

// The objects of an array of objects (elements held as variants or as objects).
std::vector<CComPtr<IDispatch>> ObjectsOfArray(const VARIANT &value) {
    std::vector<CComPtr<IDispatch>> objects;
    // A variant that points at another variant is followed one level; whatever is not an array
    // gives an empty list.
    const VARIANT *held = value.vt == (VT_BYREF | VT_VARIANT) ? value.pvarVal : &value;
    if (!held || !(held->vt & VT_ARRAY) || !held->parray)
        return objects;
    SAFEARRAY *array = held->parray;
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        if ((held->vt & VT_TYPEMASK) == VT_DISPATCH) {
            IDispatch *object = nullptr;
            if (SUCCEEDED(SafeArrayGetElement(array, &i, &object)) && object) {
                objects.emplace_back(object);
                // SafeArrayGetElement has already added a reference and the CComPtr adds its own,
                // so this one is given back; without the Release each object would leak.
                object->Release();
            }
        } else {
            CComVariant element;
            if (SUCCEEDED(SafeArrayGetElement(array, &i, &element)))
                if (CComPtr<IDispatch> object = lumarc::mail::AsObject(element))
                    objects.push_back(object);
        }
    }
    return objects;
}

std::wstring WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// CBN_SELCHANGE arrives before the combo's edit field shows the new choice, so the handlers read
// the chosen list entry here and not the window text. Typed text with no list selection gives
// CB_ERR and falls back to the edit field.
std::wstring SelectedText(HWND combo) {
    const LRESULT selection = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (selection == CB_ERR)
        return WindowText(combo);
    const LRESULT length =
        ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selection), 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(selection),
                   reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

bool AllDigits(const std::wstring &text) {
    if (text.empty())
        return false;
    for (wchar_t c : text)
        if (!std::iswdigit(static_cast<wint_t>(c)))
            return false;
    return true;
}

// An LMTypeIndices entry: a 16-bit number with leading blanks allowed; nullopt otherwise.
std::optional<int> TypeIndex(const std::wstring &entry) {
    const std::wstring trimmed = lumarc::mail::LTrim(entry);
    // The five-character limit keeps std::stoi within int: 99999 converts and is then refused for
    // passing 32767, while 000012 is refused for its length.
    if (!AllDigits(trimmed) || trimmed.size() > 5)
        return std::nullopt;
    const int value = std::stoi(trimmed);
    if (value > 32767)
        return std::nullopt;
    return value;
}

} // namespace

// ---- Step 1 ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWizardLogonPage, CPropertyPage)
ON_CBN_SELCHANGE(IDC_DBSET_CMB, OnDbSetClick)
ON_CBN_EDITCHANGE(IDC_DBSET_CMB, OnDbSetChange)
ON_CBN_SELCHANGE(IDC_DB_CMB, OnDbClick)
END_MESSAGE_MAP()

CWizardLogonPage::CWizardLogonPage(frmWizard &wizard)
    : CPropertyPage(IDD_WIZARD_STEP1), wizard_(wizard) {}

BOOL CWizardLogonPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    wizard_.LoadResStrings(*this);
    return TRUE;
}

BOOL CWizardLogonPage::OnSetActive() {
    ::SendDlgItemMessageW(m_hWnd, IDC_DBSET_CMB, CB_RESETCONTENT, 0, 0);
    ::SendDlgItemMessageW(m_hWnd, IDC_DB_CMB, CB_RESETCONTENT, 0, 0);
    // Runs on each activation, also when coming back from step 2. The listing only appends, so
    // without the two resets above the names would appear twice.
    wizard_.FillDatabaseLists();
    wizard_.SetCaption(0);
    wizard_.SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
}

// -1 keeps the wizard on this page, so step 2 is reached only after a successful logon; 0 lets it
// move on.
LRESULT CWizardLogonPage::OnWizardNext() { return wizard_.TryLogon() ? 0 : -1; }

void CWizardLogonPage::OnDbSetClick() { wizard_.OnDbSetClick(); }
void CWizardLogonPage::OnDbSetChange() { wizard_.OnDbSetChange(); }
void CWizardLogonPage::OnDbClick() { wizard_.OnDbClick(); }

// ---- Step 2 ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWizardTypesPage, CPropertyPage)
ON_LBN_SELCHANGE(IDC_TYPE_LST, OnTypeClick)
ON_CBN_SELCHANGE(IDC_DEFACTION_CMB, OnActionClick)
ON_CBN_SELCHANGE(IDC_DEFAULTFIELD_CMB, OnFieldClick)
ON_BN_CLICKED(IDC_DISCUSSION_CHK, OnDiscussionClick)
ON_BN_CLICKED(IDC_REPLY_CHK, OnReplyClick)
END_MESSAGE_MAP()

CWizardTypesPage::CWizardTypesPage(frmWizard &wizard)
    : CPropertyPage(IDD_WIZARD_STEP2), wizard_(wizard) {}

BOOL CWizardTypesPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    wizard_.LoadResStrings(*this);
    return TRUE;
}

BOOL CWizardTypesPage::OnSetActive() {
    wizard_.LoadRecordTypes();
    wizard_.SetCaption(1);
    wizard_.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
}

// FALSE leaves the sheet open after a refused or failed save, so the person can correct the input
// and try again.
BOOL CWizardTypesPage::OnWizardFinish() {
    return wizard_.SaveMailboxSettings() ? CPropertyPage::OnWizardFinish() : FALSE;
}

void CWizardTypesPage::OnTypeClick() { wizard_.OnTypeClick(); }
void CWizardTypesPage::OnActionClick() { wizard_.OnActionClick(); }
void CWizardTypesPage::OnFieldClick() { wizard_.OnFieldClick(); }
void CWizardTypesPage::OnDiscussionClick() { wizard_.OnFlagClick(IDC_DISCUSSION_CHK); }
void CWizardTypesPage::OnReplyClick() { wizard_.OnFlagClick(IDC_REPLY_CHK); }

// ---- The form ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(frmWizard, CPropertySheet)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

frmWizard::frmWizard(HMODULE ownModule) : ownModule_(ownModule), step1_(*this), step2_(*this) {
    AddPage(&step1_);
    AddPage(&step2_);
    SetWizardMode();
}

frmWizard::~frmWizard() = default;

void frmWizard::Show() {
    // Has to run before any Text call, because its result decides whether strings come from the
    // language DLL or from the module itself.
    bLoadResDll = postrider::LoadLanguageDll(ownModule_, true);
    m_strCaption = Text(kTextCaption).c_str();
    DoModal();
    // Closing: the session is closed and let go, errors ignored; the help file is told to quit.
    if (session_) {
        // The dialog has ended by now, so a failing close is swallowed and the session is released
        // all the same.
        try {
            CallDispid(session_, kDispClose, {});
        } catch (const BasicError &) {
        }
        session_.Release();
    }
    if (helpShown_)
        ::WinHelpW(nullptr, kHelpFile, HELP_QUIT, 0);
    // A successful save has already freed the DLL and set languageFreed_; the check prevents a
    // second free. After a cancel it is freed here.
    if (bLoadResDll && !languageFreed_)
        postrider::FreeLanguageDll();
    lumarc::mail::Err().Clear();
}

BOOL frmWizard::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    const std::pair<int, UINT> buttons[] = {
        {IDHELP, 100}, {IDCANCEL, 101}, {ID_WIZBACK, 102}, {ID_WIZNEXT, 103}, {ID_WIZFINISH, 104}};
    for (const auto &[id, text] : buttons)
        ::SetDlgItemTextW(m_hWnd, id, Text(text).c_str());
    return TRUE;
}

BOOL frmWizard::PreTranslateMessage(MSG *pMsg) {
    // F1 is caught before dispatch because the focus is normally in a control of a page, which
    // would receive the key instead of the sheet.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F1) {
        OnHelp();
        return TRUE;
    }
    return CPropertySheet::PreTranslateMessage(pMsg);
}

void frmWizard::OnHelp() {
    helpShown_ = true;
    ::WinHelpW(m_hWnd, kHelpFile, HELP_CONTENTS, kHelpContents);
}

std::wstring frmWizard::Text(UINT id) const {
    return bLoadResDll ? postrider::LoadResString(id) : postrider::OwnString(ownModule_, id);
}

// Walks the direct children of the page: a control whose template text is 2002 gets string 2002,
// while other text or none stays as it is.
void frmWizard::LoadResStrings(CWnd &page) {
    // Texts written as numbers in the template are string ids.
    for (HWND child = ::GetWindow(page.GetSafeHwnd(), GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring text = WindowText(child);
        if (AllDigits(text))
            ::SetWindowTextW(child, Text(static_cast<UINT>(std::stoul(text))).c_str());
    }
}

void frmWizard::SetCaption(int step) {
    const std::wstring caption =
        Text(kTextCaption) + L" - " + Text(step == 0 ? kTextStep1 : kTextStep2);
    SetWindowText(caption.c_str());
}

// A page has no window until it is first shown; the lookup then finds no control and gives empty
// text, not an error.
std::wstring frmWizard::ControlText(int page, int id) const {
    const CPropertyPage &owner = page == 0 ? static_cast<const CPropertyPage &>(step1_) : step2_;
    HWND control = ::GetDlgItem(owner.GetSafeHwnd(), id);
    return control ? WindowText(control) : std::wstring();
}

frmWizard::Logon frmWizard::FormLogon() const {
    // The values fill Logon by position, so their order must match its members: user, password,
    // database, dbSet. Swapping two would still compile and mix up the fields.
    return Logon{ControlText(0, IDC_USER_TXT), ControlText(0, IDC_PASSWORD_TXT),
                 ControlText(0, IDC_DB_CMB), ControlText(0, IDC_DBSET_CMB)};
}

void frmWizard::ReportListingError(const std::wstring &description) {
    AfxMessageBox(description.c_str(), MB_OK | MB_ICONEXCLAMATION);
    lumarc::mail::Err().Clear();
}

void frmWizard::FillDatabaseLists() {
    HWND page = step1_.GetSafeHwnd();
    try {
        session_ = lumarc::mail::CreateObject(L"LUMARC.SESSION");
        CComVariant names;
        CComVariant unused;
        CComVariant byRef[2];
        // The names come back through by-reference variants. Copying such a variant into the
        // argument list copies the pointer, so the call still fills the local names, which must
        // outlive it. The second result is not read.
        byRef[0].vt = VT_BYREF | VT_VARIANT;
        byRef[0].pvarVal = &names;
        byRef[1].vt = VT_BYREF | VT_VARIANT;
        byRef[1].pvarVal = &unused;
        CallDispid(session_, kDispDbSetNames, {byRef[0], byRef[1]});
        for (const std::wstring &name : lumarc::mail::StringsOfArray(names))
            ::SendDlgItemMessageW(page, IDC_DBSET_CMB, CB_ADDSTRING, 0,
                                  reinterpret_cast<LPARAM>(name.c_str()));
    } catch (const BasicError &error) {
        ReportListingError(error.Description());
    }
    if (ConfigName.empty()) {
        ::SetDlgItemTextW(page, IDC_DB_CMB, Text(kTextChooseDbSet).c_str());
        return;
    }
    DbSetName = postrider::GetMailboxSetting(ConfigName, L"LMDbSet");
    ListDatabases(DbSetName);
    ::SetDlgItemTextW(page, IDC_USER_TXT,
                      postrider::GetMailboxSetting(ConfigName, L"LMLogin").c_str());
    std::wstring password;
    try {
        password = postrider::ReadMailboxPassword(ConfigName);
    } catch (const BasicError &) {
        // A stored text form that does not decode shows an empty password to retype.
    }
    ::SetDlgItemTextW(page, IDC_PASSWORD_TXT, password.c_str());
    ::SetDlgItemTextW(page, IDC_DB_CMB,
                      postrider::GetMailboxSetting(ConfigName, L"LMDatabase").c_str());
    ::SetDlgItemTextW(page, IDC_DBSET_CMB, DbSetName.c_str());
}

// Only appends, so the caller empties the combo first. MASTR is the same name that
// SaveMailboxSettings stores as LMMasterDb. A null session raises 91 in CallDispid and is reported
// like other failures.
void frmWizard::ListDatabases(const std::wstring &dbSet) {
    HWND page = step1_.GetSafeHwnd();
    try {
        const CComVariant databases =
            CallDispid(session_, kDispDatabases,
                       {CComVariant(L"MASTR"), CComVariant(L""), CComVariant(dbSet.c_str())});
        for (const CComPtr<IDispatch> &database : ObjectsOfArray(databases)) {
            const std::wstring name =
                lumarc::mail::AsString(lumarc::mail::Call(database, L"GetDatabaseName"));
            ::SendDlgItemMessageW(page, IDC_DB_CMB, CB_ADDSTRING, 0,
                                  reinterpret_cast<LPARAM>(name.c_str()));
        }
    } catch (const BasicError &error) {
        ReportListingError(error.Description());
    }
}

void frmWizard::OnDbSetClick() {
    HWND page = step1_.GetSafeHwnd();
    ::SendDlgItemMessageW(page, IDC_DB_CMB, CB_RESETCONTENT, 0, 0);
    DbSetName = SelectedText(::GetDlgItem(page, IDC_DBSET_CMB));
    ListDatabases(DbSetName);
}

void frmWizard::OnDbSetChange() { DbSetName = ControlText(0, IDC_DBSET_CMB); }

void frmWizard::OnDbClick() {
    HWND page = step1_.GetSafeHwnd();
    // Has the same form as the name SaveMailboxSettings builds, so settings stored earlier are
    // found again: set S1 with database DB1 gives S1:DB1.
    ConfigName = SelectedText(::GetDlgItem(page, IDC_DBSET_CMB)) + L":" +
                 SelectedText(::GetDlgItem(page, IDC_DB_CMB));
}

bool frmWizard::TryLogon() {
    const Logon form = FormLogon();
    try {
        CallDispid(session_, kDispUserLogon,
                   {CComVariant(form.user.c_str()), CComVariant(form.password.c_str()),
                    CComVariant(form.database.c_str()), CComVariant(static_cast<SHORT>(2)),
                    CComVariant(form.dbSet.c_str())});
        // Keeps the very snapshot that was sent, not a new reading of the form. A failed attempt
        // does not get here and leaves an earlier proved logon as it was.
        logon_ = form;
        hasLogon_ = true;
        return true;
    } catch (const BasicError &) {
        AfxMessageBox(Text(kTextLogonRequired).c_str(), MB_OK);
        lumarc::mail::Err().Clear();
        return false;
    }
}

bool frmWizard::LogonStillMatches() { return hasLogon_ && FormLogon() == logon_; }

void frmWizard::LoadRecordTypes() {
    HWND page = step2_.GetSafeHwnd();
    // Rebuilt from the stored settings at each activation, so choices made on an earlier visit and
    // not saved are dropped. shown_ goes back to -1 because an old position could point past the
    // end of the new list.
    Types = postrider::DefaultTypes();
    typeNames_.clear();
    shown_ = -1;
    ::SendDlgItemMessageW(page, IDC_TYPE_LST, LB_RESETCONTENT, 0, 0);
    try {
        for (const std::wstring &name :
             lumarc::mail::StringsOfArray(CallDispid(session_, kDispEntityDefNames, {}))) {
            postrider::DefaultType type;
            type.Load(ConfigName, name);
            Types.Add(std::move(type), name);
            // A name's position here must equal its list box position, since the caret index,
            // LB_SETSEL and LB_GETSEL all work with indexes into typeNames_; a list box that sorts
            // its entries would break this.
            typeNames_.push_back(name);
            ::SendDlgItemMessageW(page, IDC_TYPE_LST, LB_ADDSTRING, 0,
                                  reinterpret_cast<LPARAM>(name.c_str()));
        }
    } catch (const BasicError &error) {
        ReportListingError(error.Description());
    }
    // SaveMailboxSettings refuses to write until this page has been loaded once.
    finishAllowed_ = true;
    // Stays -1 when no stored entry is usable, and then no type is shown. The first type is
    // selected by default only if SplitLines gives no list at all.
    int first = -1;
    if (auto entries =
            lumarc::mail::SplitLines(postrider::GetMailboxSetting(ConfigName, L"LMTypeIndices"))) {
        // Entries that are not numbers or point past the list (types the database lost since)
        // are left out.
        for (const std::wstring &entry : *entries) {
            const std::optional<int> index = TypeIndex(entry);
            // With three types and the entries 2, 7 and 0, entry 7 is skipped, positions 2 and 0
            // are selected and 2 is the one shown.
            if (!index || *index >= static_cast<int>(typeNames_.size()))
                continue;
            ::SendDlgItemMessageW(page, IDC_TYPE_LST, LB_SETSEL, TRUE, *index);
            if (first < 0)
                first = *index;
        }
    } else if (!typeNames_.empty()) {
        ::SendDlgItemMessageW(page, IDC_TYPE_LST, LB_SETSEL, TRUE, 0);
        first = 0;
    }
    if (first >= 0)
        FillTypeLists(first);
}

void frmWizard::FillTypeLists(int position) {
    HWND page = step2_.GetSafeHwnd();
    ::SendDlgItemMessageW(page, IDC_DEFACTION_CMB, CB_RESETCONTENT, 0, 0);
    ::SendDlgItemMessageW(page, IDC_DEFAULTFIELD_CMB, CB_RESETCONTENT, 0, 0);
    if (position < 0 || position >= static_cast<int>(typeNames_.size()))
        return;
    shown_ = position;
    // The shown type has the focus rectangle; whether it is selected is the person's choice.
    ::SendDlgItemMessageW(page, IDC_TYPE_LST, LB_SETCARETINDEX, static_cast<WPARAM>(position), 0);
    // Held as a reference and not a copy, so the defaults chosen below go into the object in Types
    // that is saved on Finish.
    postrider::DefaultType &current = Types.Item(typeNames_[static_cast<size_t>(position)]);
    ::CheckDlgButton(page, IDC_DISCUSSION_CHK, current.IsDiscussion ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(page, IDC_REPLY_CHK, current.IsReply ? BST_CHECKED : BST_UNCHECKED);
    try {
        CComPtr<IDispatch> type = lumarc::mail::AsObject(
            CallDispid(session_, kDispEntityDef, {CComVariant(current.Name.c_str())}));
        // Lists the names and, if no choice is stored, adopts the first whose definition type
        // equals wanted. With names A, B, C of types 1, 2, 2 and wanted 2, the choice becomes B,
        // and C is not asked for its type. The choice is taken by reference, so merely showing a
        // type can set its defaults.
        auto fill = [&](int combo, const wchar_t *names, const wchar_t *typeOf, long wanted,
                        std::wstring &choice) {
            std::wstring first;
            for (const std::wstring &name :
                 lumarc::mail::StringsOfArray(lumarc::mail::Call(type, names))) {
                ::SendDlgItemMessageW(page, combo, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(name.c_str()));
                if (first.empty() && choice.empty() &&
                    lumarc::mail::AsLong(
                        lumarc::mail::Call(type, typeOf, {CComVariant(name.c_str())})) == wanted)
                    first = name;
            }
            if (choice.empty())
                choice = first;
            if (!choice.empty())
                ::SendDlgItemMessageW(page, combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(choice.c_str()));
        };
        fill(IDC_DEFACTION_CMB, L"GetActionDefNames", L"GetActionDefType", kDefaultActionType,
             current.Action);
        fill(IDC_DEFAULTFIELD_CMB, L"GetFieldDefNames", L"GetFieldDefType", kMultiLineString,
             current.Field);
    } catch (const BasicError &error) {
        ReportListingError(error.Description());
    }
}

void frmWizard::OnTypeClick() {
    // A click selects or deselects the entry and shows it either way.
    const LRESULT clicked =
        ::SendDlgItemMessageW(step2_.GetSafeHwnd(), IDC_TYPE_LST, LB_GETCARETINDEX, 0, 0);
    // The caret marks the entry last clicked, even one just deselected; the selection could not
    // tell, since several entries may be selected.
    if (clicked != LB_ERR)
        FillTypeLists(static_cast<int>(clicked));
}

void frmWizard::OnActionClick() {
    // shown_ is -1 until a type is displayed, and then there is no entry to change. The choice
    // stays in memory until Finish.
    if (shown_ >= 0)
        Types.Item(typeNames_[static_cast<size_t>(shown_)]).Action =
            SelectedText(::GetDlgItem(step2_.GetSafeHwnd(), IDC_DEFACTION_CMB));
}

void frmWizard::OnFieldClick() {
    if (shown_ >= 0)
        Types.Item(typeNames_[static_cast<size_t>(shown_)]).Field =
            SelectedText(::GetDlgItem(step2_.GetSafeHwnd(), IDC_DEFAULTFIELD_CMB));
}

void frmWizard::OnFlagClick(int id) {
    if (shown_ < 0)
        return;
    postrider::DefaultType &current = Types.Item(typeNames_[static_cast<size_t>(shown_)]);
    const bool checked = ::IsDlgButtonChecked(step2_.GetSafeHwnd(), id) == BST_CHECKED;
    (id == IDC_DISCUSSION_CHK ? current.IsDiscussion : current.IsReply) = checked;
}

bool frmWizard::SaveMailboxSettings() {
    // Finish writes what step 1 proved: a form changed since that logon must log on again.
    if (!finishAllowed_ || !LogonStillMatches()) {
        AfxMessageBox(Text(kTextLogonRequired).c_str(), MB_OK);
        return false;
    }
    // Taken from the proved logon and not from the current ConfigName, so the settings land under
    // the database that accepted the logon.
    ConfigName = logon_.dbSet + L":" + logon_.database;
    bool written = postrider::WriteMailboxSetting(ConfigName, L"LMLogin", logon_.user);
    // The write stands left of the && so that it runs even after an earlier one failed; the other
    // way round, one failure would skip all the later writes.
    written = postrider::WriteMailboxPassword(ConfigName, logon_.password) && written;
    written = postrider::WriteMailboxSetting(ConfigName, L"LMDatabase", logon_.database) && written;
    written = postrider::WriteMailboxSetting(ConfigName, L"LMMasterDb", L"MASTR") && written;
    written = postrider::WriteMailboxSetting(ConfigName, L"LMDbSet", logon_.dbSet) && written;
    std::wstring indices;
    HWND types = ::GetDlgItem(step2_.GetSafeHwnd(), IDC_TYPE_LST);
    for (size_t position = 0; position < typeNames_.size(); ++position) {
        // LB_GETSEL gives a positive number for a selected entry, 0 for an unselected one and a
        // negative one on error, so only selected types are saved and indexed.
        if (::SendMessageW(types, LB_GETSEL, position, 0) <= 0)
            continue;
        written = Types.Item(typeNames_[position]).Save(ConfigName) && written;
        indices = L" " + std::to_wstring(position) + L"\n" + indices;
    }
    // Written even when no type is selected, so that the positions of an earlier save do not
    // remain.
    written = postrider::WriteMailboxSetting(ConfigName, L"LMTypeIndices", indices) && written;
    if (!written) {
        AfxMessageBox(Text(kTextNotWritten).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Text must not be called after this, as bLoadResDll stays set while the DLL has been let go;
    // languageFreed_ tells Show not to free it again.
    if (bLoadResDll)
        postrider::FreeLanguageDll();
    languageFreed_ = bLoadResDll;
    Success = true;
    return true;
}
