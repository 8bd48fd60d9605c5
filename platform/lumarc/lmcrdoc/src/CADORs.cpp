// The record source of a report (see CADORs.h): a copy of the report's query whose columns are
// the format's fields, read row by row through a small window of the result set, and its
// automation face (ReportRecordSource.h), written by hand from a table of member names.
#include "CADORs.h"

#include "CReportFormat.h"
#include "lmcrdoc.h"

#include <AdFieldDef.h>
#include <AdQueryFunctions.h>
#include <ReportRecordSource.h>
#include <atlbase.h>

#include <atomic>
#include <vector>

namespace {

// Rows read at a time and kept in memory: the rest of a long run waits in the result set's
// spill on disk, so a report of any size reads in bounded memory.
constexpr long kRowsAtATime = 256;

// The text of a failure, for the automation caller that cannot catch it.
CString FailureText(CException *failure) {
    wchar_t text[1024] = {};
    if (!failure->GetErrorMessage(text, 1024))
        return L"The record source could not read its rows.";
    return text;
}

} // namespace

struct CADORs::State {
    struct Field {
        CString name;
        AdFieldType_t type;
    };
    std::vector<Field> fields;
    AdResultSetPtr results; // null: fields only
    bool started = false;
    bool onRow = false;
    bool atEnd = false;

    bool ValidField(int field) const {
        return field >= 0 && field < static_cast<int>(fields.size());
    }

    BOOL NextRow() {
        if (!results || atEnd)
            return FALSE;
        if (!started) {
            results->Execute();
            started = true;
        }
        onRow = false;
        // A failure leaves the source short of its end, so the next call fails again rather than
        // passing a cut run off as a complete one.
        int status = AD_ROW_NONE;
        results->MoveNext(status);
        onRow = status == AD_ROW_OK;
        atEnd = !onRow;
        return onRow ? TRUE : FALSE;
    }

    CString GetValue(int field) const {
        CString text;
        if (onRow && ValidField(field))
            results->GetColumnText(field + 1, text, 0);
        return text;
    }
};

namespace {

enum : DISPID {
    kDispFieldCount = 1,
    kDispFieldName = 2,
    kDispFieldType = 3,
    kDispNextRow = 4,
    kDispValue = 5
};

// The automation face. It holds the source's state, so a caller that keeps it past the source
// still reads a live result set, never freed memory.
class RecordSourceObject final : public IDispatch {
public:
    explicit RecordSourceObject(std::shared_ptr<CADORs::State> state) : m_state(std::move(state)) {}
    RecordSourceObject(const RecordSourceObject &) = delete;
    RecordSourceObject &operator=(const RecordSourceObject &) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (object == nullptr)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IDispatch) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT *count) override {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **info) override {
        if (info != nullptr)
            *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                        EXCEPINFO *exception, UINT *argumentError) override;

private:
    ~RecordSourceObject() = default;

    std::atomic<ULONG> m_references{1};
    std::shared_ptr<CADORs::State> m_state;
};

STDMETHODIMP RecordSourceObject::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID,
                                               DISPID *ids) {
    if (names == nullptr || ids == nullptr || count == 0)
        return E_INVALIDARG;
    static const struct {
        const wchar_t *name;
        DISPID id;
    } kMembers[] = {{lumarc::report::kFieldCountMember, kDispFieldCount},
                    {lumarc::report::kFieldNameMember, kDispFieldName},
                    {lumarc::report::kFieldTypeMember, kDispFieldType},
                    {lumarc::report::kNextRowMember, kDispNextRow},
                    {lumarc::report::kValueMember, kDispValue}};
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    // The members take no named arguments.
    if (count > 1 || names[0] == nullptr)
        return DISP_E_UNKNOWNNAME;
    for (const auto &member : kMembers)
        if (CString(names[0]).CompareNoCase(member.name) == 0) {
            ids[0] = member.id;
            return S_OK;
        }
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP RecordSourceObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                                        VARIANT *result, EXCEPINFO *exception,
                                        UINT *argumentError) {
    if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0)
        return DISP_E_MEMBERNOTFOUND;
    const UINT argumentCount = params != nullptr ? params->cArgs : 0;
    const UINT wanted = id == kDispFieldCount || id == kDispNextRow ? 0 : 1;
    if (id < kDispFieldCount || id > kDispValue)
        return DISP_E_MEMBERNOTFOUND;
    if (argumentCount != wanted)
        return DISP_E_BADPARAMCOUNT;
    int field = -1;
    if (wanted == 1) {
        CComVariant number;
        if (FAILED(VariantChangeType(&number, &params->rgvarg[0], 0, VT_I4))) {
            if (argumentError != nullptr)
                *argumentError = 0;
            return DISP_E_TYPEMISMATCH;
        }
        field = number.lVal;
        if (!m_state->ValidField(field))
            return DISP_E_BADINDEX;
    }
    CComVariant answer;
    try {
        switch (id) {
        case kDispFieldCount:
            answer = CComVariant(static_cast<int>(m_state->fields.size()), VT_I4);
            break;
        case kDispFieldName:
            answer = CComVariant(m_state->fields[static_cast<size_t>(field)].name.GetString());
            break;
        case kDispFieldType:
            answer = CComVariant(static_cast<int>(m_state->fields[static_cast<size_t>(field)].type),
                                 VT_I4);
            break;
        case kDispNextRow:
            answer = CComVariant(m_state->NextRow() != FALSE);
            break;
        default: // Value: every other id was refused above
            answer = CComVariant(m_state->GetValue(field).GetString());
            break;
        }
    } catch (CException *failure) {
        // No exception crosses the automation boundary: the caller gets the store's text.
        const CString text = FailureText(failure);
        failure->Delete();
        if (exception != nullptr) {
            *exception = EXCEPINFO{};
            exception->bstrSource = SysAllocString(L"Report record source");
            exception->bstrDescription = SysAllocString(text.GetString());
            exception->scode = E_FAIL;
        }
        return DISP_E_EXCEPTION;
    }
    return result != nullptr ? VariantCopy(result, &answer) : S_OK;
}

} // namespace

