// The query definition, filter group and result set objects over lmquery.
#include "QueryObjects.h"

#include <AdEntityDef.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace lumarc::objectmodel {

// Scripts reach queries through thin COM objects here: one adds result fields and filter groups to
// a platform definition, one adds comparisons and nested groups under a filter node, and one runs
// the definition and hands out its rows. Interface methods do their work inside Guarded, and
// Refuse ends a call on bad input. For rows the order is Execute, then MoveNext, then
// GetColumnValue. MoveNext fetches a record and lets ExpandCurrent count the rows it stands for;
// m_row, m_values, m_rowsOfRecord and m_position keep that place between calls, with m_row 0
// meaning no row.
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
        // BoolOpOf runs before the group is built, so a refused operator leaves the definition as
        // it was.
        AdFilterNode *top = m_def->BuildFilter(nullptr, BoolOpOf(boolOp));
        *node = CFilterNodeObject::Make(m_def, top);
    });
}

// The definition's own filter goes under the new top, so rows must satisfy both.
STDMETHODIMP CQueryDefObject::CreateTopNode(LONG boolOp, IDispatch **node) {
    return Run([&] {
        AdBoolOp_t op = BoolOpOf(boolOp);
        // The old top has to be read before the next call builds a group without a parent, which
        // becomes the new top.
        AdFilterNode *previous = m_def->GetTopFilterNode();
        AdFilterNode *top = m_def->BuildFilter(nullptr, AD_BOOL_OP_AND);
        if (previous)
            previous->SetParent(top);
        // Comparisons added to the node are joined by the operator asked for.
        AdFilterNode *group = top;
        // With an earlier filter A and OR asked for, comparisons B and C need a group of their
        // own: A AND (B OR C). Setting the top itself to OR would give A OR B OR C and let through
        // rows that fail A. For AND, or with no earlier filter, the top can serve as the group.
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
    // A shallow copy that owns nothing, so it must not be cleared: strings and arrays in it still
    // belong to the caller.
    VARIANT view = value;
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal)
        view = *value.pvarVal;
    // Empty, null and omitted arguments give no texts, and BuildFilter then makes a comparison
    // without values.
    if (view.vt == VT_EMPTY || view.vt == VT_NULL ||
        (view.vt == VT_ERROR && view.scode == DISP_E_PARAMNOTFOUND))
        return texts;
    if (view.vt & VT_ARRAY) {
        SAFEARRAY *array = (view.vt & VT_BYREF) ? *view.pparray : view.parray;
        VARTYPE type = VT_EMPTY;
        LONG low = 0, high = -1;
        // Only one-dimensional arrays pass. An empty one has an upper bound one below its lower
        // bound, so the loop does not run and no texts result.
        if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) ||
            FAILED(SafeArrayGetLBound(array, 1, &low)) ||
            FAILED(SafeArrayGetUBound(array, 1, &high)))
            Refuse(L"The filter value is not a list of values.");
        for (LONG i = low; i <= high; ++i) {
            CComVariant element;
            if (type == VT_VARIANT)
                SafeArrayGetElement(array, &i, &element);
            else if (type == VT_BSTR) {
                // SafeArrayGetElement allocates a copy of the string; placing it in the element
                // hands over ownership, so it is freed at the end of each round.
                BSTR text = nullptr;
                SafeArrayGetElement(array, &i, &text);
                element.vt = VT_BSTR;
                element.bstrVal = text;
            } else {
                // Reached per element, so an array of plain longs is refused once it holds at
                // least one.
                Refuse(L"The filter value is not a list of values.");
            }
            // The recursion flattens nested arrays and drops empty elements: 1, (2, 3), Empty
            // gives the texts 1, 2 and 3.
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
        // The range must be checked before the number is cast to the enumeration below.
        if (compOp < AD_COMP_OP_EQ || compOp > AD_COMP_OP_NOT_IN)
            Refuse(L"The comparison operator must be a number from 1 to 14.");
        // The values are read before the comparison is built, so an unreadable value does not
        // leave a half-made filter in the definition.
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
        // The place is cleared before the run, so if the run fails GetColumnValue refuses instead
        // of reading a row of the earlier run.
        m_row = 0;
        m_values.clear();
        m_rowsOfRecord = 0;
        m_position = 0;
        m_rows->Execute();
        m_executed = true;
    });
}

namespace {

// Whether the column is a reference list, whose lines are values of their own.
bool IsListColumn(const AdResultSet &rows, long column) {
    // Result columns count from 1, and GetDbIdFirst gives the shift to the definition's positions.
    // A column with no field there counts as single-valued.
    AdQueryDefPtr def = rows.GetQueryDef();
    AdQueryFieldDef *field = def->GetFieldByResultPosition(column - def->GetDbIdFirst());
    return field && field->GetFieldType() == AD_FIELD_REFERENCE_LIST;
}

// The `index`th line of `text`.
std::string_view LineOf(std::string_view text, size_t index) {
    // For a, b, c on three lines, index 2 drops a, then b, and leaves c. The index must be below
    // the number of lines: past the last one find gives npos, npos + 1 wraps to 0, and the last
    // line would come back again.
    for (; index > 0; --index)
        text.remove_prefix(text.find('\n') + 1);
    return text.substr(0, text.find('\n'));
}

} // namespace

