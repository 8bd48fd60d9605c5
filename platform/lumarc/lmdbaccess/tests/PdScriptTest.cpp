// The code-page scan over a database laid out as the record store lays out its tables, with
// python3's codecs deciding which characters a code page cannot represent.
#include "PdScript.h"

#include "KeMsgException.h"
#include "TestDatabase.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace lmdbaccess_test;
using lumarc::testing::RunProcess;

namespace {

// For each value (NUL-separated on input) one line: the expected bad-character text, a tab,
// and "unit:count" per UTF-16 code unit of the characters that do not survive a round trip
// through the codec.
const char *kOracle = R"py(
import sys
enc = sys.argv[1]
for v in sys.stdin.buffer.read().decode('utf-8').split('\0'):
    items, counts, pos = [], {}, 0
    for ch in v:
        units = ch.encode('utf-16-le')
        try:
            ok = ch.encode(enc).decode(enc) == ch
        except UnicodeError:
            ok = False
        if not ok:
            items.append("Char @ %d = '%s' (U+%04x)" % (pos, ch, ord(ch)))
            for i in range(0, len(units), 2):
                u = int.from_bytes(units[i:i + 2], 'little')
                counts[u] = counts.get(u, 0) + 1
        pos += len(units) // 2
    line = ', '.join(items) + '\t' + ' '.join('%x:%d' % kv for kv in sorted(counts.items()))
    sys.stdout.buffer.write((line + '\n').encode('utf-8'))
)py";

// One fixture row, used on both sides of the comparison: BuildFixture stores it and Expected hands
// its cells to python. The key values follow the order of kReportedKeys, not that of the table's
// columns. A text column missing from the cells is NULL in the database.
struct Row {
    std::string table;
    std::vector<std::string> keyValues;
    // The text cells in column order.
    std::vector<std::pair<std::string, std::string>> cells;
};

// The key columns a finding must name for each table: first those of its entry in Scan::tableKeys,
// then the extra columns the table has, without repeats. So list_member gets listdef_id and seq,
// then member, while the extra listdef_id is not added twice. Without an entry the table's own
// primary key serves, as k does, and no_key falls back to rowid.
const std::map<std::string, std::vector<std::string>> kReportedKeys = {
    {"Defect", {"dbid", "vlmr_mastership", "state"}},
    {"list_member", {"listdef_id", "seq", "member"}},
    {"multiline_text", {"entity_fielddef_id", "entity_dbid"}},
    {"no_key", {"rowid"}},
    {"statedef", {"schema_id", "schema_rev", "id"}},
    {"we\"ird table", {"k"}},
};

// Every row of the fixture in the order the scan reads them: tables by name without case,
// rows by key.
const std::vector<Row> kRows = {
    {"Defect",
     {"33554433", "1", "2"},
     {{"id", "SAMPL00000001"}, {"headline", "Caf\u00e9 costs 5 \u20ac"}, {"description", "plain"}}},
    {"Defect",
     {"33554434", "1", "3"},
     {{"id", "SAMPL00000002"}, {"headline", "\u6f22\u5b57 in the headline"}}},
    {"Defect",
     {"33554435", "2", "2"},
     {{"id", "SAMPL00000003"},
      {"headline", "smile \U0001F600 twice \U0001F600"},
      {"description", "e\u0301 combining and \u2212 minus"}}},
    {"Defect",
     {"33554436", "1", "2"},
     {{"id", "SAMPL00000004"},
      {"headline", "C1 \u0085 and \u009f controls"},
      {"description", "ok"}}},
    {"Defect",
     {"33554437", "2", "4"},
     {{"id", "SAMPL00000005"}, {"headline", "mastered at site 2: \u2713"}, {"description", ""}}},
    {"list_member",
     {"5", "1", "\u00dcn\u00efc\u00f6d\u00e9 \u2713"},
     {{"member", "\u00dcn\u00efc\u00f6d\u00e9 \u2713"}}},
    {"list_member", {"5", "2", "Plain"}, {{"member", "Plain"}}},
    {"list_member", {"6", "1", "\u65e5\u672c\u8a9e"}, {{"member", "\u65e5\u672c\u8a9e"}}},
    {"multiline_text",
     {"17", "33554433"},
     {{"text", "Line one\nLine two \U0001F600\n\u7b2c\u4e09\u884c"}}},
    {"multiline_text", {"18", "33554433"}, {{"text", "all fine"}}},
    {"no_key", {"1"}, {{"a", "\u00ff fine in 1252"}, {"b", "\u20ac and \u00a5"}}},
    {"no_key", {"2"}, {{"a", "ascii"}, {"b", "\u0391\u03b2"}}},
    {"statedef", {"1", "1", "7"}, {{"name", "Offen \u2013 \u00f6ffnen"}}},
    {"statedef", {"1", "1", "8"}, {}},
    {"we\"ird table", {"1"}, {{"na\"me", "\u03a9 omega"}}},
};

