// The base option page (see LMBasicOptionsPage.h).
#include "LMBasicOptionsPage.h"

#include "DeskpanesReport.h"
#include "LMOptionsSheet.h"

#include <AdSchema.h>

IMPLEMENT_DYNAMIC(LMBasicOptionsPage, CPropPageContextHelp)

LMBasicOptionsPage::LMBasicOptionsPage(UINT nIDTemplate) : CPropPageContextHelp(nIDTemplate, 0) {}

LMBasicOptionsPage::~LMBasicOptionsPage() = default;

int LMBasicOptionsPage::IsStored() { return m_bStored; }

void LMBasicOptionsPage::SetStored(int stored) { m_bStored = stored; }

AdSessionPtr LMBasicOptionsPage::GetSession() {
    // Without a parent window the answer is a null session pointer. The cast is unchecked, so any
    // parent must really be an LMOptionsSheet.
    auto *sheet = static_cast<LMOptionsSheet *>(GetOptionsSheet());
    return sheet != nullptr ? sheet->GetSession() : AdSessionPtr();
}

CWnd *LMBasicOptionsPage::GetOptionsSheet() { return GetParent(); }

int LMBasicOptionsPage::IsMasteredElsewhere() {
    // A failure on the way is shown once and leaves the user read-only here.
    int elsewhere = 1;
    // The bool only satisfies the template; the answer travels through the captured variable,
    // which keeps its starting 1 when a call throws before the assignment.
    DeskpanesReported<bool>([&] {
        AdSessionPtr session = GetSession();
        AdReplica *local = session->GetLocalReplica();
        // No local replica gives 0. Otherwise the ids decide: a user mastered at 5 on replica 7
        // gives 1.
        elsewhere = local != nullptr && session->GetSessionUserMastershipId() != local->GetDbId();
        return true;
    });
    return elsewhere;
}
