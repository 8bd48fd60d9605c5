// The query family: the query definition (result columns and filter groups), the filter group
// object, and the result set that runs a definition and walks its rows.
#pragma once

#include "ObjectBase.h"

#include <AdResultSet.h>
#include <AdSession.h>

#include <vector>

namespace lumarc::objectmodel {

class CQueryDefObject : public ObjectBase<IOMQueryDef> {
public:
    LUMARC_OBJECT_MODEL_MAP(CQueryDefObject, IOMQueryDef)

    static IDispatch *Make(AdSessionPtr session, AdQueryDefPtr queryDef);
    AdQueryDefPtr Def() const { return m_def; }

    STDMETHODIMP BuildField(BSTR fieldName) override;
    STDMETHODIMP BuildFilterOperator(LONG boolOp, IDispatch **node) override;
    STDMETHODIMP CreateTopNode(LONG boolOp, IDispatch **node) override;
    STDMETHODIMP GetPrimaryEntityDefName(BSTR *name) override;

private:
    template <class Body> HRESULT Run(Body &&body) {
        return Guarded(IID_IOMQueryDef, kSessionSource, body);
    }

    AdSessionPtr m_session;
    AdQueryDefPtr m_def;
};

class CFilterNodeObject : public ObjectBase<IOMFilterNode> {
public:
    LUMARC_OBJECT_MODEL_MAP(CFilterNodeObject, IOMFilterNode)

    // The node belongs to the definition, which the object keeps alive.
    static IDispatch *Make(AdQueryDefPtr queryDef, AdFilterNode *node);

    STDMETHODIMP BuildFilter(BSTR fieldName, LONG compOp, VARIANT value) override;
    STDMETHODIMP BuildFilterOperator(LONG boolOp, IDispatch **node) override;

private:
    AdQueryDefPtr m_def;
    AdFilterNode *m_node = nullptr;
};

// Reference-list columns give one row per value, as a join over the list would: a record whose
// list holds three values is seen on three rows (several list columns multiply).
class CResultSetObject : public ObjectBase<IOMResultSet> {
public:
    LUMARC_OBJECT_MODEL_MAP(CResultSetObject, IOMResultSet)

    static IDispatch *Make(AdResultSetPtr rows);
    AdResultSetPtr Rows() const { return m_rows; }

    STDMETHODIMP Execute() override;
    STDMETHODIMP MoveNext(LONG *status) override;
    STDMETHODIMP GetNumberOfColumns(LONG *count) override;
    STDMETHODIMP GetColumnLabel(LONG column, BSTR *label) override;
    STDMETHODIMP GetColumnValue(LONG column, VARIANT *value) override;

private:
    template <class Body> HRESULT Run(Body &&body) {
        return Guarded(IID_IOMResultSet, kSessionSource, body);
    }
    // The rows the record under the cursor gives: how many values each column has.
    void ExpandCurrent();
    // The value of a column on the current one of those rows, made from the result set's cell
    // as it holds it: nothing of a row is copied before it is asked for, so a value of megabytes
    // costs the caller's string alone.
    void ValueOf(long column, VARIANT &value);

    AdResultSetPtr m_rows;
    bool m_executed = false;
    // The result set's row the rows come from (0: none), and for each column the values its cell
    // gives (one, or the lines of a reference list); the rows are the combinations, the last
    // column's value changing first.
    long m_row = 0;
    std::vector<size_t> m_values;
    size_t m_rowsOfRecord = 0;
    size_t m_position = 0;
};

// Checks a boolean operator number (1 AND, 2 OR).
AdBoolOp_t BoolOpOf(LONG value);

} // namespace lumarc::objectmodel