// Builds the database that kRows describes. Rows are picked by their index in kRows (0 to 4
// Defect, 5 to 7 list_member, 8 and 9 multiline_text, 10 and 11 no_key, 12 and 13 statedef, 14 the
// last table), so a row added in the middle shifts the indexes used here and in the tests. The
// view repeats headline and must not be scanned as a seventh table.
std::unique_ptr<PdDatabase> BuildFixture() {
    auto db = CreateDatabase("scan");
    db->ExecuteSQL(
        L"CREATE TABLE \"Defect\"(dbid INTEGER PRIMARY KEY, id TEXT, state INTEGER, "
        L"vlmr_mastership INTEGER, headline TEXT, description TEXT, priority INTEGER, "
        L"attachment BLOB);"
        L"CREATE TABLE multiline_text(entity_fielddef_id INTEGER, entity_dbid INTEGER, "
        L"text TEXT);"
        L"CREATE TABLE list_member(listdef_id INTEGER, member TEXT, seq INTEGER);"
        L"CREATE TABLE \"we\"\"ird table\"(k INTEGER PRIMARY KEY, \"na\"\"me\" TEXT);"
        L"CREATE TABLE no_key(a TEXT, b TEXT);"
        L"CREATE TABLE statedef(schema_id INTEGER, schema_rev INTEGER, id INTEGER, name TEXT);"
        L"CREATE VIEW defect_view AS SELECT headline FROM \"Defect\";");
    // Inserted out of key order; bytes that are no UTF-8 in a blob and text in a number
    // column are no text values of the scan.
    const char *defect = "INSERT INTO \"Defect\"(dbid, id, state, vlmr_mastership, headline, "
                         "description, priority, attachment) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                         "?7, X'FFFE80')";
    // A scan that read rows in the order they were inserted would number them differently from
    // Expected; only reading by key gives the order of kRows.
    const std::vector<int> order = {2, 0, 4, 1, 3};
    for (int i : order) {
        const Row &row = kRows[static_cast<size_t>(i)];
        // The values follow ?1 to ?7, where state comes before the mastership, while the key
        // values hold them the other way round; hence index 2 before index 1. A row with only two
        // cells gets NULL as its description, which differs from the empty text of row 4.
        std::vector<Value> values = {Int(std::stoll(row.keyValues[0])),
                                     Text(row.cells[0].second),
                                     Int(std::stoll(row.keyValues[2])),
                                     Int(std::stoll(row.keyValues[1])),
                                     Text(row.cells[1].second),
                                     row.cells.size() > 2 ? Text(row.cells[2].second) : Null(),
                                     Int(i)};
        Insert(*db, defect, values);
    }
    // Here member is both a text cell and a reported key column, so its text can be taken from the
    // key values.
    for (int i : {6, 7, 5})
        Insert(*db, "INSERT INTO list_member(listdef_id, seq, member) VALUES (?1, ?2, ?3)",
               {Int(std::stoll(kRows[i].keyValues[0])), Int(std::stoll(kRows[i].keyValues[1])),
                Text(kRows[i].keyValues[2])});
    for (int i : {9, 8})
        Insert(*db, "INSERT INTO multiline_text VALUES (?1, ?2, ?3)",
               {Int(std::stoll(kRows[i].keyValues[0])), Int(std::stoll(kRows[i].keyValues[1])),
                Text(kRows[i].cells[0].second)});
    // These two must go in in this order: the table has no key, SQLite hands out rowids 1 and 2 as
    // the rows arrive, and kRows expects just those as key values.
    for (int i : {10, 11})
        Insert(*db, "INSERT INTO no_key(a, b) VALUES (?1, ?2)",
               {Text(kRows[i].cells[0].second), Text(kRows[i].cells[1].second)});
    Insert(*db, "INSERT INTO statedef VALUES (1, 1, 7, ?1)", {Text(kRows[12].cells[0].second)});
    // A row whose only text is NULL. It has no cells in kRows and can give no finding, yet it is
    // read, counted and given a row number.
    db->ExecuteSQL(L"INSERT INTO statedef VALUES (1, 1, 8, NULL)");
    // The quotes inside the table name are doubled, as SQL asks for in a quoted name.
    Insert(*db, "INSERT INTO \"we\"\"ird table\" VALUES (1, ?1)",
           {Text(kRows[14].cells[0].second)});
    return db;
}

