// The list of open workspace items (see CPQueryList.h).
#include "CPQueryList.h"

#include "CPTreeQuery.h"
#include "CPTreeReport.h"
#include "DeskpanesIds.h"
#include "DeskpanesSeams.h"
#include "DeskpanesStrings.h"

#include <lmcrdoc.h>

// Keeps pointers to the open workspace items and answers searches by walking them from the head,
// so the earliest added match wins. Entries are deleted here only when the list itself is
// destroyed; RemoveLeaf just drops the entry. On closing, QuerySaveAll asks AnyModified first,
// then hands the list to the save dialog and clears the modified flags. A null owner becomes the
// application's main window as it stands at construction, or stays null without an application.
CPQueryList::CPQueryList(CWnd *owner) : CPtrList(10), m_owner(owner) {
    if (m_owner == nullptr) {
        CWinApp *app = AfxGetApp();
        m_owner = app != nullptr ? app->m_pMainWnd : nullptr;
    }
}

CPQueryList::~CPQueryList() {
    // Each entry leaves the list before its item is destroyed, so the item's own leaving (and
    // anything its destruction sets off) never meets a list that still holds it.
    while (!IsEmpty()) {
        auto *item = static_cast<CPTreeLeaf *>(RemoveHead());
        delete item;
    }
}

// The searches cast the stored void pointers straight back to CPTreeLeaf, so the class is checked
// on entry. An item added twice has two entries, and RemoveLeaf takes out one of them per call.
void CPQueryList::AddLeaf(CPTreeLeaf *item) {
    if (item != nullptr && item->IsKindOf(RUNTIME_CLASS(CPTreeLeaf)))
        AddTail(item);
}

void CPQueryList::RemoveLeaf(CPTreeLeaf *item) {
    if (POSITION position = Find(item))
        RemoveAt(position);
}

CPTreeQuery *CPQueryList::FindQuery(AdQueryDefPtr query) {
    // No definition is no query: items that hold none yet must not match it.
    if (!query)
        return nullptr;
    for (POSITION position = GetHeadPosition(); position != nullptr;) {
        auto *item = static_cast<CPTreeLeaf *>(GetNext(position));
        if (!item->IsKindOf(RUNTIME_CLASS(CPTreeQuery)))
            continue;
        auto *queryItem = static_cast<CPTreeQuery *>(item);
        if (!(static_cast<AdQueryDefPtr>(*queryItem) != query))
            return queryItem;
    }
    return nullptr;
}

CPTreeReport *CPQueryList::FindReport(CCReport *report) {
    if (report == nullptr)
        return nullptr;
    for (POSITION position = GetHeadPosition(); position != nullptr;) {
        auto *item = static_cast<CPTreeLeaf *>(GetNext(position));
        if (!item->IsKindOf(RUNTIME_CLASS(CPTreeReport)))
            continue;
        auto *reportItem = static_cast<CPTreeReport *>(item);
        CCReport *held = *reportItem;
        // The two ids decide, not the object: a separate CCReport for query 12 and format 7 finds
        // the open item that holds the same pair.
        if (held != nullptr && held->GetQueryDefID() == report->GetQueryDefID() &&
            held->GetReportFormatID() == report->GetReportFormatID())
            return reportItem;
    }
    return nullptr;
}

CPTreeLeaf *CPQueryList::FindName(const CString &path) {
    for (POSITION position = GetHeadPosition(); position != nullptr;) {
        auto *item = static_cast<CPTreeLeaf *>(GetNext(position));
        if (item->MakeFullPathName() == path)
            return item;
    }
    return nullptr;
}

CPTreeLeaf *CPQueryList::FindLeaf(long id) {
    for (POSITION position = GetHeadPosition(); position != nullptr;) {
        auto *item = static_cast<CPTreeLeaf *>(GetNext(position));
        if (item->GetBucketID() == id)
            return item;
    }
    return nullptr;
}

CString CPQueryList::MakeUniqueName(const wchar_t *base) {
    CString candidate;
    int counter = 1;
    candidate.Format(L"%s %d", base, counter);
    for (bool clash = true; clash;) {
        clash = false;
        for (POSITION position = GetHeadPosition(); position != nullptr;) {
            auto *item = static_cast<CPTreeLeaf *>(GetNext(position));
            if (item->GetName() == candidate) {
                ++counter;
                candidate.Format(L"%s %d", base, counter);
                clash = true;
                // The scan starts again at the head because an item already passed may have the
                // new candidate. With "Query 2" listed before "Query 1", "Query 1" clashes at the
                // second entry, "Query 2" then at the first, and "Query 3" is given.
                break;
            }
        }
    }
    return candidate;
}

int CPQueryList::AnyModified() {
    int mayClose = 0;
    // SendMessage returns after the window has handled the message, so a local can be passed by
    // address. With no window or no answer it stays 0 and the items decide.
    if (CWnd *main = AfxGetMainWnd(); CWnd::GetSafeHwndOf(main) != nullptr)
        main->SendMessage(UM_FORMMSG, kFormMsgMayClose, reinterpret_cast<LPARAM>(&mayClose));
    if (mayClose != 0)
        return 0;
    for (POSITION position = GetHeadPosition(); position != nullptr;) {
        auto *item = static_cast<CPTreeLeaf *>(GetNext(position));
        if (item->IsModified())
            return 1;
    }
    return 0;
}

int CPQueryList::QuerySaveAll() {
    if (AnyModified() == 0)
        return 1;
    deskpanes::SaveDialogSeam &dialog = deskpanes::SaveDialogHook();
    if (!dialog) {
        deskpanes::RefuseMissingPart(IDS_PART_SAVE_DIALOG);
        return 0;
    }
    // Any answer but Cancel goes on to clear the flags of all items, so the saving itself has to
    // happen inside the dialog call.
    if (dialog(*this, m_owner) == IDCANCEL)
        return 0;
    for (POSITION position = GetHeadPosition(); position != nullptr;) {
        auto *item = static_cast<CPTreeLeaf *>(GetNext(position));
        item->SetModified(0);
    }
    return 1;
}

void CPQueryList::SaveAll() {
    for (POSITION position = GetHeadPosition(); position != nullptr;) {
        auto *item = static_cast<CPTreeLeaf *>(GetNext(position));
        // The caller is not told of a refusal; the items after it are not tried.
        if (!item->Save(0))
            break;
    }
}
