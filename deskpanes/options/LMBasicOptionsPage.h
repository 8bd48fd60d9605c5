// LMBasicOptionsPage: the base of every page of the options sheet. It gives the pages the sheet's
// session, a stored flag the sheet's stored mask is built from, a read-only flag, the check
// whether the session user is mastered at another site, and the one load/store operation every
// page implements.
#pragma once

#include "DeskpanesApi.h"

#include <AdSession.h>
#include <CPropPageContextHelp.h>

class DESKPANES_API LMBasicOptionsPage : public CPropPageContextHelp {
    DECLARE_DYNAMIC(LMBasicOptionsPage)
public:
    // The tab's text is the template's caption.
    explicit LMBasicOptionsPage(UINT nIDTemplate);
    ~LMBasicOptionsPage() override;

    // Whether the page stored something during the life of its sheet.
    virtual int IsStored();
    virtual void SetStored(int stored);
    // The session of the sheet the page is in (the page works only inside an LMOptionsSheet).
    virtual AdSessionPtr GetSession();
    // The sheet: the page window's parent.
    virtual CWnd *GetOptionsSheet();
    // 1 when the session user's record is mastered at another site (and so read-only here); an
    // exception is shown to the person and answers 1 as well.
    virtual int IsMasteredElsewhere();
    // FALSE loads the page's values from their storage into its members, TRUE stores the
    // members; non-zero is success.
    virtual int ExchangeValues(int save) = 0;

    // The page's content may not be changed (decided by each page when its window is made).
    int m_bReadOnly = 0;
    int m_bStored = 0;
};