// Replaces the content, so a test can also use it to overwrite a list, and returns the same array.
CStringArray &Fill(CStringArray &array, const std::vector<std::wstring> &items) {
    array.RemoveAll();
    for (const std::wstring &item : items)
        array.Add(CString(item.c_str()));
    return array;
}

// A finding in plain UTF-8 values, the common form into which Actual turns the scan's result and
// Expected the python output. The counts are kept as text such as "d83d:2 de00:2".
struct Finding {
    std::string table;
    std::vector<std::string> keyNames;
    std::vector<std::string> keyValues;
    std::string column;
    std::string badChars;
    std::string counts;
    long rowNumber;

    // Compares every field, so the order of the key columns and the running row number have to
    // agree as well.
    bool operator==(const Finding &o) const {
        return table == o.table && keyNames == o.keyNames && keyValues == o.keyValues &&
               column == o.column && badChars == o.badChars && counts == o.counts &&
               rowNumber == o.rowNumber;
    }
};

// Lets gtest print a finding readably when a comparison fails. Names and values are walked by one
// index, so both lists need the same length.
std::ostream &operator<<(std::ostream &out, const Finding &f) {
    out << "{" << f.table << " row " << f.rowNumber << " [";
    for (size_t i = 0; i < f.keyNames.size(); ++i)
        out << f.keyNames[i] << "=" << f.keyValues[i] << " ";
    return out << "] " << f.column << ": " << f.badChars << " | " << f.counts << "}";
}

std::string Utf8Of(const CString &text) { return Utf8(std::wstring(text)); }

std::vector<Finding> Actual(const PdValidationDesc &result) {
    std::vector<Finding> findings;
    const PdRowColumnDescArray &descs = result.GetRowColumnDescs();
    for (INT_PTR i = 0; i < descs.GetSize(); ++i) {
        const PdRowColumnDesc &d = descs[i];
        Finding f{Utf8Of(d.m_TableName),    {}, {},           Utf8Of(d.m_ColumnName),
                  Utf8Of(d.m_BadCharsText), {}, d.m_RowNumber};
        // Each key column needs its value; the loop below pairs them by index.
        EXPECT_EQ(d.m_KeyColumnNames.GetSize(), d.m_KeyValues.GetSize());
        for (INT_PTR k = 0; k < d.m_KeyColumnNames.GetSize(); ++k) {
            f.keyNames.push_back(Utf8Of(d.m_KeyColumnNames[k]));
            f.keyValues.push_back(Utf8Of(d.m_KeyValues[k]));
        }
        std::ostringstream counts;
        // Must produce the oracle's form exactly: units in ascending order, in hex without leading
        // zeros, counts in decimal, with one space between pairs. The cast makes the unit print as
        // a number, and the stream is set back to decimal because std::hex stays in force.
        for (const auto &[unit, count] : d.m_CharCounts)
            counts << (counts.tellp() > 0 ? " " : "") << std::hex << static_cast<unsigned>(unit)
                   << ":" << std::dec << count;
        f.counts = counts.str();
        findings.push_back(f);
    }
    return findings;
}

