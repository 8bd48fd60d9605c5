// LMOptionsSheet: the "Actions Options" sheet in which a person sets the desktop client's
// personal options: preferences, grid defaults, the user profile, e-mail notification and the
// report format records are printed with. The client makes it, hands it the session, shows it
// modally and then asks which pages stored something (the stored mask) to refresh what depends on
// them.
#pragma once

#include "DeskpanesApi.h"

#include <AdSession.h>
#include <afxdlgs.h>

class LMBasicOptionsPage;

class DESKPANES_API LMOptionsSheet : public CPropertySheet {
    DECLARE_DYNAMIC(LMOptionsSheet)
public:
    // One bit per page, the page's index in the sheet.
    enum StoredMask : int {
        kNothingStored = 0,
        kPreferencesStored = 1,
        kGridStored = 2,
        kUserProfileStored = 4,
        kEmailNotificationStored = 8,
        kPrintRecordSetupStored = 16,
    };
    // The pages' places.
    enum : int {
        kPreferencesPage = 0,
        kGridPage = 1,
        kUserProfilePage = 2,
        kEmailNotificationPage = 3,
        kPrintRecordSetupPage = 4,
        kPageCount = 5,
    };

    // Makes the five pages; the window is made by DoModal.
    explicit LMOptionsSheet(CWnd *parent = nullptr);
    ~LMOptionsSheet() override;

    void SetSession(AdSessionPtr session);
    AdSessionPtr GetSession();
    virtual StoredMask GetStoredMask() const;
    // The next User Profile page reads the profile from the session again.
    static void ResetSessionDependentValues();

    // The page at a place of the table above (null once the sheet is being destroyed).
    LMBasicOptionsPage *GetOptionsPage(int index) const;

protected:
    BOOL OnInitDialog() override;

private:
    LMBasicOptionsPage *m_pages[kPageCount] = {};
    AdSessionPtr m_session;
};