CADORs::CADORs() : m_state(std::make_shared<State>()) {}
CADORs::~CADORs() = default;

IDispatch *CADORs::GetDispatch() { return new RecordSourceObject(m_state); }

AdResultSetPtr CADORs::GetResultSet() const { return m_state->results; }

BOOL CADORs::CopyPromptedValues(const AdResultSet &prompted) {
    if (!m_state->results || m_state->started)
        return FALSE;
    // The source's query is a copy, whose comparisons have ids of their own: answers are matched
    // by position among the prompted comparisons, once those are known to be the same.
    const std::vector<AdFieldFilter *> mine = m_state->results->GetPromptedFilters();
    const std::vector<AdFieldFilter *> theirs = prompted.GetPromptedFilters();
    if (mine.size() != theirs.size())
        return FALSE;
    for (size_t i = 0; i < mine.size(); ++i) {
        const AdFieldPath *a = mine[i]->GetFieldPath();
        const AdFieldPath *b = theirs[i]->GetFieldPath();
        if (mine[i]->GetCompOp() != theirs[i]->GetCompOp() || (a == nullptr) != (b == nullptr) ||
            (a != nullptr && a->GetName().CompareNoCase(b->GetName()) != 0))
            return FALSE;
    }
    m_state->results->ClearPromptedValues();
    for (size_t i = 0; i < theirs.size(); ++i) {
        CStringArray values;
        if (prompted.GetPromptedValue(theirs[i], values))
            m_state->results->SetPromptedValue(static_cast<int>(i), values);
    }
    return TRUE;
}

int CADORs::GetFieldCount() const { return static_cast<int>(m_state->fields.size()); }

CString CADORs::GetFieldName(int field) const {
    return m_state->ValidField(field) ? m_state->fields[static_cast<size_t>(field)].name
                                      : CString();
}

AdFieldType_t CADORs::GetFieldType(int field) const {
    return m_state->ValidField(field) ? m_state->fields[static_cast<size_t>(field)].type
                                      : AD_FIELD_TEXT;
}

BOOL CADORs::NextRow() { return m_state->NextRow(); }

CString CADORs::GetValue(int field) const { return m_state->GetValue(field); }

CADORs *CreateADORsFromQueryDef(AdQueryDefPtr query, CReportFormat *format, int withRows, int) {
    if (!query || format == nullptr || !query->GetDeclaredSQL().IsEmpty())
        return nullptr;
    AdEntityDef *primary = query->GetPrimaryEntity();
    if (primary == nullptr)
        return nullptr;
    if (!format->GetEntityDefName().IsEmpty() &&
        format->GetEntityDefName().CompareNoCase(primary->GetName()) != 0)
        return nullptr;

    // The caller's definition stays as it is: the source runs a copy with the format's columns.
    AdSessionPtr session = query->GetSession();
    AdQueryDefPtr copy = CopyQueryDef(session, query);
    while (copy->GetFieldCount() > 0)
        copy->RemoveField(1);
    copy->DeleteChartParams();
    copy->SetDbIdFirst(0);

    std::unique_ptr<CADORs> source(new CADORs());
    std::vector<AdQueryFieldDef *> columns;
    for (int i = 0; i < format->GetFieldCount(); ++i) {
        const CReportFldDscr *field = format->GetFieldDscr(i);
        AdFieldPath *path = primary->GetFieldPath(field->GetName(), 0);
        if (path == nullptr || !AdIsFieldPathLegalForQuery(path))
            return nullptr;
        AdQueryFieldDef *column = copy->BuildField(path, 0);
        column->SetIsShown(1);
        columns.push_back(column);
        source->m_state->fields.push_back({field->GetName(), column->GetFieldType()});
    }

    // Groups first, so a group's rows arrive together; then the sort keys. A key on a field
    // already ordered keeps its first place.
    const lumarc::report::ReportLayout layout = ReportLayoutOf(*format);
    int rank = 0;
    auto orderBy = [&](const CString &name, AdSort_t direction) {
        const int field = format->FindField(name);
        if (field < 0)
            return;
        AdQueryFieldDef *column = columns[static_cast<size_t>(field)];
        if (column->GetSortType() == AD_SORT_NONE) {
            column->SetSortType(direction);
            column->SetSortOrder(++rank);
        }
    };
    for (const CString &group : layout.groups)
        orderBy(group, AD_SORT_ASC);
    for (const lumarc::report::LayoutSort &sort : layout.sorts)
        orderBy(sort.field,
                sort.order == CReportFormat::SortDescending ? AD_SORT_DESC : AD_SORT_ASC);

    if (withRows != 0) {
        AdResultSetPtr results = BuildResultSet(session, copy);
        results->SetBufferSize(kRowsAtATime);
        results->SetMaxRowsInMemory(kRowsAtATime);
        source->m_state->results = results;
    }
    return source.release();
}
