// Fuzz target: the report layout's plain form (the report file the designer reads and saves).
// A layout it accepts must read back equal from what WriteLayout makes of it, and is laid out by
// the engine, as lines and as an HTML page, over a few rows of its own database fields.
#include "FuzzSupport.h"

#include <ReportEngine.h>
#include <ReportLayout.h>

#include <cstdlib>
#include <sstream>

namespace {

// Three rows of every field the layout declares, the values short and long by turns.
class FewRows : public lumarc::report::RowSource {
public:
    explicit FewRows(const lumarc::report::ReportLayout &layout) : m_layout(layout) {}
    int GetFieldCount() const override { return static_cast<int>(m_layout.databaseFields.size()); }
    CString GetFieldName(int field) const override {
        return m_layout.databaseFields[static_cast<size_t>(field)].name;
    }
    AdFieldType_t GetFieldType(int field) const override {
        return m_layout.databaseFields[static_cast<size_t>(field)].type;
    }
    BOOL NextRow() override { return ++m_row <= 3; }
    CString GetValue(int field) const override {
        return m_row == 2 ? CString(L'x', 200 + field) : CString(L"v\t\n");
    }

private:
    const lumarc::report::ReportLayout &m_layout;
    int m_row = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    lumarc::report::ReportLayout layout;
    CString error;
    if (!lumarc::report::ParseLayout(lumarc::fuzz::Bytes(data, size), layout, error))
        return 0;
    const std::string written = lumarc::report::WriteLayout(layout);
    lumarc::report::ReportLayout again;
    if (!lumarc::report::ParseLayout(written, again, error) ||
        lumarc::report::WriteLayout(again) != written)
        std::abort(); // what the writer makes must read back as it was
    lumarc::fuzz::Refusing([&] {
        FewRows lines(layout);
        lumarc::report::ReportPages pages;
        pages.Build(layout, lines);
        FewRows html(layout);
        std::ostringstream page;
        lumarc::report::WriteHtml(layout, html, page);
    });
    return 0;
}