void CResultSetObject::ExpandCurrent() {
    m_row = m_rows->GetRowNumber();
    m_values.clear();
    m_rowsOfRecord = 1;
    m_position = 0;
    const long columns = m_rows->GetColumnCount();
    for (long column = 1; column <= columns; ++column) {
        std::string_view text;
        size_t values = 1;
        // Line breaks separate values, so two breaks mean three values. An empty list or a failed
        // read still counts as one, which keeps the product below from becoming 0 and the record
        // from vanishing.
        if (IsListColumn(*m_rows, column) && m_rows->GetColumnUtf8(column, text))
            values += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        m_values.push_back(values);
        // Columns with 1, 3 and 2 values make 1 * 3 * 2 = 6 rows.
        m_rowsOfRecord *= values;
    }
}

STDMETHODIMP CResultSetObject::MoveNext(LONG *status) {
    return Run([&] {
        if (!m_executed)
            Refuse(L"The result set has not been executed.");
        // While combinations are left, only m_position moves and the platform cursor stays on the
        // record; six rows use positions 0 to 5.
        if (m_row > 0 && m_position + 1 < m_rowsOfRecord) {
            ++m_position;
            *status = AD_ROW_OK;
            return;
        }
        // Cleared before the cursor moves, so a failing fetch leaves the object on no row.
        m_row = 0;
        int state = AD_ROW_NONE;
        do
            m_rows->MoveNext(state);
        while (state == AD_ROW_DELETED);
        if (state != AD_ROW_OK) {
            m_values.clear();
            m_rowsOfRecord = 0;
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

// The caller must have checked the column and must pass a variant that owns nothing, since it is
// overwritten without being cleared. It is written only once a value is ready.
void CResultSetObject::ValueOf(long column, VARIANT &value) {
    // Another user of the result set (a chart manager given it) may have moved its cursor.
    if (m_rows->GetRowNumber() != m_row) {
        int state = AD_ROW_NONE;
        m_rows->MoveTo(m_row, state);
        if (state == AD_ROW_NONE)
            Refuse(L"The result set is not on a row.");
    }
    std::string_view text;
    if (!m_rows->GetColumnUtf8(column, text))
        Refuse(L"The result set is not on a row.");
    if (m_values[static_cast<size_t>(column - 1)] > 1) {
        // The value of this column on the current row: the rows count through the last column's
        // values first.
        size_t position = m_position;
        // With counts 1, 3, 2 and position 4, column 3 takes 4 % 2 = 0, its first line; column 2
        // takes 4 / 2 = 2, then 2 % 3 = 2, its third line.
        for (size_t later = m_values.size(); later > static_cast<size_t>(column); --later)
            position /= m_values[later - 1];
        text = LineOf(text, position % m_values[static_cast<size_t>(column - 1)]);
    } else {
        const int type = m_rows->GetColumnType(column);
        long number = 0;
        double real = 0;
        // If the typed read fails, the cell falls through to being returned as text.
        if (type == 4 && m_rows->GetColumnLong(column, &number)) {
            // A whole number past 32 bits keeps its value in the automation type that holds it.
            if (number >= INT32_MIN && number <= INT32_MAX) {
                value.vt = VT_I4;
                value.lVal = static_cast<LONG>(number);
            } else {
                value.vt = VT_I8;
                value.llVal = number;
            }
            return;
        }
        if (type == 6 && m_rows->GetColumnDouble(column, &real)) {
            value.vt = VT_R8;
            value.dblVal = real;
            return;
        }
    }
    // The length is that of the widened text, and the text is widened straight into the BSTR,
    // without a second copy of a large value. The variant then owns the string.
    const size_t length = AdWideLength(text);
    BSTR made = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!made)
        Refuse(L"Out of memory.");
    AdWidenText(text, made, length);
    value.vt = VT_BSTR;
    value.bstrVal = made;
}

STDMETHODIMP CResultSetObject::GetColumnValue(LONG column, VARIANT *value) {
    return Run([&] {
        if (m_row <= 0)
            Refuse(L"The result set is not on a row.");
        if (column < 1 || static_cast<size_t>(column) > m_values.size())
            Refuse(L"There is no column of that number.");
        // The value is built in a local first, so a refusal leaves the caller's variant untouched.
        // The final assignment passes ownership on, which is why the local is not cleared.
        VARIANT made;
        VariantInit(&made);
        ValueOf(column, made);
        VariantClear(value);
        *value = made;
    });
}

} // namespace lumarc::objectmodel
