// The record form view's actions over selected rows (see CPFormView.h): the batch that loads each
// selected row's record into the form, puts it into the action, and either shows it for the
// person or carries the first record's changes over and commits it without showing it.
//
// The road of one record: DoMultipleActions asks the grid to show the next row (UM_DISPLAYFORM
// with reload 1); the document loads the record and updates the view with hint 0x20, where the
// view calls RunBatchStep. RunBatchStep answers FALSE when the record is finished (done by the
// action, committed automatically, or left alone) and the next row has been asked for with a
// posted UM_DOMULTIPLEACTIONS; TRUE when the record is to be shown for the person: the view then
// shows it (113), puts the sheet into editing (115), renames the revert button "Skip" (116) and
// enters state 2. When the person finishes the record (form notifications or the save prompt) the
// view calls CheckForChanges and posts UM_DOMULTIPLEACTIONS again.
#include "CPFormView.h"

#include "CGridView.h"
#include "CPFormDoc.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdMetadataFunctions.h>
#include <AdStringList.h>
#include <AdUserDataFunctions.h>
#include <RFormProtocol.h>
#include <RFormSheet.h>

#include <algorithm>

namespace {

// Record hooks read this session value to know that a propagating batch changes the record.
constexpr const wchar_t *kBatchModeValue = L"vlmr_MultiModifyBatchMode";

// The grid view of the document while its window lives; null once the grid (or the document)
// went away under a running batch.
CGridView *LiveGrid(CPFormDoc *document) {
    if (document == nullptr)
        return nullptr;
    auto *grid = DYNAMIC_DOWNCAST(CGridView, document->GetView(RUNTIME_CLASS(CGridView)));
    return grid != nullptr && ::IsWindow(grid->GetSafeHwnd()) ? grid : nullptr;
}

AdEntityPtr RecordOf(CPFormDoc *document) {
    return document != nullptr ? document->GetEntity() : AdEntityPtr();
}

// Whether the field takes part in carrying changes over: everything a person types or picks,
// but not attachments, states, history or the fields the store keeps to itself.
bool CarriesOver(const AdEntity &record, const CString &field) {
    if (record.GetFieldRequiredness(field) == AD_LEAVE_ALONE)
        return false;
    const AdFieldType_t type = record.GetFieldType(field);
    return (type >= AD_FIELD_TEXT && type <= AD_FIELD_REFERENCE_LIST) ||
           type == AD_FIELD_DISPLAY_ID;
}

CString FieldTextOf(const AdEntity &record, const CString &field) {
    return record.GetFieldValue(field)->GetValue();
}

// Items of `before` and `now` that pair up (exact, each item of `now` with the first equal one
// left in `before`) are dropped from both; what is left was removed and added.
void DiffListItems(const CString &before, const CString &now, CString &removed, CString &added) {
    CStringArray old, current;
    AdSplitString(before, L"\n", old);
    AdSplitString(now, L"\n", current);
    CStringArray left;
    for (INT_PTR i = 0; i < current.GetSize(); ++i) {
        INT_PTR match = -1;
        for (INT_PTR j = 0; j < old.GetSize() && match < 0; ++j) {
            if (old[j] == current[i])
                match = j;
        }
        if (match >= 0)
            old.RemoveAt(match);
        else
            left.Add(current[i]);
    }
    removed = JoinLines(old);
    added = JoinLines(left);
}

// Runs `apply` on each item of the "\n"-joined list kept for `field` in `items`.
template <class F> void ForEachItem(CMapStringToString &items, const CString &field, F &&apply) {
    CString joined;
    if (!items.Lookup(field, joined))
        return;
    CStringArray parts;
    AdSplitString(joined, L"\n", parts);
    for (INT_PTR i = 0; i < parts.GetSize(); ++i)
        apply(parts[i]);
}

} // namespace

