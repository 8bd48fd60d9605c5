// The report engine over a small in-memory record source: the HTML page as Python's html.parser
// reads it (column order and headings, nested groups, escaping, the count), a page cut short by a
// failing stream, and the same lay-out as lines of text for the window and the printer.
#include <ReportEngine.h>

#include "testing/test_support.h"

#include <afxwin.h>
#include <lumarc/CStringText.h>
#include <lumarc/mfc/drawing.h>
#include <lumarc/text.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace lumarc::report;
using lumarc::testing::Utf8;

// Rows held in memory; counts how far it was read.
class TableSource : public RowSource {
public:
    TableSource(std::vector<LayoutField> fields, std::vector<std::vector<CString>> rows)
        : m_fields(std::move(fields)), m_rows(std::move(rows)) {}
    int GetFieldCount() const override { return static_cast<int>(m_fields.size()); }
    CString GetFieldName(int field) const override { return m_fields[field].name; }
    AdFieldType_t GetFieldType(int field) const override { return m_fields[field].type; }
    BOOL NextRow() override { return ++m_read <= m_rows.size(); }
    CString GetValue(int field) const override { return m_rows[m_read - 1][field]; }
    size_t Read() const { return m_read; }

private:
    std::vector<LayoutField> m_fields;
    std::vector<std::vector<CString>> m_rows;
    size_t m_read = 0;
};

// As many rows as asked for, made as they are read: "n<row>" and the row's tens as a group key.
class CountingSource : public RowSource {
public:
    explicit CountingSource(unsigned rows) : m_rows(rows) {}
    int GetFieldCount() const override { return 2; }
    CString GetFieldName(int field) const override { return field == 0 ? L"n" : L"tens"; }
    AdFieldType_t GetFieldType(int) const override { return AD_FIELD_INTEGER; }
    BOOL NextRow() override { return ++m_read <= m_rows; }
    CString GetValue(int field) const override {
        CString value;
        value.Format(L"%u", field == 0 ? m_read : m_read / 10);
        return value;
    }
    unsigned Read() const { return m_read; }

private:
    unsigned m_rows;
    unsigned m_read = 0;
};

// The rows of `source` over and over, `count` of them.
class CountingRows : public RowSource {
public:
    CountingRows(TableSource source, unsigned count)
        : m_source(std::move(source)), m_count(count) {}
    int GetFieldCount() const override { return m_source.GetFieldCount(); }
    CString GetFieldName(int field) const override { return m_source.GetFieldName(field); }
    AdFieldType_t GetFieldType(int field) const override { return m_source.GetFieldType(field); }
    BOOL NextRow() override {
        if (m_read++ >= m_count)
            return FALSE;
        if (!m_source.NextRow()) {
            m_source = m_copy;
            m_source.NextRow();
        }
        return TRUE;
    }
    CString GetValue(int field) const override { return m_source.GetValue(field); }

private:
    TableSource m_source;
    TableSource m_copy = m_source;
    unsigned m_count;
    unsigned m_read = 0;
};

const std::vector<LayoutField> kFields = {{L"id", AD_FIELD_DISPLAY_ID},
                                          {L"Headline", AD_FIELD_TEXT},
                                          {L"Owner", AD_FIELD_REFERENCE},
                                          {L"Severity", AD_FIELD_TEXT}};

TableSource Defects() {
    return TableSource(kFields, {{L"D1", L"Crash on save", L"alice", L"1-High"},
                                 {L"D2", L"Slow start", L"alice", L"1-High"},
                                 {L"D3", L"Typo", L"alice", L"3-Low"},
                                 {L"D4", L"Lost filter", L"bob", L"3-Low"}});
}

// The page as the shared reader sees it, one fact per line.
std::string ReadPage(const std::string &path) {
    const auto read =
        lumarc::testing::RunProcess({lumarc::testing::Python(), REPORT_READER, "--lines", path});
    EXPECT_EQ(read.status, 0) << read.err;
    return read.out;
}

std::string WritePage(const ReportLayout &layout, RowSource &source, RunSummary &summary,
                      const std::string &name = "page", const PageBounds &bounds = {}) {
    const std::string path = lumarc::testing::MakeScratchDir(name) + "/" + name + ".html";
    std::ofstream out(path, std::ios::binary);
    summary = WriteHtml(layout, source, out, bounds);
    out.close();
    return path;
}

