// The report layout: what a report prints and how - its title, the database fields its record
// source offers, the columns printed (field, heading, width) in order, the sort keys and the
// grouping keys - and the plain text form in which the designer reads and saves it (the report
// file). README.md describes the form line by line.
#pragma once

#include <AdTypes.h>
#include <afxstr.h>

#include <string>
#include <vector>

namespace lumarc::report {

// A field the record source offers.
struct LayoutField {
    CString name;
    AdFieldType_t type = AD_FIELD_TEXT;
};

// A printed column.
struct LayoutColumn {
    CString field;   // a database field's name
    CString heading; // "" prints the field's name
    int width = 0;   // characters; 0 lets the engine choose
};

struct LayoutSort {
    CString field;
    int order = 1; // 1 ascending, 2 descending (as the report format's sort keys)
};

struct ReportLayout {
    CString title;
    std::vector<LayoutField> databaseFields;
    std::vector<LayoutColumn> columns;
    std::vector<LayoutSort> sorts;
    std::vector<CString> groups; // outermost first
};

// Bounds of a layout read from outside: the report file may be at most this large, and hold at
// most this many entries of each kind.
inline constexpr size_t kMaxLayoutBytes = 16u * 1024u * 1024u;
inline constexpr size_t kMaxLayoutEntries = 1000;
// The widest column (characters) a layout, a report format or the designer holds: wider is no
// column a page or a window can show.
inline constexpr int kMaxColumnWidth = 10000;

// Reads the plain form. FALSE with `error` saying what is wrong and where (the line) when the
// bytes are no sound layout: another first line, an unknown keyword, a bad escape or number, more
// than the bounds allow, a column, sort or group key naming no database field, a field named
// twice. `layout` is changed only on success.
BOOL ParseLayout(const std::string &bytes, ReportLayout &layout, CString &error);
// Writes the plain form (UTF-8); ParseLayout reads it back equal.
std::string WriteLayout(const ReportLayout &layout);

// The field-definition file the designer reads beside a report file: one line per database
// field (README.md).
std::string WriteFieldDefinitions(const std::vector<LayoutField> &fields);

} // namespace lumarc::report
