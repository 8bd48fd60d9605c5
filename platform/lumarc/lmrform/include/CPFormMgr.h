// CPFormMgr: the desktop client's form manager, through which the record form makes the form
// sheet of a record type and opens a record in a form window of its own. The client implements
// it and hands it to the library that shows record forms; every slot is virtual, in this order.
#pragma once

#include <AdEntity.h>
#include <AdSession.h>
#include <afxwin.h>

class CPFormMgr {
public:
    virtual ~CPFormMgr();

    // A form window for `record` laid out with every field of its record type (formName may be
    // empty: the record type has no stored form). Null when none could be made.
    virtual CWnd *CreateNamedForm(const wchar_t *formName, AdEntityPtr record, AdSessionPtr session,
                                  CWnd *parent, int reserved) = 0;
    // A form window laid out from the stored form `formName` of the record type `entityDefName`.
    // The flags are the manager's own; `ownWindow`, when given, receives whether a window of its
    // own was made. Null when none could be made; a stored form that cannot be read throws a
    // KeMsgException.
    virtual CWnd *CreateStoredForm(const wchar_t *entityDefName, const wchar_t *formName,
                                   AdSessionPtr session, AdEntityPtr record, CWnd *parent,
                                   int showRecord, int flag2, int flag3, int flag4, int flag5,
                                   int *ownWindow, int flag7, int flag8) = 0;
};
