// The record form's test fixture (see RecordFormFixture.h).
#include "RecordFormFixture.h"

#include "DeskClientDocuments.h"

namespace recordform_test {

bool RecordFormTest::OpenForm(const std::wstring &name, const std::vector<std::wstring> &fields) {
    m_formDoc = nullptr;
    CGridView *grid = RunQuery(name, fields);
    EXPECT_NE(grid, nullptr) << "the query opened no grid";
    if (grid == nullptr)
        return false;
    m_formDoc = DYNAMIC_DOWNCAST(CPFormDoc, grid->GetDocument());
    EXPECT_NE(m_formDoc, nullptr) << "a grid query opens a record-form document";
    EXPECT_NE(FormView(), nullptr) << "the record form's view is beside the grid";
    return m_formDoc != nullptr && FormView() != nullptr;
}

CPFormView *RecordFormTest::FormView() const {
    return m_formDoc != nullptr ? m_formDoc->GetFormView() : nullptr;
}

RFormSheet *RecordFormTest::Sheet() const {
    CPFormView *view = FormView();
    return view != nullptr ? view->GetFormSheet() : nullptr;
}

CDeskClientFormFrame *RecordFormTest::FormFrame() const {
    CPFormView *view = FormView();
    return view != nullptr ? dynamic_cast<CDeskClientFormFrame *>(view->GetParentFrame()) : nullptr;
}

} // namespace recordform_test