LRESULT CPFormView::DoMultipleActions(WPARAM, LPARAM) {
    CPFormDoc *document = GetDocument();
    CGridView *grid = LiveGrid(document);
    if (m_batchAction == nullptr || grid == nullptr) {
        EndMultipleActions();
        return 0;
    }
    AdSessionPtr session = GetSession();
    while (m_batchAction != nullptr && m_selectedRows.GetSize() > 0) {
        const DWORD row = m_selectedRows[0];
        // A record deleted meanwhile re-fetches as null: the row is passed over without a word
        // (the document would report an id that names no record). The row is read with its own
        // record type: in a family's result it need not be the action's.
        CString entityDefName;
        const CString dbid = grid->GetDBIDfromRow(row, entityDefName, nullptr);
        const bool exists = DeskpanesSilent<bool>([&] {
            return !dbid.IsEmpty() && session != nullptr &&
                   GetEntityById(session, ::GetEntityDef(session, entityDefName), _wtol(dbid)) !=
                       nullptr;
        });
        const LRESULT shown = exists ? grid->SendMessage(UM_DISPLAYFORM, 1, row) : 0;
        // Showing the record may have ended the batch (a refused action answered No), which
        // emptied the rows.
        if (m_selectedRows.GetSize() > 0 && m_selectedRows[0] == row)
            m_selectedRows.RemoveAt(0);
        if (shown != 0)
            return 0;
        grid = LiveGrid(GetDocument());
        if (grid == nullptr)
            break;
    }
    EndMultipleActions();
    return 0;
}

BOOL CPFormView::RunBatchStep() {
    CPFormDoc *document = GetDocument();
    AdEntityPtr record = RecordOf(document);
    if (m_batchAction == nullptr || record == nullptr)
        return TRUE;
    if (m_propagate) {
        if (AdSessionPtr session = GetSession())
            session->SetNameValue(kBatchModeValue, record->GetDisplayName());
    }
    if (EditEntity(m_batchAction) == 0 || PreUpdateEntity() == 0) {
        // The action may have ended the batch itself (No to the continue question).
        if (m_batchAction != nullptr)
            PostMessage(UM_DOMULTIPLEACTIONS);
        return FALSE;
    }
    return TRUE;
}

int CPFormView::PreUpdateEntity() {
    if (m_batchAction == nullptr || !m_propagate)
        return 1;
    CPFormDoc *document = GetDocument();
    AdEntityPtr record = RecordOf(document);
    if (record == nullptr)
        return 1;

    if (m_snapshotPending) {
        m_changes.RemoveAll();
        CStringArray names;
        record->GetFieldNames(names);
        for (INT_PTR i = 0; i < names.GetSize(); ++i) {
            const CString &field = names[i];
            DeskpanesSilent<int>([&] {
                if (CarriesOver(*record, field))
                    m_changes.SetAt(field, FieldTextOf(*record, field));
                return 0;
            });
        }
        return 1;
    }

    for (POSITION pos = m_changes.GetStartPosition(); pos != nullptr;) {
        CString field, value;
        m_changes.GetNextAssoc(pos, field, value);
        DeskpanesReported<int>([&] {
            if (record->GetFieldType(field) != AD_FIELD_REFERENCE_LIST) {
                record->SetFieldValue(field, value, 1);
                return 0;
            }
            // The list's items are carried as the first record's removals and additions, so
            // whatever else this record's list holds stays.
            DeskpanesSilent<int>([&] {
                ForEachItem(m_listRemovals, field,
                            [&](const CString &item) { record->DeleteFieldValue(field, item, 1); });
                ForEachItem(m_listAdditions, field,
                            [&](const CString &item) { record->AddFieldValue(field, item, 1); });
                return 0;
            });
            return 0;
        });
    }
    if (!m_autoCommit)
        return 1;

    try {
        // A record that does not validate is shown so the person can correct it; the sheet
        // shows what is wrong.
        if (!record->Validate().IsEmpty())
            return 1;
        int result = 0;
        const CString error = record->Commit();
        if (!error.IsEmpty()) {
            AfxMessageBox(error, MB_OK);
            result = record->IsEditable() ? 1 : 0;
        }
        UpdateRowFromEntity(record);
        return result;
    } catch (CException *caught) {
        record->Revert();
        deskpanes::ReportCaught(caught);
    }
    return 1;
}

void CPFormView::CheckForChanges() {
    if (!m_snapshotPending || m_batchAction == nullptr || !m_propagate) {
        m_snapshotPending = 0;
        return;
    }
    m_listRemovals.RemoveAll();
    m_listAdditions.RemoveAll();
    CPFormDoc *document = GetDocument();
    AdEntityPtr record = RecordOf(document);
    CStringArray fields;
    for (POSITION pos = m_changes.GetStartPosition(); pos != nullptr;) {
        CString field, before;
        m_changes.GetNextAssoc(pos, field, before);
        fields.Add(field);
    }
    for (INT_PTR i = 0; i < fields.GetSize() && record != nullptr; ++i) {
        const CString &field = fields[i];
        CString before;
        m_changes.Lookup(field, before);
        // A field that cannot be read keeps its value from before the edit.
        DeskpanesSilent<int>([&] {
            const CString now = FieldTextOf(*record, field);
            CString stripped = now;
            stripped.Remove(L'\r');
            if (now == before || stripped == before) {
                m_changes.RemoveKey(field);
            } else if (record->GetFieldType(field) == AD_FIELD_REFERENCE_LIST) {
                CString removed, added;
                DiffListItems(before, now, removed, added);
                if (!removed.IsEmpty())
                    m_listRemovals.SetAt(field, removed);
                if (!added.IsEmpty())
                    m_listAdditions.SetAt(field, added);
            } else {
                m_changes.SetAt(field, now);
            }
            return 0;
        });
    }
    m_snapshotPending = 0;
}

