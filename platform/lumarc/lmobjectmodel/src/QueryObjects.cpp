// The query definition, filter group and result set objects over lmquery.
#include "QueryObjects.h"

#include <AdEntityDef.h>

namespace lumarc::objectmodel {

AdBoolOp_t BoolOpOf(LONG value) {
    if (value != AD_BOOL_OP_AND && value != AD_BOOL_OP_OR)
        Refuse(L"The filter operator must be 1 (AND) or 2 (OR).");
    return static_cast<AdBoolOp_t>(value);
}

// ---- query definition ----

IDispatch *CQueryDefObject::Make(AdSessionPtr session, AdQueryDefPtr queryDef) {
    CComObject<CQueryDefObject> *object = NewObject<CQueryDefObject>();
    object->m_session = session;
    object->m_def = queryDef;
    return Handed<CQueryDefObject, IOMQueryDef>(object);
}

STDMETHODIMP CQueryDefObject::BuildField(BSTR fieldName) {
    return Run([&] { m_def->BuildField(static_cast<const wchar_t *>(Text(fieldName))); });
}

STDMETHODIMP CQueryDefObject::BuildFilterOperator(LONG boolOp, IDispatch **node) {
    return Run([&] {
        AdFilterNode *top = m_def->BuildFilter(nullptr, BoolOpOf(boolOp));
        *node = CFilterNodeObject::Make(m_def, top);
    });
}

// The definition's own filter goes under the new top, so rows must satisfy both.
STDMETHODIMP CQueryDefObject::CreateTopNode(LONG boolOp, IDispatch **node) {
    return Run([&] {
        AdBoolOp_t op = BoolOpOf(boolOp);
        AdFilterNode *previous = m_def->GetTopFilterNode();
        AdFilterNode *top = m_def->BuildFilter(nullptr, AD_BOOL_OP_AND);
        if (previous)
            previous->SetParent(top);
        // Comparisons added to the node are joined by the operator asked for.
        AdFilterNode *group = top;
        if (previous && op != AD_BOOL_OP_AND)
            group = m_def->BuildFilter(top, op);
        else
            top->SetBoolOp(op);
        *node = CFilterNodeObject::Make(m_def, group);
    });
}

STDMETHODIMP CQueryDefObject::GetPrimaryEntityDefName(BSTR *name) {
    return Run([&] { *name = NewText(m_def->GetPrimaryEntity()->GetName()); });
}

// ---- filter group ----

IDispatch *CFilterNodeObject::Make(AdQueryDefPtr queryDef, AdFilterNode *node) {
    CComObject<CFilterNodeObject> *object = NewObject<CFilterNodeObject>();
    object->m_def = queryDef;
    object->m_node = node;
    return Handed<CFilterNodeObject, IOMFilterNode>(object);
}

namespace {

// The texts of a filter value: each element of an array, or the one value as text.
std::vector<CString> FilterValues(const VARIANT &value) {
    std::vector<CString> texts;
    VARIANT view = value;
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal)
        view = *value.pvarVal;
    if (view.vt == VT_EMPTY || view.vt == VT_NULL ||
        (view.vt == VT_ERROR && view.scode == DISP_E_PARAMNOTFOUND))
        return texts;
    if (view.vt & VT_ARRAY) {
        SAFEARRAY *array = (view.vt & VT_BYREF) ? *view.pparray : view.parray;
        VARTYPE type = VT_EMPTY;
        LONG low = 0, high = -1;
        if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) ||
            FAILED(SafeArrayGetLBound(array, 1, &low)) ||
            FAILED(SafeArrayGetUBound(array, 1, &high)))
            Refuse(L"The filter value is not a list of values.");
        for (LONG i = low; i <= high; ++i) {
            CComVariant element;
            if (type == VT_VARIANT)
                SafeArrayGetElement(array, &i, &element);
            else if (type == VT_BSTR) {
                BSTR text = nullptr;
                SafeArrayGetElement(array, &i, &text);
                element.vt = VT_BSTR;
                element.bstrVal = text;
            } else {
                Refuse(L"The filter value is not a list of values.");
            }
            for (const CString &text : FilterValues(element))
                texts.push_back(text);
        }
        return texts;
    }
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &view, 0, VT_BSTR)))
        Refuse(L"The filter value cannot be read as text.");
    texts.push_back(Text(text.bstrVal));
    return texts;
}

} // namespace

