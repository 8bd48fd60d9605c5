// The services of CUtils around the submission of new records: the person's saved default values
// (input templates, one workspace item per field) and the queries of the records submitted in
// this session, one per record type, kept in the submitted-records map.
#include "CUtils.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CPTreeQuery.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdStringList.h>
#include <AdWorkspaceFunctions.h>

#include <vector>

namespace {

constexpr int kInputTemplate = 128;

// The user's input templates of the record type, in the store's order.
void ListTemplates(AdSessionPtr session, AdEntityDef *entityDef, CDWordArray &ids) {
    GetBucketIds(session, CPBuckets(session).GetUserID(), nullptr, kInputTemplate, entityDef, ids);
}

} // namespace

int CUtils::HasDefaultValues(AdEntityPtr record) {
    return DeskpanesSilent<int>([&] {
        CDWordArray ids;
        ListTemplates(m_session, record->GetEntityDef(), ids);
        return ids.GetSize() > 0 ? 1 : 0;
    });
}

void CUtils::FillInDefaultValues(AdEntityPtr record) {
    CDWordArray ids;
    if (!DeskpanesReported<bool>([&] {
            ListTemplates(m_session, record->GetEntityDef(), ids);
            return true;
        }))
        return;
    CPBuckets buckets(m_session);
    const INT_PTR count = ids.GetSize();
    for (INT_PTR index = 0; index < count; ++index) {
        AdBucketPtr item = buckets.GetBucket(static_cast<long>(ids[index]));
        if (!item)
            continue;
        CString name = item->GetName();
        int separator = name.Find(L';');
        if (separator < 0)
            continue;
        CString field = name.Left(separator);
        // Only the values of the last template ask the record to finish its update.
        int last = index == count - 1 ? 1 : 0;
        // A value the record refuses is dropped; the next one goes on.
        DeskpanesSilent<int>([&] {
            CString value = item->GetString();
            if (record->GetFieldType(field) == AD_FIELD_REFERENCE_LIST) {
                CStringArray values;
                AdSplitString(value, L"\n", values);
                for (INT_PTR part = 0; part < values.GetSize(); ++part)
                    record->AddFieldValue(field, values[part], last);
            } else {
                record->SetFieldValue(field, value, last);
            }
            return 1;
        });
    }
}

void CUtils::SaveDefaultValues(AdEntityPtr record) {
    CString site;
    if (!HasUserMastership(&site)) {
        CString text;
        AfxFormatString1(text, IDS_DEFAULTS_NOT_MASTERED, site);
        AfxMessageBox(text, MB_OK);
        return;
    }
    AdEntityDef *entityDef = record->GetEntityDef();
    CPBuckets buckets(m_session);
    // The old templates go only once the new ones are all stored: a failure on the way removes
    // what was written and keeps the old defaults, so nothing is lost.
    CDWordArray old;
    if (!DeskpanesReported<bool>([&] {
            ListTemplates(m_session, entityDef, old);
            return true;
        }))
        return;
    std::vector<long> written;
    bool complete = true;
    auto removeWritten = [&] {
        for (long id : written)
            buckets.DeleteBucket(id);
    };
    // Failures of reading the record's fields reach the caller, without new templates left.
    try {
        CStringArray names;
        record->GetFieldNames(names);
        for (INT_PTR index = 0; index < names.GetSize() && complete; ++index) {
            AdFieldInfoPtr info = record->GetFieldValue(names[index]);
            if (info->GetValueStatus() != AD_HAS_VALUE ||
                info->GetRequiredness() == AD_LEAVE_ALONE || info->GetType() == AD_FIELD_DATE_TIME)
                continue;
            CString value;
            if (info->GetType() == AD_FIELD_REFERENCE_LIST) {
                CStringArray values;
                info->GetValue(values);
                AdCStringArrayToCString(values, value, L"\n");
            } else {
                value = info->GetValue();
            }
            AdBucketPtr made = buckets.BuildInputTemplateBucket(entityDef, names[index], value);
            if (made)
                written.push_back(made->GetDbId());
            else
                complete = false;
        }
    } catch (CException *) {
        removeWritten();
        throw;
    }
    if (!complete) {
        removeWritten();
        return;
    }
    for (INT_PTR index = 0; index < old.GetSize(); ++index)
        buckets.DeleteBucket(static_cast<long>(old[index]));
}

void CUtils::AddNewSubmitID(AdEntityDef *entityDef, const wchar_t *field, const wchar_t *value) {
    if (m_pEntityDefToQueryDef == nullptr)
        return;
    void *held = nullptr;
    if (m_pEntityDefToQueryDef->Lookup(entityDef, held)) {
        AdQueryDefPtr query = *static_cast<AdQueryDefPtr *>(held);
        AddToFilter(query, field, value);
        if (!IsLeafListEmpty())
            if (CPTreeQuery *open = GetLeafList().FindQuery(query))
                open->Requery(1, 1);
        return;
    }
    AdQueryDefPtr query = BuildQueryDef(0, 0, entityDef, nullptr);
    if (!query)
        return;
    if (query->GetFieldCount() <= 1)
        for (const wchar_t *extra : {L"ID", L"state", L"name", L"headline"})
            AddFieldToQuery(query, extra);
    query->SetFilterStyle(2);
    AddToFilter(query, field, value);
    (*m_pEntityDefToQueryDef)[entityDef] = new AdQueryDefPtr(query);
}

AdQueryDefPtr CUtils::GetSubmitQuery() {
    AdEntityDef *entityDef = GetEntityDef(0, 1, 0, 0);
    if (entityDef == nullptr)
        return nullptr;
    void *held = nullptr;
    if (m_pEntityDefToQueryDef != nullptr && m_pEntityDefToQueryDef->Lookup(entityDef, held))
        return *static_cast<AdQueryDefPtr *>(held);
    AfxMessageBox(IDS_NO_RECENT_SUBMISSIONS, MB_OK);
    return nullptr;
}

void CUtils::RunSubmitQuery(AdQueryDefPtr query) {
    CString name;
    name.LoadString(IDS_RECENT_SUBMISSIONS);
    // The map keeps owning the query: the item that shows it only borrows it.
    RunQueryItem(query, name, 1, true);
}

void CUtils::EmptySubmitMap() {
    POSITION position = m_pEntityDefToQueryDef->GetStartPosition();
    while (position != nullptr) {
        void *key = nullptr;
        void *held = nullptr;
        m_pEntityDefToQueryDef->GetNextAssoc(position, key, held);
        delete static_cast<AdQueryDefPtr *>(held);
    }
    m_pEntityDefToQueryDef->RemoveAll();
}
