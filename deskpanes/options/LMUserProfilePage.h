// LMUserProfilePage: the third page of the options sheet: the session user's login name, and their
// full name, password, e-mail address and phone, changed on the user's master record in the schema
// repository and taken over by every database the user can reach.
//
// Storing logs on to the schema repository as the session user, with the password the session
// (or, after a change stored in this process, the profile cache) knows: the person types no
// current password, and no password is ever put into a window. The new-password boxes start
// empty; an unmodified one means "unchanged", so a change of the phone or e-mail alone stores
// without typing a password.
#pragma once

#include "LMBasicOptionsPage.h"

#include <afxwin.h>

class CUserProfileCache;

class DESKPANES_API LMUserProfilePage : public LMBasicOptionsPage {
    DECLARE_DYNCREATE(LMUserProfilePage)
public:
    enum { IDD = 1820 };
    // The page's edit boxes.
    enum : int {
        IDC_PROFILE_PHONE = 5319,
        IDC_PROFILE_PASSWORD = 5320,
        IDC_PROFILE_NAME = 5321,
        IDC_PROFILE_EMAIL = 5322,
        IDC_PROFILE_CONFIRM = 5323,
        IDC_PROFILE_LOGIN = 5324,
    };
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/default_topic.htm";

    LMUserProfilePage();
    ~LMUserProfilePage() override;

    void SetProfileCache(CUserProfileCache *cache) { m_profileCache = cache; }

    int ExchangeValues(int save) override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    afx_msg void OnChangeProfile();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    // The edit boxes whose modified flags decide what is written.
    CEdit m_editPhone;
    CEdit m_editPassword;
    CEdit m_editName;
    CEdit m_editEmail;
    CEdit m_editConfirm;

    // The texts of the boxes.
    CString m_login;
    CString m_name;
    CString m_password;
    CString m_confirm;
    CString m_email;
    CString m_phone;
    // The password the schema repository knows the user by: loaded with the other values, never
    // shown.
    CString m_logonPassword;

    CUserProfileCache *m_profileCache = nullptr;

private:
    // Writes the modified values on the master user through the schema session (logged on as
    // the session user), commits them and has every reachable database take them over.
    int StoreProfile();
    BOOL PasswordTouched();
    // The sheet's cache, or the process-wide one for a page used on its own.
    CUserProfileCache &Cache();
};
