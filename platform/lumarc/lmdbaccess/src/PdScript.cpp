// The code-page scan engine over SQLite: finds the tables and their columns through the schema,
// reads every row with bound filters and quoted identifiers, and reports the invalid values.
#include "PdScript.h"

#include "AdCodePage.h"
#include "PdCharInspector.h"
#include "PdDatabase.h"
#include "PdException.h"
#include "PdStatement.h"
#include "PdText.h"

#include <lumarc/text.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Scans the text values of tables for characters outside a code page's valid set.
// ValidateCodePageX resolves the table names, then for each table PlanTable settles key columns,
// extra columns and filters, BuildQuery turns that plan into SQL, and the row loop hands stored
// text to the inspector and records a finding per bad value. The plan ties the steps together: its
// order of reported columns and filters fixes both the result column indexes and the parameter
// numbers. Names from the caller are matched without regard to case and replaced by the schema's
// own spelling.
bool SameName(const CString &a, const CString &b) { return a.CompareNoCase(b) == 0; }

// "main.Orders" gives "Orders"; a name without a dot comes back whole.
CString LastDottedPart(const CString &name) {
    int dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Mid(dot + 1);
}

// An integer text (optional sign, digits only) compares as a number, as the column stores it.
bool ParseInteger(const CString &text, long long &value) {
    std::wstring digits(PdTextView(text));
    if (digits.empty())
        return false;
    // A sign with no digit after it is refused, so "-" stays text while "-5" and "+5" are numbers.
    size_t first = (digits[0] == L'-' || digits[0] == L'+') ? 1 : 0;
    if (first == digits.size())
        return false;
    for (size_t i = first; i < digits.size(); ++i)
        if (digits[i] < L'0' || digits[i] > L'9')
            return false;
    // wcstoll reports overflow only through errno and does not clear an older error, so errno must
    // be zero beforehand. A number beyond 64 bits then returns false.
    errno = 0;
    wchar_t *end = nullptr;
    value = std::wcstoll(digits.c_str(), &end, 10);
    return errno == 0 && end && *end == L'\0';
}

struct Column {
    CString name;
    int primaryKeyOrder; // 0 when not part of the primary key
};

// What the scan reads of one table: its columns in declaration order, the reported key
// columns (keys, then extra columns), how many of those order the rows, and the filters.
struct TablePlan {
    CString name;
    std::vector<Column> columns;
    std::vector<CString> reported;
    size_t orderingKeys = 0;
    std::vector<std::pair<CString, CString>> filters;
};

// The underscore is escaped because LIKE would otherwise take it as any character and also drop a
// user table such as "sqliteXdata". Virtual tables are recognised by their creation text. The
// second sort key settles the order of names that differ only in case.
std::vector<CString> ListTables(sqlite3 *handle) {
    PdStatement statement(handle, "SELECT name FROM main.sqlite_master WHERE type = 'table' "
                                  "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                  "AND coalesce(sql, '') NOT LIKE 'CREATE VIRTUAL TABLE%' "
                                  "ORDER BY name COLLATE NOCASE, name");
    std::vector<CString> tables;
    while (statement.Step())
        tables.push_back(PdFromUtf8(statement.ColumnText(0)));
    return tables;
}

std::vector<Column> ListColumns(sqlite3 *handle, const CString &table) {
    PdStatement statement(handle,
                          "SELECT name, pk FROM pragma_table_info(?1, 'main') ORDER BY cid");
    statement.BindText(1, PdToUtf8(table));
    std::vector<Column> columns;
    while (statement.Step())
        columns.push_back(Column{PdFromUtf8(statement.ColumnText(0)),
                                 static_cast<int>(statement.ColumnInt64(1))});
    return columns;
}

// The result points into the given vector, so it holds only while that vector lives and is not
// changed; nullptr means no such column.
const Column *FindColumn(const std::vector<Column> &columns, const CString &name) {
    for (const Column &column : columns)
        if (SameName(column.name, name))
            return &column;
    return nullptr;
}

bool Contains(const std::vector<CString> &names, const CString &name) {
    for (const CString &present : names)
        if (SameName(present, name))
            return true;
    return false;
}

// The key columns that the caller named for the table, as the table spells them.
std::vector<CString> CallerKeys(const CString &table, const std::vector<Column> &columns,
                                const CStringArray &tableKeys) {
    std::vector<CString> keys;
    for (INT_PTR i = 0; i < tableKeys.GetSize(); ++i) {
        CString entryTable;
        CStringArray entryKeys;
        if (!PdScript::ParseTableKeys(tableKeys.GetAt(i), entryTable, entryKeys))
            continue;
        // An entry "main.Orders.Id,Line" is split at its last dot, which leaves "main.Orders" as
        // the table; the second comparison lets it match the plain name "Orders".
        if (!SameName(entryTable, table) && !SameName(LastDottedPart(entryTable), table))
            continue;
        for (INT_PTR k = 0; k < entryKeys.GetSize(); ++k) {
            const Column *column = FindColumn(columns, entryKeys.GetAt(k));
            // Names the table does not have, and repeats, are dropped. If nothing remains,
            // PlanTable falls back to the primary key.
            if (column && !Contains(keys, column->name))
                keys.push_back(column->name);
        }
        // The first entry that matches the table decides; later ones for the same table are not
        // read.
        break;
    }
    return keys;
}