TEST(ReportEngine, PageShowsTheLayoutsColumnsInItsOrderWithHeadingsAndWidths) {
    ReportLayout layout;
    layout.title = L"Defects";
    layout.databaseFields = kFields;
    layout.columns = {{L"headline", L"Summary", 30},
                      {L"Retired", L"Gone", 5}, // no longer a field of the source
                      {L"ID", L"", 0},
                      {L"Severity", L"Sev", 6}};
    TableSource source = Defects();
    RunSummary summary;
    const std::string path = WritePage(layout, source, summary);
    EXPECT_EQ(summary.records, 4u);
    EXPECT_EQ(ReadPage(path), "page\t" + path +
                                  "\n"
                                  "doctype\thtml\n"
                                  "charset\tutf-8\n"
                                  "title\tDefects\n"
                                  "h1\tDefects\n"
                                  "table.report\n"
                                  "header\tSummary\tid\tSev\n"
                                  "widths\t30\t-\t6\n"
                                  "row\tCrash on save\tD1\t1-High\n"
                                  "row\tSlow start\tD2\t1-High\n"
                                  "row\tTypo\tD3\t3-Low\n"
                                  "row\tLost filter\tD4\t3-Low\n"
                                  "count\t4 records\n");
}

TEST(ReportEngine, GroupHeadingsNestWhenAGroupValueChanges) {
    ReportLayout layout;
    layout.title = L"By owner";
    layout.databaseFields = kFields;
    layout.columns = {{L"id", L"Number", 0}, {L"Headline", L"", 0}, {L"Owner", L"Person", 0}};
    layout.groups = {L"owner", L"Severity", L"Retired"};
    TableSource source = Defects();
    RunSummary summary;
    const std::string path = WritePage(layout, source, summary);
    // The outer group takes its column's heading; a change outside starts every inner level anew
    // (bob's "3-Low" follows alice's "3-Low" and still gets its heading).
    EXPECT_EQ(ReadPage(path), "page\t" + path +
                                  "\n"
                                  "doctype\thtml\n"
                                  "charset\tutf-8\n"
                                  "title\tBy owner\n"
                                  "h1\tBy owner\n"
                                  "h2.group\tPerson: alice\n"
                                  "h3.group\tSeverity: 1-High\n"
                                  "table.report\n"
                                  "header\tNumber\tHeadline\tPerson\n"
                                  "widths\t-\t-\t-\n"
                                  "row\tD1\tCrash on save\talice\n"
                                  "row\tD2\tSlow start\talice\n"
                                  "h3.group\tSeverity: 3-Low\n"
                                  "table.report\n"
                                  "header\tNumber\tHeadline\tPerson\n"
                                  "widths\t-\t-\t-\n"
                                  "row\tD3\tTypo\talice\n"
                                  "h2.group\tPerson: bob\n"
                                  "h3.group\tSeverity: 3-Low\n"
                                  "table.report\n"
                                  "header\tNumber\tHeadline\tPerson\n"
                                  "widths\t-\t-\t-\n"
                                  "row\tD4\tLost filter\tbob\n"
                                  "count\t4 records\n");
}

TEST(ReportEngine, EveryTextIsEscaped) {
    ReportLayout layout;
    layout.title = L"<script>alert(\"x\")</script> & \x041e\x0442\x0447\x0451\x0442";
    layout.databaseFields = {{L"a", AD_FIELD_TEXT}, {L"b", AD_FIELD_MULTILINE_TEXT}};
    layout.columns = {{L"a", L"<th>&amp;", 0}, {L"b", L"'quoted\"", 0}};
    layout.groups = {L"a"};
    TableSource source(layout.databaseFields, {{L"</td></tr></table><b>&lt;",
                                                L"line one\nline two\ttabbed \\ \U0001F600"}});
    RunSummary summary;
    const std::string path = WritePage(layout, source, summary);
    EXPECT_EQ(
        ReadPage(path),
        "page\t" + path +
            "\n"
            "doctype\thtml\n"
            "charset\tutf-8\n"
            "title\t<script>alert(\"x\")</script> & \xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\n"
            "h1\t<script>alert(\"x\")</script> & \xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\n"
            "h2.group\t<th>&amp;: </td></tr></table><b>&lt;\n"
            "table.report\n"
            "header\t<th>&amp;\t'quoted\"\n"
            "widths\t-\t-\n"
            "row\t</td></tr></table><b>&lt;\tline one\\nline two\\ttabbed \\\\ \xF0\x9F\x98\x80\n"
            "count\t1 record\n");
}