// The findings python3's codec predicts for the rows the scan reads, numbered from 1 in order.
std::vector<Finding> Expected(const std::string &encoding, const std::vector<Row> &rows) {
    // Each cell ends with a NUL, which no fixture text contains, so line breaks inside a text do
    // no harm and an empty cell still counts as a value.
    std::string input;
    for (const Row &row : rows)
        for (const auto &cell : row.cells)
            input += cell.second + '\0';
    // The last NUL has to go, or python's split would see one more, empty value. This needs at
    // least one cell among the rows.
    input.pop_back();
    auto python = RunProcess({lumarc::testing::Python(), "-c", kOracle, encoding}, input);
    EXPECT_EQ(0, python.status) << python.err;
    std::istringstream lines(python.out);
    std::vector<Finding> findings;
    long rowNumber = 0;
    for (const Row &row : rows) {
        // Counted before the cells are looked at and carried on from table to table, so rows
        // without findings take a number too: with all of kRows, the first list_member row is 6
        // and the statedef row without cells is 14.
        ++rowNumber;
        for (const auto &cell : row.cells) {
            std::string line;
            // Python writes one line per cell, good or bad, so a line must be taken for each cell
            // before anything is skipped, or later cells would get the wrong lines.
            std::getline(lines, line);
            auto tab = line.find('\t');
            // A tab at the very start means that no character was bad.
            if (tab == 0)
                continue;
            // The lookup throws for a table that kReportedKeys lacks, so a new fixture table needs
            // an entry there.
            findings.push_back(Finding{row.table, kReportedKeys.at(row.table), row.keyValues,
                                       cell.first, line.substr(0, tab), line.substr(tab + 1),
                                       rowNumber});
        }
    }
    return findings;
}

// The arguments of one scan together with its result. A test changes the lists first, then calls
// Run and reads the result; each scan in these tests uses a fresh object.
struct Scan {
    CStringArray tableKeys, extraColumns, tableNames;
    CMapStringToString filterMap;
    PdValidationDesc result;

    Scan() {
        // The entry for missing_table names a table the fixture does not have, which the scan has
        // to pass over, and the list_member entry has a space after its comma. Neither no_key nor
        // the table with the quote is listed, to exercise the keys found without an entry.
        Fill(tableKeys, {L"Defect.dbid", L"multiline_text.entity_fielddef_id,entity_dbid",
                         L"list_member.listdef_id, seq", L"statedef.schema_id,schema_rev,id",
                         L"missing_table.x"});
        // These hold for all tables, but a table reports only those it has: Defect takes the first
        // two, list_member the last two.
        Fill(extraColumns, {L"vlmr_mastership", L"state", L"listdef_id", L"member"});
    }
    // Progress text goes to the given stream, or into a local one that is thrown away. With
    // allTables at 0 the scan reads the tables in tableNames; the tests that pass 1 leave that
    // list empty.
    int Run(PdDatabase &db, UINT codePage, int allTables, std::wostream *out = nullptr,
            int verbosity = 0) {
        std::wistringstream in;
        std::wostringstream sink;
        PdScript script(&db, in, out ? *out : sink, verbosity, nullptr);
        return script.ValidateCodePageX(codePage, allTables, tableKeys, extraColumns, tableNames,
                                        filterMap, result);
    }
};

} // namespace

TEST(PdScript, FindsWhatPythonCannotRoundTripInEveryTable) {
    auto db = BuildFixture();
    for (auto [codePage, encoding] : {std::pair<UINT, const char *>{1252, "cp1252"},
                                      std::pair<UINT, const char *>{932, "cp932"}}) {
        Scan scan;
        int count = scan.Run(*db, codePage, 1);
        std::vector<Finding> expected = Expected(encoding, kRows);
        EXPECT_EQ(expected, Actual(scan.result)) << codePage;
        // The return value counts findings, one per bad column of a row, not characters or rows.
        EXPECT_EQ(static_cast<int>(expected.size()), count);
        EXPECT_EQ(codePage, scan.result.m_CodePage);
        // Six tables, so the view was left out; the row count below includes rows without
        // findings.
        EXPECT_EQ(6, scan.result.m_TablesScanned);
        EXPECT_EQ(static_cast<long>(kRows.size()), scan.result.m_RowsScanned);
    }
}

