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

    // The values of the current row, one per column (numbers for integer and floating columns).
    const std::vector<CComVariant> *CurrentRow() const;

private:
    template <class Body> HRESULT Run(Body &&body) {
        return Guarded(IID_IOMResultSet, kSessionSource, body);
    }
    // The rows the record under the cursor gives.
    void ExpandCurrent();

    AdResultSetPtr m_rows;
    bool m_executed = false;
    std::vector<std::vector<CComVariant>> m_expanded;
    size_t m_position = 0;
};

// Checks a boolean operator number (1 AND, 2 OR).
AdBoolOp_t BoolOpOf(LONG value);

} // namespace lumarc::objectmodel