TEST(ReportEngine, AnEmptyRunStillShowsItsHeadings) {
    ReportLayout layout;
    layout.title = L"Nothing";
    layout.databaseFields = kFields;
    layout.columns = {{L"id", L"Number", 0}};
    TableSource empty(kFields, {});
    RunSummary summary{7};
    const std::string flat = WritePage(layout, empty, summary, "flat");
    EXPECT_EQ(summary.records, 0u);
    layout.groups = {L"Owner"};
    TableSource emptyGrouped(kFields, {});
    const std::string grouped = WritePage(layout, emptyGrouped, summary, "grouped");
    // Without groups the table's headings show; with groups there is no group to head a table.
    const auto read = lumarc::testing::RunProcess(
        {lumarc::testing::Python(), REPORT_READER, "--lines", flat, grouped});
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string head = "doctype\thtml\ncharset\tutf-8\ntitle\tNothing\nh1\tNothing\n";
    EXPECT_EQ(read.out, "page\t" + flat + "\n" + head +
                            "table.report\nheader\tNumber\nwidths\t-\ncount\t0 records\n"
                            "page\t" +
                            grouped + "\n" + head + "count\t0 records\n");
}

// A bound counts what the page writes, escaping and markup included: the page ends with the last
// heading or row that fits, closed as any page is (its count the records it shows), at or below
// the bound, however the values grow when escaped; the rows it shows are the unbounded page's
// first ones, no row is read after the one that did not fit, and no more fit. A bound too small
// for the page's start leaves the page empty.
TEST(ReportEngine, APageStaysWithinItsBoundEscapingIncluded) {
    const CString quotes(L'"', 4000);
    const CString ampersands(L'&', 3000);
    struct Case {
        const char *what;
        std::vector<CString> groups;
        long long bytes;
    };
    const Case cases[] = {
        {"rows of quotes", {}, 64 * 1024},
        {"a heading per row", {L"key"}, 64 * 1024},
        {"barely a start", {}, 600},
        {"less than the start", {}, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReportLayout layout;
        layout.title = L"Quotes";
        layout.databaseFields = {
            {L"n", AD_FIELD_INTEGER}, {L"key", AD_FIELD_TEXT}, {L"quotes", AD_FIELD_TEXT}};
        layout.columns = {{L"n", L"", 0}, {L"quotes", L"", 0}};
        layout.groups = c.groups;
        std::vector<std::vector<CString>> rows;
        for (int row = 1; row <= 40; ++row) {
            CString n;
            n.Format(L"%d", row);
            rows.push_back({n, n + ampersands, quotes});
        }
        RunSummary whole;
        TableSource all(layout.databaseFields, rows);
        const std::string unbounded = WritePage(layout, all, whole, "whole");
        ASSERT_FALSE(whole.cut);
        ASSERT_GT(static_cast<long long>(std::filesystem::file_size(unbounded)), c.bytes);

        RunSummary summary;
        TableSource source(layout.databaseFields, rows);
        const std::string bounded = WritePage(layout, source, summary, "bounded", {c.bytes});
        const long long size = static_cast<long long>(std::filesystem::file_size(bounded));
        EXPECT_LE(size, c.bytes);
        EXPECT_TRUE(summary.cut);
        EXPECT_FALSE(summary.late);
        if (c.bytes < 300) {
            EXPECT_EQ(size, 0);
            continue;
        }
        const std::string shown = ReadPage(bounded);
        EXPECT_EQ(shown.find("error"), std::string::npos) << shown.substr(0, 2000);
        EXPECT_NE(shown.find("count\t" + std::to_string(summary.records) +
                             (summary.records == 1 ? " record\n" : " records\n")),
                  std::string::npos);
        // The unbounded page up to its first row not shown.
        const std::string full = ReadPage(unbounded);
        const size_t start = shown.find('\n');
        const std::string prefix = shown.substr(start, shown.rfind("count\t") - start);
        EXPECT_TRUE(full.compare(full.find('\n'), prefix.size(), prefix) == 0);
        EXPECT_LE(source.Read(), summary.records + 1);
        // Another row (with its heading) would not have fit.
        const size_t rowBytes = 4000 * 6 + 40 + (c.groups.empty() ? 0 : 3000 * 5 + 120);
        EXPECT_GT(static_cast<size_t>(size) + rowBytes, static_cast<size_t>(c.bytes));
    }
}

// Laying out a page ends at its deadline: no row is read once it passed, and the page is closed
// as any page is; a deadline still ahead changes nothing.
TEST(ReportEngine, APageStopsAtItsDeadline) {
    ReportLayout layout;
    layout.title = L"Many";
    layout.databaseFields = {{L"n", AD_FIELD_INTEGER}};
    layout.columns = {{L"n", L"", 0}};
    const auto now = std::chrono::steady_clock::now();
    CountingSource late(100000);
    RunSummary summary;
    const std::string path =
        WritePage(layout, late, summary, "late", {0, now - std::chrono::seconds(1)});
    EXPECT_TRUE(summary.late);
    EXPECT_FALSE(summary.cut);
    EXPECT_EQ(late.Read(), 0u);
    EXPECT_NE(ReadPage(path).find("count\t0 records\n"), std::string::npos);

    CountingSource onTime(1000);
    WritePage(layout, onTime, summary, "on-time", {0, now + std::chrono::hours(1)});
    EXPECT_FALSE(summary.late);
    EXPECT_EQ(summary.records, 1000u);
}

// A stream buffer that takes `room` bytes and then fails, as a full disk does.
class FullDisk : public std::streambuf {
public:
    explicit FullDisk(size_t room) : m_room(room) {}

protected:
    int_type overflow(int_type ch) override {
        if (m_room == 0)
            return traits_type::eof();
        --m_room;
        return ch;
    }
    std::streamsize xsputn(const char *, std::streamsize count) override {
        const auto taken = std::min<std::streamsize>(count, static_cast<std::streamsize>(m_room));
        m_room -= static_cast<size_t>(taken);
        return taken;
    }

private:
    size_t m_room;
};

TEST(ReportEngine, AFailingStreamStopsTheRunWithAnException) {
    ReportLayout layout;
    layout.title = L"Many";
    layout.databaseFields = {{L"n", AD_FIELD_INTEGER}};
    layout.columns = {{L"n", L"", 0}};
    CountingSource source(100000);
    FullDisk disk(4096);
    std::ostream out(&disk);
    bool thrown = false;
    try {
        WriteHtml(layout, source, out);
    } catch (CException *error) {
        thrown = error->IsKindOf(RUNTIME_CLASS(CFileException));
        error->Delete();
    }
    EXPECT_TRUE(thrown);
    // Streamed: the run stopped near the row that no longer fit, far before the last.
    EXPECT_LT(source.Read(), 1000u);
}

TEST(ReportEngine, PagesShowTheSameLayOutAsLinesPaddedToTheColumnWidths) {
    ReportLayout layout;
    layout.title = L"By owner";
    layout.databaseFields = kFields;
    layout.columns = {{L"id", L"No", 4}, {L"Headline", L"", 8}, {L"Severity", L"Sev", 0}};
    layout.groups = {L"Owner"};
    TableSource source = Defects();
    ReportPages pages;
    EXPECT_EQ(pages.Build(layout, source).records, 4u);
    std::vector<std::string> lines;
    for (int line = 0; line < pages.GetLineCount(); ++line)
        lines.push_back(Utf8(pages.GetLine(line)));
    // An engine-sized column is as wide as its heading and at least ten; a longer value is cut.
    const std::vector<std::string> expected = {
        "By owner",
        "",
        "Owner: alice",
        "No    Headline  Sev",
        "D1    Crash o\xE2\x80\xA6  1-High",
        "D2    Slow st\xE2\x80\xA6  1-High",
        "D3    Typo      3-Low",
        "Owner: bob",
        "No    Headline  Sev",
        "D4    Lost fi\xE2\x80\xA6  3-Low",
        "",
        "4 records",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(pages.GetPageCount(5), 3);
    EXPECT_EQ(pages.GetPageCount(100), 1);
    EXPECT_EQ(pages.GetPageCount(0), 12);

    // The printer records what a page draws: its lines, one below the other.
    CDC printer;
    ASSERT_TRUE(printer.CreateDC(L"WINSPOOL", nullptr, nullptr, nullptr));
    lumarc::mfc::TakePrintJobs();
    ASSERT_GT(printer.StartDoc(L"By owner"), 0);
    for (int page = 1; page <= pages.GetPageCount(5); ++page) {
        printer.StartPage();
        pages.DrawPage(&printer, page, 5, 10, 20, 15);
        printer.EndPage();
    }
    printer.EndDoc();
    const auto jobs = lumarc::mfc::TakePrintJobs();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].pages.size(), 3u);
    std::vector<std::string> printed;
    for (size_t page = 0; page < jobs[0].pages.size(); ++page) {
        long y = 20;
        for (const auto &record : jobs[0].pages[page].records) {
            if (record.operation != "TextOut")
                continue;
            ASSERT_GE(record.arguments.size(), 2u);
            EXPECT_EQ(record.arguments[0], 10);
            EXPECT_EQ(record.arguments[1], y);
            y += 15;
            printed.push_back(lumarc::text::ToUtf8(record.text));
        }
    }
    EXPECT_EQ(printed, expected);
}