STDMETHODIMP CFilterNodeObject::BuildFilter(BSTR fieldName, LONG compOp, VARIANT value) {
    return Guarded(IID_IOMFilterNode, kSessionSource, [&] {
        if (compOp < AD_COMP_OP_EQ || compOp > AD_COMP_OP_NOT_IN)
            Refuse(L"The comparison operator must be a number from 1 to 14.");
        std::vector<CString> values = FilterValues(value);
        AdFieldFilter *filter =
            m_def->BuildFilter(m_node, static_cast<const wchar_t *>(Text(fieldName)),
                               static_cast<AdCompOp_t>(compOp), nullptr);
        for (const CString &text : values)
            filter->AddValue(text);
    });
}

STDMETHODIMP CFilterNodeObject::BuildFilterOperator(LONG boolOp, IDispatch **node) {
    return Guarded(IID_IOMFilterNode, kSessionSource, [&] {
        AdFilterNode *group = m_def->BuildFilter(m_node, BoolOpOf(boolOp));
        *node = Make(m_def, group);
    });
}

// ---- result set ----

IDispatch *CResultSetObject::Make(AdResultSetPtr rows) {
    CComObject<CResultSetObject> *object = NewObject<CResultSetObject>();
    object->m_rows = rows;
    return Handed<CResultSetObject, IOMResultSet>(object);
}

STDMETHODIMP CResultSetObject::Execute() {
    return Run([&] {
        m_expanded.clear();
        m_position = 0;
        m_rows->Execute();
        m_executed = true;
    });
}

void CResultSetObject::ExpandCurrent() {
    m_expanded.clear();
    m_position = 0;
    AdQueryDefPtr def = m_rows->GetQueryDef();
    long columns = m_rows->GetColumnCount();
    m_expanded.emplace_back();
    for (long column = 1; column <= columns; ++column) {
        CString text;
        m_rows->GetColumnText(column, text);
        AdQueryFieldDef *field = def->GetFieldByResultPosition(column - def->GetDbIdFirst());
        bool list = field && field->GetFieldType() == AD_FIELD_REFERENCE_LIST;
        std::vector<CComVariant> values;
        if (list && text.Find(L'\n') >= 0) {
            int start = 0;
            for (;;) {
                int end = text.Find(L'\n', start);
                values.emplace_back(end < 0 ? text.Mid(start) : text.Mid(start, end - start));
                if (end < 0)
                    break;
                start = end + 1;
            }
        } else {
            int type = m_rows->GetColumnType(column);
            long number = 0;
            double real = 0;
            if (type == 4 && m_rows->GetColumnLong(column, &number))
                values.emplace_back(static_cast<LONG>(number));
            else if (type == 6 && m_rows->GetColumnDouble(column, &real))
                values.emplace_back(real);
            else
                values.emplace_back(static_cast<const wchar_t *>(text));
        }
        std::vector<std::vector<CComVariant>> grown;
        for (const auto &row : m_expanded)
            for (const CComVariant &value : values) {
                grown.push_back(row);
                grown.back().push_back(value);
            }
        m_expanded.swap(grown);
    }
}

STDMETHODIMP CResultSetObject::MoveNext(LONG *status) {
    return Run([&] {
        if (!m_executed)
            Refuse(L"The result set has not been executed.");
        if (m_position + 1 < m_expanded.size()) {
            ++m_position;
            *status = AD_ROW_OK;
            return;
        }
        int state = AD_ROW_NONE;
        do
            m_rows->MoveNext(state);
        while (state == AD_ROW_DELETED);
        if (state != AD_ROW_OK) {
            m_expanded.clear();
            m_position = 0;
            *status = AD_ROW_NONE;
            return;
        }
        ExpandCurrent();
        *status = AD_ROW_OK;
    });
}

STDMETHODIMP CResultSetObject::GetNumberOfColumns(LONG *count) {
    return Run([&] { *count = m_rows->GetColumnCount(); });
}

STDMETHODIMP CResultSetObject::GetColumnLabel(LONG column, BSTR *label) {
    return Run([&] { *label = NewText(m_rows->GetColumnLabel(column)); });
}

const std::vector<CComVariant> *CResultSetObject::CurrentRow() const {
    return m_position < m_expanded.size() ? &m_expanded[m_position] : nullptr;
}

STDMETHODIMP CResultSetObject::GetColumnValue(LONG column, VARIANT *value) {
    return Run([&] {
        const std::vector<CComVariant> *row = CurrentRow();
        if (!row)
            Refuse(L"The result set is not on a row.");
        if (column < 1 || static_cast<size_t>(column) > row->size())
            Refuse(L"There is no column of that number.");
        HRESULT hr = VariantCopy(value, &(*row)[static_cast<size_t>(column - 1)]);
        if (FAILED(hr))
            Refuse(L"Out of memory.");
    });
}

} // namespace lumarc::objectmodel