void CPFormView::EndMultipleActions() {
    CPFormDoc *document = GetDocument();
    AdEntityPtr record = RecordOf(document);
    // The batch never leaves a record in an action behind it: one it put into edit and did not
    // finish (the window going, the grid gone between records) is reverted here. Ending an edit
    // of a single record reverts nothing.
    if (m_batchAction != nullptr && record != nullptr) {
        DeskpanesSilent<int>([&] {
            if (record->IsEditable())
                record->Revert();
            return 0;
        });
    }
    m_batchAction = nullptr;
    m_snapshotPending = 0;
    m_propagate = 0;
    m_autoCommit = 0;
    if (AdSessionPtr session = GetSession())
        session->SetNameValue(kBatchModeValue, L"");
    m_selectedRows.RemoveAll();
    ChangeState(Showing);

    if (m_formSheet != nullptr && ::IsWindow(m_formSheet->GetSafeHwnd())) {
        m_formSheet->SetEntityModified(0);
        CString caption;
        caption.LoadString(IDS_BATCH_REVERT_CAPTION);
        lumarc::rform::RFormButtonCaption revert{lumarc::rform::kRevertButton, caption};
        m_formSheet->SendMessage(lumarc::rform::kFormCmd, lumarc::rform::kFormSetCaption,
                                 reinterpret_cast<LPARAM>(&revert));
        ShowDocumentRecord();
    }
    RepaintBeam();

    CGridView *grid = LiveGrid(document);
    if (grid == nullptr)
        return;
    // The grid reads the id when the post arrives: it points into the view's own copy, which
    // stays put until the view goes (the grid's queue goes with the frame, before the view),
    // never into the document's string, which the next record replaces.
    const CString &dbid = document->GetDBID();
    const int length = std::min<int>(dbid.GetLength(), kPostedIdCapacity - 1);
    wmemcpy(m_postedFormId, dbid.GetString(), length);
    m_postedFormId[length] = L'\0';
    grid->PostMessage(UM_FORMSETID, 0, reinterpret_cast<LPARAM>(m_postedFormId));
}

void CPFormView::OnEndMultipleActions() {
    if (m_formSheet != nullptr && ::IsWindow(m_formSheet->GetSafeHwnd())) {
        AdEntityPtr record = m_formSheet->GetEntity();
        if (record != nullptr && record->IsEditable())
            record->Revert();
    }
    EndMultipleActions();
}

void CPFormView::OnUpdateEndMultipleActions(CCmdUI *pCmdUI) {
    CString text;
    text.LoadString(m_batchAction != nullptr ? IDS_BATCH_SKIP_ALL : IDS_BATCH_REVERT);
    pCmdUI->SetText(text);
    int allowed = 0;
    OnCmdMsg(UM_CANREVERTSKIPALL, CN_COMMAND, &allowed, nullptr);
    pCmdUI->Enable(allowed != 0);
}

void CPFormView::DeleteSelection() {
    CPFormDoc *document = GetDocument();
    CWaitCursor wait;
    while (m_batchAction != nullptr && m_selectedRows.GetSize() > 0) {
        // The confirmation or a refusal's message box lets the person close the window.
        CGridView *grid = LiveGrid(document);
        if (grid == nullptr)
            break;
        const ROWCOL row = m_selectedRows[0];
        m_selectedRows.RemoveAt(0);
        ROWCOL currentRow = 0, column = 0;
        grid->GetCurrentCell(currentRow, column);
        CString entityDefName;
        const CString dbid = grid->GetDBIDfromRow(row, entityDefName, nullptr);
        if (dbid.IsEmpty() || !document->DeleteEntity(m_batchAction, dbid))
            continue;
        if (AdResultSetPtr rows = document->GetResultSet())
            rows->MarkDeleted(_wtol(dbid));
        grid = LiveGrid(document);
        if (grid == nullptr)
            break;
        grid->SetCurrentCell(row, column);
        grid->SetFocus();
        grid->RedrawRowCol(CGXRange().SetRows(row));
    }
    EndMultipleActions();
}