TablePlan PlanTable(sqlite3 *handle, const CString &table, const CStringArray &tableKeys,
                    const CStringArray &extraColumns, const CMapStringToString &filterMap) {
    TablePlan plan;
    plan.name = table;
    plan.columns = ListColumns(handle, table);
    plan.reported = CallerKeys(table, plan.columns, tableKeys);
    if (plan.reported.empty()) {
        // Collects the primary key in key order, which can differ from declaration order: PRIMARY
        // KEY (b, a) gives b, then a. The first number without a column ends the loop, at once
        // when there is no primary key.
        for (int order = 1;; ++order) {
            const Column *found = nullptr;
            for (const Column &column : plan.columns)
                if (column.primaryKeyOrder == order)
                    found = &column;
            if (!found)
                break;
            plan.reported.push_back(found->name);
        }
    }
    // SQLite requires a primary key on a table without rowid, so a table that gets here does have
    // one to order by.
    if (plan.reported.empty())
        plan.reported.push_back(L"rowid");
    // Taken before the extra columns are added, so those are reported but do not sort. With key Id
    // and extra column Name, reported holds two names and orderingKeys is 1.
    plan.orderingKeys = plan.reported.size();
    for (INT_PTR i = 0; i < extraColumns.GetSize(); ++i) {
        const Column *column = FindColumn(plan.columns, extraColumns.GetAt(i));
        if (column && !Contains(plan.reported, column->name))
            plan.reported.push_back(column->name);
    }
    for (POSITION pos = filterMap.GetStartPosition(); pos;) {
        CString name, value;
        filterMap.GetNextAssoc(pos, name, value);
        // A filter on a column this table lacks is left out for this table; the others still
        // apply.
        if (const Column *column = FindColumn(plan.columns, name))
            plan.filters.emplace_back(column->name, value);
    }
    return plan;
}

// Selects the reported columns first and then all columns of the table, so a key column appears
// twice. Key Id in table T with columns Id and Name, filtered on Name, gives: SELECT "Id", "Id",
// "Name" FROM main."T" WHERE "Name" = ?1 ORDER BY "Id".
std::string BuildQuery(const TablePlan &plan) {
    std::string sql = "SELECT ";
    bool first = true;
    auto add = [&](const CString &name) {
        if (!first)
            sql += ", ";
        first = false;
        sql += name == L"rowid" ? std::string("rowid") : PdQuoteIdentifier(PdToUtf8(name));
    };
    for (const CString &name : plan.reported)
        add(name);
    for (const Column &column : plan.columns)
        add(column.name);
    sql += " FROM main." + PdQuoteIdentifier(PdToUtf8(plan.name));
    for (size_t i = 0; i < plan.filters.size(); ++i) {
        sql += i == 0 ? " WHERE " : " AND ";
        // Parameters count from 1, so filter 0 is ?1; the binding loop in ValidateCodePageX uses
        // the same i + 1.
        sql += PdQuoteIdentifier(PdToUtf8(plan.filters[i].first)) + " = ?" + std::to_string(i + 1);
    }
    sql += " ORDER BY ";
    for (size_t i = 0; i < plan.orderingKeys; ++i) {
        if (i > 0)
            sql += ", ";
        const CString &name = plan.reported[i];
        sql += name == L"rowid" ? std::string("rowid") : PdQuoteIdentifier(PdToUtf8(name));
    }
    return sql;
}

} // namespace

PdScript::PdScript(PdDatabase *database, std::wistream &in, std::wostream &out, int verbosity,
                   void * /*reserved*/)
    : m_database(database), m_in(in), m_out(out), m_verbosity(verbosity) {}

PdScript::~PdScript() = default;