TEST(PdScript, ReportsTheFixtureAsExpectedForCodePage1252) {
    // A few findings spelled out, so that a wrong oracle cannot hide a wrong scan.
    auto db = BuildFixture();
    Scan scan;
    scan.Run(*db, 1252, 1);
    std::vector<Finding> findings = Actual(scan.result);
    // Stops the test here if there are too few findings to index.
    ASSERT_GE(findings.size(), 4u);
    // Row 1 and the id of row 2 are clean in this page, so this headline comes first. The text
    // lists characters by position, but the counts are sorted by unit, which puts 5b57 before
    // 6f22.
    EXPECT_EQ((Finding{"Defect",
                       {"dbid", "vlmr_mastership", "state"},
                       {"33554434", "1", "3"},
                       "headline",
                       "Char @ 0 = '\u6f22' (U+6f22), Char @ 1 = '\u5b57' (U+5b57)",
                       "5b57:1 6f22:1",
                       2}),
              findings[0]);
    // Positions count UTF-16 units from 0. "smile " fills 0 to 5 and the emoji takes 6 and 7, so "
    // twice " runs from 8 to 14 and the second emoji stands at 15. Each emoji adds one to both of
    // its surrogates, giving 2 for each.
    EXPECT_EQ((Finding{"Defect",
                       {"dbid", "vlmr_mastership", "state"},
                       {"33554435", "2", "2"},
                       "headline",
                       "Char @ 6 = '\U0001F600' (U+1f600), Char @ 15 = '\U0001F600' (U+1f600)",
                       "d83d:2 de00:2",
                       3}),
              findings[1]);
    // The same row as the finding before: each bad column makes a finding of its own under one row
    // number.
    EXPECT_EQ(3, findings[2].rowNumber);
    EXPECT_EQ("description", findings[2].column);
    EXPECT_EQ("Char @ 1 = '\u0301' (U+0301), Char @ 17 = '\u2212' (U+2212)", findings[2].badChars);
    // The Euro sign and the accented letter of row 1 belong to the page: no finding.
    for (const Finding &f : findings)
        EXPECT_NE("33554433", f.keyValues[0]);
}

TEST(PdScript, ScansNamedTablesInTheirOrderAndFiltersRows) {
    auto db = BuildFixture();
    Scan scan;
    // Case is ignored, a schema prefix is accepted, and the last two names mean one table, which
    // must be read only once; hence two tables scanned below.
    Fill(scan.tableNames, {L"LIST_MEMBER", L"main.defect", L"Defect"});
    // The filter column is also found without regard to case.
    scan.filterMap.SetAt(L"VLMR_MASTERSHIP", L"1");
    scan.Run(*db, 1252, 0);
    // Rows mastered at site 2 are not read; list_member has no mastership column and is read
    // whole. Tables come as named, spelled as the database spells them.
    std::vector<Row> read = {kRows[5], kRows[6], kRows[7], kRows[0], kRows[1], kRows[3]};
    // Row numbers follow the reading order and not the fixture: list_member has 1 to 3, and the
    // Defect rows with keys ending in 33, 34 and 36 have 4 to 6.
    EXPECT_EQ(Expected("cp1252", read), Actual(scan.result));
    EXPECT_EQ(2, scan.result.m_TablesScanned);
    EXPECT_EQ(6, scan.result.m_RowsScanned);

    Scan byText;
    Fill(byText.tableNames, {L"Defect"});
    // A filter works on a text column as well. The one row that passes is number 1 of this scan,
    // though it is the third of the table.
    byText.filterMap.SetAt(L"id", L"SAMPL00000003");
    byText.Run(*db, 1252, 0);
    EXPECT_EQ(Expected("cp1252", {kRows[2]}), Actual(byText.result));
}

TEST(PdScript, RefusesAnUnknownTableBeforeReadingAnything) {
    auto db = BuildFixture();
    Scan scan;
    // The unknown name stands second on purpose. Defect has bad characters, so an empty result
    // shows that all names are checked before the first table is read.
    Fill(scan.tableNames, {L"Defect", L"nope"});
    EXPECT_EQ(L"no such table: nope", CatchPd([&] { scan.Run(*db, 1252, 0); }));
    EXPECT_EQ(0, scan.result.m_RowColumnDescs.GetSize());
    EXPECT_EQ(0, scan.result.m_TablesScanned);
}

