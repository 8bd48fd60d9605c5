// One row of a report format's own fields, each value the field's index: the source a test, a
// benchmark or a fuzz target lays a format out over when only the format itself is at hand.
#pragma once

#include <lmcrdoc.h>

namespace lumarc::testing {

class FormatRow : public lumarc::report::RowSource {
public:
    explicit FormatRow(const CReportFormat &format) : m_format(format) {}
    int GetFieldCount() const override { return m_format.GetFieldCount(); }
    CString GetFieldName(int field) const override {
        return m_format.GetFieldDscr(field)->GetName();
    }
    AdFieldType_t GetFieldType(int field) const override {
        return m_format.GetFieldDscr(field)->GetType();
    }
    BOOL NextRow() override { return m_rows++ == 0; }
    CString GetValue(int field) const override {
        CString value;
        value.Format(L"%d", field);
        return value;
    }

private:
    const CReportFormat &m_format;
    int m_rows = 0;
};

} // namespace lumarc::testing