// Returns the number of findings, which can exceed m_RowsWithInvalidChars because a row with two
// bad columns yields two findings. The result is cleared before anything can throw, so a failed
// scan leaves no data of an earlier one.
int PdScript::ValidateCodePageX(UINT codePage, int allTables, const CStringArray &tableKeys,
                                const CStringArray &extraColumns, const CStringArray &tableNames,
                                const CMapStringToString &filterMap, PdValidationDesc &result) {
    result.Clear();
    result.m_CodePage = codePage;
    if (!m_database)
        ThrowPdException(L"The code-page scan has no database connection");
    sqlite3 *handle = m_database->GetHandle();

    AdCodePage page(codePage);
    PdCharInspector inspector(page.getValidSet());

    // Every named table is resolved before the first row is read, so a wrong name fails early.
    std::vector<CString> present = ListTables(handle);
    std::vector<CString> tables;
    if (allTables) {
        tables = present;
    } else {
        for (INT_PTR i = 0; i < tableNames.GetSize(); ++i) {
            const CString &wanted = tableNames.GetAt(i);
            const CString *match = nullptr;
            for (const CString &name : present)
                if (SameName(name, wanted))
                    match = &name;
            // The full name is tried first, so a table whose own name contains a dot is preferred
            // to one that matches only the part after it.
            if (!match)
                for (const CString &name : present)
                    if (SameName(name, LastDottedPart(wanted)))
                        match = &name;
            if (!match)
                ThrowPdException(L"no such table: " + wanted, SQLITE_ERROR);
            // A table named twice, or once plainly and once as "main.Orders", is read once.
            if (!Contains(tables, *match))
                tables.push_back(*match);
        }
    }

    // Runs on across tables: after a first table of 3 rows, the first row of the second is number
    // 4. tableRows starts again at zero for each table.
    long rowNumber = 0;
    for (const CString &table : tables) {
        TablePlan plan = PlanTable(handle, table, tableKeys, extraColumns, filterMap);
        PdStatement statement(handle, BuildQuery(plan));
        for (size_t i = 0; i < plan.filters.size(); ++i) {
            long long number = 0;
            // Text that ParseInteger refuses, such as "12a", is bound as text instead.
            if (ParseInteger(plan.filters[i].second, number))
                statement.BindInt64(static_cast<int>(i + 1), number);
            else
                statement.BindText(static_cast<int>(i + 1), PdToUtf8(plan.filters[i].second));
        }
        const int keyCount = static_cast<int>(plan.reported.size());
        long tableRows = 0;
        long tableBadRows = 0;
        while (statement.Step()) {
            ++rowNumber;
            ++tableRows;
            bool rowHasFindings = false;
            for (size_t c = 0; c < plan.columns.size(); ++c) {
                // Skips the reported columns at the front of the row: with 2 of them, the table's
                // third column (c = 2) is at index 4.
                const int index = keyCount + static_cast<int>(c);
                // The type must be asked before the value is read as text, as SQLite leaves it
                // undefined after a conversion. NULL, numbers and blobs are passed over.
                if (!statement.IsText(index))
                    continue;
                std::string_view stored = statement.ColumnTextView(index);
                // Works on the stored bytes, so only values that fail this test pay for the
                // conversion to wide text and the detailed inspection.
                if (inspector.IsAllValid(stored))
                    continue;
                std::wstring value = lumarc::text::FromUtf8(stored);
                PdRowColumnDesc finding;
                if (!inspector.Inspect(value, finding.m_BadCharsText, finding.m_CharCounts))
                    continue;
                rowHasFindings = true;
                finding.m_TableName = plan.name;
                // Names and values are added in step, so index k in one array belongs to index k
                // in the other. A NULL key is reported as an empty string.
                for (int k = 0; k < keyCount; ++k) {
                    finding.m_KeyColumnNames.Add(plan.reported[static_cast<size_t>(k)]);
                    finding.m_KeyValues.Add(PdFromUtf8(statement.ColumnText(k)));
                }
                finding.m_ColumnName = plan.columns[c].name;
                finding.m_RowNumber = rowNumber;
                result.m_RowColumnDescs.Add(finding);
            }
            if (rowHasFindings)
                ++tableBadRows;
        }
        // Totals grow only after the whole table is read. If a step throws midway, findings
        // already added remain while the counts leave that table out.
        result.m_TablesScanned += 1;
        result.m_RowsScanned += tableRows;
        result.m_RowsWithInvalidChars += tableBadRows;
        if (m_verbosity > 0)
            m_out << L"Table " << PdTextView(plan.name) << L": " << tableRows << L" rows read, "
                  << tableBadRows << L" with invalid characters" << std::endl;
    }
    return static_cast<int>(result.m_RowColumnDescs.GetSize());
}

// "Orders" with Id and Line gives "Orders.Id,Line", the form that ParseTableKeys reads. With no
// key columns the result is "Orders.", which ParseTableKeys refuses.
CString PdScript::FormatTableKeys(const CString &table, const CStringArray &keyColumns) {
    CString entry = table + L".";
    for (INT_PTR i = 0; i < keyColumns.GetSize(); ++i) {
        if (i > 0)
            entry += L",";
        entry += keyColumns.GetAt(i);
    }
    return entry;
}

bool PdScript::ParseTableKeys(const CString &entry, CString &table, CStringArray &keyColumns) {
    keyColumns.RemoveAll();
    int dot = entry.ReverseFind(L'.');
    // Refuses an entry with no dot or with nothing before it; table is then left as it was.
    if (dot <= 0)
        return false;
    table = entry.Left(dot);
    CString rest = entry.Mid(dot + 1);
    int start = 0;
    while (start <= rest.GetLength()) {
        int comma = rest.Find(L',', start);
        int stop = comma < 0 ? rest.GetLength() : comma;
        CString name = rest.Mid(start, stop - start);
        name.Trim();
        // Blank names are skipped, so "T.a, ,b" gives a and b, and "T. ," gives none and returns
        // false.
        if (!name.IsEmpty())
            keyColumns.Add(name);
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return keyColumns.GetSize() > 0;
}