TEST(PdScript, RefusesACodePageWithoutConverter) {
    auto db = BuildFixture();
    Scan scan;
    try {
        // The code page is refused with a KeMsgException, not with the PdException that carries
        // database errors.
        scan.Run(*db, 12345, 1);
        FAIL() << "scanned for an unknown code page";
    } catch (KeMsgException *e) {
        e->Delete();
    }
}

TEST(PdScript, WritesProgressOnlyWhenAskedTo) {
    auto db = BuildFixture();
    Scan quiet;
    std::wostringstream silent;
    quiet.Run(*db, 1252, 1, &silent, 0);
    EXPECT_EQ(L"", silent.str());

    Scan verbose;
    Fill(verbose.tableNames, {L"Defect", L"no_key"});
    std::wostringstream out;
    verbose.Run(*db, 1252, 0, &out, 1);
    // The second number counts rows, not findings: Defect row 3 is bad in two columns but counts
    // once, and row 1 passes, which leaves 4 of 5.
    EXPECT_EQ(L"Table Defect: 5 rows read, 4 with invalid characters\n"
              L"Table no_key: 2 rows read, 1 with invalid characters\n",
              out.str());
}

TEST(PdScript, FindingsAreIndependentValues) {
    auto db = BuildFixture();
    Scan scan;
    scan.Run(*db, 932, 1);
    PdRowColumnDescArray &descs = scan.result.GetRowColumnDescs();
    ASSERT_GE(descs.GetSize(), 2);
    PdRowColumnDesc copy = descs[0];
    // Copied before the removal, because afterwards index 1 means another finding.
    CString second = descs[1].m_BadCharsText;
    // Callers drop findings in place; the next one moves up and copies are unaffected.
    descs.RemoveAt(0);
    EXPECT_EQ(second, descs[0].m_BadCharsText);
    copy.m_KeyValues.SetAt(0, L"changed");
    EXPECT_NE(CString(L"changed"), descs[0].m_KeyValues[0]);
    PdRowColumnDesc assigned;
    // Assignment to an existing object is tried apart from the copy construction above; both have
    // to carry over the key arrays and the counts.
    assigned = copy;
    EXPECT_EQ(CString(L"changed"), assigned.m_KeyValues[0]);
    EXPECT_EQ(copy.m_CharCounts, assigned.m_CharCounts);
    EXPECT_EQ(copy.m_KeyColumnNames.GetSize(), assigned.m_KeyColumnNames.GetSize());
}

TEST(PdScript, TableKeysText) {
    CStringArray keys;
    Fill(keys, {L"schema_id", L"schema_rev", L"id"});
    EXPECT_EQ(CString(L"statedef.schema_id,schema_rev,id"),
              PdScript::FormatTableKeys(L"statedef", keys));
    // The table ends at the last dot, so "owner.Defect.dbid" gives the table owner.Defect. Columns
    // are trimmed and empty ones dropped: " a , ,b " leaves a and b. An entry without a dot,
    // without a table or without a column is refused.
    struct Case {
        const wchar_t *entry;
        bool ok;
        const wchar_t *table;
        std::vector<std::wstring> columns;
    } cases[] = {
        {L"statedef.schema_id,schema_rev,id",
         true,
         L"statedef",
         {L"schema_id", L"schema_rev", L"id"}},
        {L"owner.Defect.dbid", true, L"owner.Defect", {L"dbid"}},
        {L"t. a , ,b ", true, L"t", {L"a", L"b"}},
        {L"nodot", false, L"", {}},
        {L"t.", false, L"t", {}},
        {L".dbid", false, L"", {}},
    };
    for (const Case &c : cases) {
        CString table;
        CStringArray columns;
        // An old entry shows that the list is cleared first, even when the text is refused.
        columns.Add(L"stale");
        EXPECT_EQ(c.ok, PdScript::ParseTableKeys(c.entry, table, columns)) << std::wstring(c.entry);
        // The table name is compared only on success, so the name given for a refused entry such
        // as "t." is not checked; the columns are compared in both cases.
        if (c.ok) {
            EXPECT_EQ(CString(c.table), table);
        }
        std::vector<std::wstring> got;
        for (INT_PTR i = 0; i < columns.GetSize(); ++i)
            got.emplace_back(static_cast<LPCWSTR>(columns[i]));
        EXPECT_EQ(c.columns, got) << std::wstring(c.entry);
    }
}