// Widths a stored format may carry past the layout's bound: the lines are still laid out, never
// longer than the line limit, and each row costs no more than a line's worth.
TEST(ReportEngine, NoLineIsBuiltLongerThanTheLimitWhateverTheWidths) {
    for (const int width : {kMaxColumnWidth, 1000000, 2000000000, INT_MAX}) {
        SCOPED_TRACE(width);
        ReportLayout layout;
        layout.title = L"Wide";
        layout.databaseFields = kFields;
        layout.columns = {{L"id", L"No", width}, {L"Headline", L"", width}, {L"Severity", L"", 0}};
        CountingRows rows(Defects(), 2000);
        ReportPages pages;
        EXPECT_EQ(pages.Build(layout, rows).records, 2000u);
        ASSERT_GT(pages.GetLineCount(), 4);
        for (int line = 0; line < pages.GetLineCount(); ++line)
            ASSERT_LE(pages.GetLine(line).GetLength(), kMaxLineCharacters) << line;
        EXPECT_EQ(Utf8(pages.GetLine(2)).substr(0, 2), "No");
        EXPECT_EQ(Utf8(pages.GetLine(3)).substr(0, 2), "D1");
    }
}

TEST(ReportEngine, PagesKeepABoundedNumberOfRecordsAndSayHowManyMore) {
    ReportLayout layout;
    layout.title = L"Many";
    layout.databaseFields = {{L"n", AD_FIELD_INTEGER}, {L"tens", AD_FIELD_INTEGER}};
    layout.columns = {{L"n", L"", 0}};
    layout.groups = {L"tens"};
    CountingSource source(kMaxPagedRecords + 12);
    ReportPages pages;
    EXPECT_EQ(pages.Build(layout, source).records, kMaxPagedRecords + 12);
    const int count = pages.GetLineCount();
    ASSERT_GT(count, 4);
    EXPECT_EQ(Utf8(pages.GetLine(count - 1)), std::to_string(kMaxPagedRecords + 12) + " records");
    EXPECT_EQ(Utf8(pages.GetLine(count - 2)), "12 more records are not shown here.");
    // The last record shown is the bound's, with no group heading after it.
    EXPECT_EQ(Utf8(pages.GetLine(count - 4)), std::to_string(kMaxPagedRecords));
    // Title, blank, per ten records a group line and a heading line (the first group holds 9).
    const int groups = static_cast<int>(kMaxPagedRecords / 10) + 1;
    EXPECT_EQ(count, 2 + 2 * groups + static_cast<int>(kMaxPagedRecords) + 3);
}

