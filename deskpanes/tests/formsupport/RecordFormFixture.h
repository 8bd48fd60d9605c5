// The fixture of the record form's tests: the grid rows fixture (alice logged on, defects of the
// test's own, a grid query over them run from the workspace tree), and the record-form document,
// its form view and the form sheet the view shows, as the client's record-form frame holds them.
#pragma once

#include "GridRowsFixture.h"

#include <CPFormDoc.h>
#include <CPFormView.h>
#include <RFormSheet.h>

#include <string>
#include <vector>

class CDeskClientFormFrame;

namespace recordform_test {

class RecordFormTest : public gridrows_test::GridRowsTest {
protected:
    // Runs the grid query `name` over this test's defects showing `fields` and keeps its
    // record-form document; FALSE (with a failure) when no record-form window opened.
    bool OpenForm(const std::wstring &name = L"Form",
                  const std::vector<std::wstring> &fields = {L"headline"});

    CPFormDoc *FormDoc() const { return m_formDoc; }
    CPFormView *FormView() const;
    // The form sheet the view shows now (null when none).
    RFormSheet *Sheet() const;
    CDeskClientFormFrame *FormFrame() const;

    CPFormDoc *m_formDoc = nullptr;
};

} // namespace recordform_test
