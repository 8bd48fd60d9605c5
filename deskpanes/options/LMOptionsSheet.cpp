// The options sheet (see LMOptionsSheet.h).
#include "LMOptionsSheet.h"

#include "CUserProfileCache.h"
#include "DeskpanesStrings.h"
#include "LMEmailNotificationPage.h"
#include "LMGridPage.h"
#include "LMPreferencesPage.h"
#include "LMPrintRecordSetup.h"
#include "LMUserProfilePage.h"

#include <memory>

// Builds the five option pages, owns them until the sheet is destroyed, and lets callers read back
// which of them stored something. The pages sit in one array whose index is at once the tab
// position, the argument of GetOptionsPage and the bit number in the stored mask, so these must
// stay in step. The session is merely held here for whoever asks.
IMPLEMENT_DYNAMIC(LMOptionsSheet, CPropertySheet)

LMOptionsSheet::LMOptionsSheet(CWnd *parent) : CPropertySheet(IDS_OPTIONS_CAPTION, parent, 0) {
    m_session = nullptr;
    // A page that cannot be made leaves no other page behind.
    auto preferences = std::make_unique<LMPreferencesPage>();
    auto grid = std::make_unique<LMGridPage>();
    auto profile = std::make_unique<LMUserProfilePage>();
    auto mail = std::make_unique<LMEmailNotificationPage>();
    auto print = std::make_unique<LMPrintRecordSetup>();
    profile->SetProfileCache(&CUserProfileCache::Instance());
    m_pages[kPreferencesPage] = preferences.release();
    m_pages[kGridPage] = grid.release();
    m_pages[kUserProfilePage] = profile.release();
    m_pages[kEmailNotificationPage] = mail.release();
    m_pages[kPrintRecordSetupPage] = print.release();
    for (LMBasicOptionsPage *page : m_pages)
        AddPage(page);
}

// MFC's sheet keeps only pointers to added pages, so they are deleted here. Each slot is nulled
// because GetStoredMask tests for null and GetOptionsPage hands the slot out.
LMOptionsSheet::~LMOptionsSheet() {
    for (LMBasicOptionsPage *&page : m_pages) {
        delete page;
        page = nullptr;
    }
    m_session = nullptr;
}

void LMOptionsSheet::SetSession(AdSessionPtr session) { m_session = session; }

AdSessionPtr LMOptionsSheet::GetSession() { return m_session; }

// A page's index is its bit: with the grid page (1) and the e-mail page (3) stored, the mask is 2
// | 8 = 10.
LMOptionsSheet::StoredMask LMOptionsSheet::GetStoredMask() const {
    int mask = 0;
    for (int index = 0; index < kPageCount; ++index)
        if (m_pages[index] != nullptr && m_pages[index]->IsStored())
            mask |= 1 << index;
    return static_cast<StoredMask>(mask);
}

void LMOptionsSheet::ResetSessionDependentValues() { CUserProfileCache::Instance().Invalidate(); }

LMBasicOptionsPage *LMOptionsSheet::GetOptionsPage(int index) const {
    return index >= 0 && index < kPageCount ? m_pages[index] : nullptr;
}

BOOL LMOptionsSheet::OnInitDialog() {
    BOOL result = CPropertySheet::OnInitDialog();
    CString caption;
    if (caption.LoadString(IDS_OPTIONS_CAPTION))
        SetWindowText(caption);
    return result;
}