// Levels from the fifth on show as the fifth, on the page (h6) and in the lines (eight blanks),
// so a heading costs the same however deep the layout's groups go.
TEST(ReportEngine, GroupsDeeperThanTheFifthShowAsTheFifth) {
    std::vector<LayoutField> fields;
    std::vector<CString> values;
    ReportLayout layout;
    layout.title = L"Deep";
    for (int level = 0; level < 7; ++level) {
        CString name;
        name.Format(L"g%d", level);
        fields.push_back({name, AD_FIELD_TEXT});
        values.push_back(name + L"v");
        layout.groups.push_back(name);
    }
    layout.databaseFields = fields;
    layout.columns = {{L"g0", L"", 0}};
    TableSource lines(fields, {values});
    ReportPages pages;
    ASSERT_EQ(pages.Build(layout, lines).records, 1u);
    ASSERT_GE(pages.GetLineCount(), 9);
    const std::vector<std::string> expected = {
        "g0: g0v",         "  g1: g1v",       "    g2: g2v",     "      g3: g3v",
        "        g4: g4v", "        g5: g5v", "        g6: g6v",
    };
    for (size_t level = 0; level < expected.size(); ++level)
        EXPECT_EQ(Utf8(pages.GetLine(static_cast<int>(level) + 2)), expected[level]);

    TableSource html(fields, {values});
    std::ostringstream page;
    WriteHtml(layout, html, page);
    EXPECT_NE(
        page.str().find("<h5 class=\"group\">g3: g3v</h5>\n<h6 class=\"group\">g4: g4v</h6>\n"
                        "<h6 class=\"group\">g5: g5v</h6>\n<h6 class=\"group\">g6: g6v</h6>\n"),
        std::string::npos);
}

// A source of many fields, "f0" .. "f<n-1>", one row whose values are the fields' indexes;
// counts how often a field's name is asked for.
class WideSource : public RowSource {
public:
    explicit WideSource(std::vector<CString> names) : m_names(std::move(names)) {}
    int GetFieldCount() const override { return static_cast<int>(m_names.size()); }
    CString GetFieldName(int field) const override {
        ++m_namesAsked;
        return m_names[static_cast<size_t>(field)];
    }
    AdFieldType_t GetFieldType(int) const override { return AD_FIELD_TEXT; }
    BOOL NextRow() override { return m_rows++ == 0; }
    CString GetValue(int field) const override {
        CString value;
        value.Format(L"%d", field);
        return value;
    }
    size_t NamesAsked() const { return m_namesAsked; }

private:
    std::vector<CString> m_names;
    mutable size_t m_namesAsked = 0;
    int m_rows = 0;
};

// Columns and keys find their fields by name in a lookup made once, not by asking every field of
// the source for each: a layout of thousands of columns is placed in linear time. The first
// field of a name the source repeats is the one placed (names compare with full case folding),
// and a group heads with the last column on its field.
TEST(ReportEngine, ManyColumnsFindTheirFieldsWithoutAskingEveryField) {
    constexpr int kFieldCount = 3000;
    std::vector<CString> names;
    for (int i = 0; i < kFieldCount; ++i) {
        CString name;
        name.Format(L"f%d", i);
        names.push_back(name);
    }
    names.push_back(L"Stra\u00dfe");
    names.push_back(L"STRASSE"); // the same name as the one before, folded
    WideSource source(names);

    ReportLayout layout;
    layout.title = L"Wide";
    // The last field first: each column would be compared with nearly every field.
    for (int i = kFieldCount - 1; i >= 0; --i)
        layout.columns.push_back({names[static_cast<size_t>(i)], L"", 1});
    layout.columns.push_back({L"strasse", L"first", 0});
    layout.columns.push_back({L"F2", L"two", 0});
    layout.columns.push_back({L"Missing", L"gone", 0});
    layout.groups = {L"STRASSE", L"f2", L"Missing"};
    std::ostringstream page;
    EXPECT_EQ(WriteHtml(layout, source, page).records, 1u);

    // Once per field for the lookup, once per column whose heading is the field's name.
    EXPECT_LE(source.NamesAsked(), static_cast<size_t>(3 * kFieldCount));
    const std::string html = page.str();
    EXPECT_NE(html.find("<h2 class=\"group\">first: 3000</h2>\n<h3 class=\"group\">two: 2</h3>"),
              std::string::npos);
    EXPECT_NE(
        html.find("<thead><tr><th style=\"width:1ch\">f2999</th><th style=\"width:1ch\">f2998"),
        std::string::npos);
    EXPECT_NE(html.find("<th style=\"width:1ch\">f0</th><th>first</th><th>two</th></tr></thead>"),
              std::string::npos);
    EXPECT_NE(html.find("<tr><td>2999</td><td>2998</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>0</td><td>3000</td><td>2</td></tr>"), std::string::npos);
}

TEST(ReportEngine, DefaultLayoutPrintsEveryFieldOnce) {
    TableSource source({{L"id", AD_FIELD_DISPLAY_ID},
                        {L"Owner", AD_FIELD_REFERENCE},
                        {L"OWNER", AD_FIELD_TEXT},
                        {L"", AD_FIELD_TEXT}},
                       {});
    const ReportLayout layout = DefaultLayout(source, L"All defects");
    EXPECT_EQ(Utf8(layout.title), "All defects");
    ASSERT_EQ(layout.columns.size(), 2u);
    EXPECT_EQ(Utf8(layout.columns[1].field), "Owner");
    EXPECT_EQ(Utf8(layout.columns[1].heading), "Owner");
    ASSERT_EQ(layout.databaseFields.size(), 2u);
    EXPECT_EQ(layout.databaseFields[1].type, AD_FIELD_REFERENCE);
    EXPECT_TRUE(layout.sorts.empty());
    EXPECT_TRUE(layout.groups.empty());
    // The plain form reads the default layout back.
    ReportLayout read;
    CString error;
    EXPECT_TRUE(ParseLayout(WriteLayout(layout), read, error)) << Utf8(error);
}

} // namespace
