// Record export: saved and ad-hoc queries of the sample database, whole and page by page, every
// page and the joined pages judged by xmllint against the record grammar and read back into the
// same field maps; multi-valued fields through their sub-queries; values XML cannot carry; the
// single-record functions and the failures of the factories.
#include "AdRecordExporter.h"
#include "AdXMLBucketFormatter.h"
#include "AdXMLRecordFormatter.h"
#include "RecordFixture.h"

#include <AdBucket.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <functional>
#include <utility>
#include <vector>

using namespace bundlemove::testing;

namespace {

// Fixture for tests that export records of the sample database, log on as alice_ and add records
// where needed. WriteToFileWritesPagesAsWholeUtf8Documents counts exactly the four sample Defects,
// so nothing another test commits may carry over into it.
class RecordExport : public SampleTest {
protected:
    // The base SetUp must come first, because alice_ is already used on the next line. crash_
    // keeps the id of the sample's crash defect as wide text, ready for filters, for the reference
    // field of the bulk records and for lookups by name.
    void SetUp() override {
        SampleTest::SetUp();
        PersonalFolder(alice_);
        crash_ = Wide(Utf8(lumarc::store::testing::SampleStore().crashDefect.c_str()));
    }

    // Any exception becomes a test failure that carries its text. The fatal assertion returns from
    // this helper only, so a calling test goes on and fails again at its own counts.
    void MakeBulk() {
        Failure failure = FailureOf([&] { MakeBulkDefects(alice_, kBulk, crash_); });
        ASSERT_FALSE(failure.thrown) << failure.text;
    }

    // Saves "Personal Queries/Bulk": the bulk records with a reference list and history.
    void SaveBulkQuery() {
        // The saved query has more fields than the packet that later names it, which lists only
        // headline. The test can therefore tell from the fields that come out whose list was used.
        AdEntityDef *defect = GetEntityDef(alice_, L"Defect");
        AdQueryDefPtr query = BuildQueryDef(alice_, defect, 0);
        for (const wchar_t *name :
             {L"id", L"headline", L"severity", L"priority", L"related", L"history"})
            query->BuildField(defect->GetFieldPath(name, 0));
        // Keeps the sample's own Defects out, so a whole export holds exactly the kBulk records.
        query->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, L"BULK-", 0);
        AdBucketPtr personal = PersonalFolder(alice_);
        ASSERT_TRUE(personal != nullptr);
        BuildBucket(alice_, alice_->GetSessionUserId(), L"Bulk", 1, 0, personal, defect, query);
    }

    // A new Defect with these field values, committed.
    void CommitDefect(const std::vector<std::pair<const wchar_t *, CString>> &values) {
        // The order is set, validate, commit. Each step returns an error text, and an empty one
        // means success. Comparing with "" makes a failure print the reason, and for a refused
        // value the field name as well.
        AdEntityPtr record = BuildEntity(alice_, GetEntityDef(alice_, L"Defect"));
        for (const auto &value : values)
            ASSERT_EQ(Utf8(record->SetFieldValue(value.first, value.second)), "")
                << Utf8(value.first);
        ASSERT_EQ(Utf8(record->Validate()), "");
        ASSERT_EQ(Utf8(record->Commit()), "");
    }

    // The one page an ad-hoc query of the packet exports ("" when it is not one page).
    static CString OnlyPage(const std::string &query, AdSessionPtr session) {
        // ASSERT macros return without a value and so cannot stand in a function that returns a
        // CString. The count is checked with EXPECT and the empty string stands for failure, which
        // is why callers assert that the page is not empty before they read it.
        std::vector<CString> pages = ExportAll(RecordPacket("", query), session);
        EXPECT_EQ(pages.size(), 1u);
        return pages.size() == 1 ? pages[0] : CString();
    }

    // One more than a multiple of 100, so pages of 100 give ten full pages and an eleventh with a
    // single record. That exercises the boundary where the last page is nearly empty.
    static constexpr int kBulk = 1001;
    CString crash_;
};

// Checks that the records are the bulk defects numbered first to first + count - 1, in that order.
// The expected values are computed from the number: record 203, for example, must have priority
// "3" (203 % 5) and an empty related field, while record 200 must refer to the crash defect.
void ExpectBulkRecords(const std::vector<FieldMap> &records, int first, int count,
                       const std::string &crash) {
    // Fatal because the loop indexes records up to count; with fewer records it would read past
    // the end of the vector.
    ASSERT_EQ(records.size(), static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        int i = first + n;
        const FieldMap &record = records[n];
        // The at() calls also test presence: a field missing from the record throws and fails the
        // test. A field without a value must therefore still be in the map, as an empty string,
        // which the related check relies on.
        EXPECT_EQ(record.at("headline"), Bulk(i));
        EXPECT_EQ(record.at("severity"), Utf8(BulkSeverity(i)));
        EXPECT_EQ(record.at("priority"), std::to_string(i % 5));
        EXPECT_EQ(record.at("related"), i % 100 == 0 ? crash : std::string());
        EXPECT_EQ(record.at("history"), "events:1") << Bulk(i);
        EXPECT_EQ(record.count("dbid"), 0u); // the id column added for the sub-queries
    }
}

// Exports one saved query in three ways: as a single page, as fragments of one document, and as
// separate documents. The single page is checked against the computed values first and then serves
// as the reference for the other two.
TEST_F(RecordExport, SavedQueryWholeAndInPagesGiveTheSameRecords) {
    MakeBulk();
    SaveBulkQuery();
    const std::string query = "<query record=\"Defect\" name=\"Personal Queries/Bulk\">"
                              "<field path=\"headline\"/></query>";

    // A page size of 5000 exceeds the 1001 records, so everything must arrive in one page.
    std::vector<CString> whole = ExportAll(RecordPacket("pagesize=\"5000\"", query), alice_);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(Lint(AsUtf8Document(whole[0]), "record.xsd"), "");
    std::vector<FieldMap> expected = ReadRecords(alice_, whole[0]);
    ExpectBulkRecords(expected, 0, kBulk, Utf8(crash_));

    // With splitxml the pages are pieces of one document. A single piece is not well-formed XML,
    // so only the joined text goes to the grammar check and the reader.
    std::vector<CString> split =
        ExportAll(RecordPacket("pagesize=\"100\" splitxml=\"TRUE\"", query), alice_);
    ASSERT_EQ(split.size(), 11u);
    CString joined;
    for (size_t p = 0; p < split.size(); ++p) {
        // Compares two truth values: the XML declaration must be in the first piece and must be
        // absent from the others. The next check does the same for the closing root tag and the
        // last piece.
        EXPECT_EQ(split[p].Find(L"<?xml") >= 0, p == 0) << p;
        EXPECT_EQ(split[p].Find(L"</lmr:records>") >= 0, p + 1 == split.size()) << p;
        joined += split[p];
    }
    EXPECT_EQ(Lint(AsUtf8Document(joined), "record.xsd"), "");
    EXPECT_EQ(ReadRecords(alice_, joined), expected);
    // The pages of a split export are cut from the one document, character for character.
    EXPECT_EQ(Utf8(joined), Utf8(whole[0]));

    // Without splitxml each page is a complete document with its own root, so each one is checked
    // and read by itself and the records are joined instead of the text.
    std::vector<CString> pages = ExportAll(RecordPacket("pagesize=\"100\"", query), alice_);
    ASSERT_EQ(pages.size(), 11u);
    std::vector<FieldMap> concatenated;
    for (const CString &page : pages) {
        EXPECT_EQ(Lint(AsUtf8Document(page), "record.xsd"), "");
        std::vector<FieldMap> records = ReadRecords(alice_, page);
        concatenated.insert(concatenated.end(), records.begin(), records.end());
    }
    // Ten pages of 100 take 1000 records, which leaves one for the eleventh.
    EXPECT_EQ(ReadRecords(alice_, pages.back()).size(), 1u);
    EXPECT_EQ(concatenated, expected);
}

// The name in this packet leads to no workspace item, and the export falls back to the fields and
// filter written in the query element instead of failing. A name that leads to an item of the
// wrong kind is an error, as FactoryFailures shows.
TEST_F(RecordExport, AdHocQueryOfThePacketIsUsedWhenNoItemIsNamed) {
    MakeBulk();
    const std::string query =
        "<query record=\"Defect\" name=\"Personal Queries/None\"><field path=\"headline\"/>"
        "<field path=\"severity\"/><field path=\"priority\"/><field path=\"related\"/>"
        "<field path=\"history\"/><fieldFilter path=\"headline\"><compOp>LIKE</compOp>"
        "<value>BULK-00</value></fieldFilter></query>";
    // The filter BULK-00 leaves the records numbered 0 to 99. Pages of 30 then hold 30, 30, 30 and
    // 10 records, hence four pages and the 10 expected in the last.
    std::vector<CString> pages = ExportAll(RecordPacket("pagesize=\"30\"", query), alice_);
    ASSERT_EQ(pages.size(), 4u);
    std::vector<FieldMap> records;
    for (const CString &page : pages) {
        EXPECT_EQ(Lint(AsUtf8Document(page), "record.xsd"), "");
        std::vector<FieldMap> part = ReadRecords(alice_, page);
        records.insert(records.end(), part.begin(), part.end());
    }
    EXPECT_EQ(ReadRecords(alice_, pages.back()).size(), 10u);
    ExpectBulkRecords(records, 0, 100, Utf8(crash_));
}

// The query asks for responses, attachments and history in that order, and the page must have them
// the other way round. The test pins this order, so a change to how sub-queries are run or written
// shows up here.
TEST_F(RecordExport, MultiValuedFieldsComeThroughTheirSubQueriesInReverseOrder) {
    const std::string query =
        "<query record=\"Defect\"><field path=\"id\"/><field path=\"responses\"/>"
        "<field path=\"attachments\"/><field path=\"history\"/><field path=\"dbid\"/>"
        "<fieldFilter path=\"id\"><compOp>EQ</compOp><value>" +
        Utf8(crash_) + "</value></fieldFilter></query>";
    std::vector<CString> pages = ExportAll(RecordPacket("", query), alice_);
    ASSERT_EQ(pages.size(), 1u);
    std::string xml = Utf8(pages[0]);
    EXPECT_EQ(Lint(AsUtf8Document(pages[0]), "record.xsd"), "");
    // Positions of the opening tags in the page text. They are asserted to exist first, since npos
    // is the largest size_t and would make the order comparisons below misleading.
    size_t history = xml.find("<history>");
    size_t attachments = xml.find("<attachments>");
    size_t responses = xml.find("<responses>");
    ASSERT_NE(history, std::string::npos) << xml;
    ASSERT_NE(attachments, std::string::npos) << xml;
    ASSERT_NE(responses, std::string::npos) << xml;
    EXPECT_LT(history, attachments);
    EXPECT_LT(attachments, responses);
    EXPECT_NE(xml.find("<event>"), std::string::npos);
    EXPECT_NE(xml.find("<action_name>"), std::string::npos);
    EXPECT_NE(xml.find("<inline filename="), std::string::npos);
    EXPECT_NE(xml.find("<value>Workaround</value>"), std::string::npos) << xml;
    // Asked for, the database id column is written.
    EXPECT_NE(xml.find("<dbid>"), std::string::npos);

    std::vector<FieldMap> records = ReadRecords(alice_, pages[0]);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("id"), Utf8(crash_));
    EXPECT_EQ(records[0].at("responses"), "Workaround");
    EXPECT_FALSE(records[0].at("attachments").empty());
    // The reader reduces a history to a count of its events, so this only demands that at least
    // one was read; the bulk records, by contrast, must have exactly "events:1".
    EXPECT_NE(records[0].at("history"), "events:0");
    EXPECT_FALSE(records[0].at("dbid").empty());
}

// A shown multi-valued field of the record itself is read by the main query with the record; a
// hidden one still comes through a sub-query of its own per record. Both must write the same.
TEST_F(RecordExport, FieldsReadWithTheRecordWriteWhatTheirSubQueriesWrite) {
    // Builds the same query twice, differing only in the display attribute of the four
    // multi-valued fields. There is no filter, so records with and without values take part, and
    // the page size of 2 makes the export cross page boundaries.
    auto packet = [](const char *display) {
        std::string fields;
        for (const char *name : {"related", "responses", "attachments", "history"})
            fields += std::string("<field path=\"") + name + "\" display=\"" + display + "\"/>";
        return RecordPacket("pagesize=\"2\" splitxml=\"TRUE\"",
                            "<query record=\"Defect\"><field path=\"id\"/>" + fields + "</query>");
    };
    std::vector<CString> carried = ExportAll(packet("1"), alice_);
    std::vector<CString> queried = ExportAll(packet("0"), alice_);
    ASSERT_GE(carried.size(), 2u);
    // Compares the vectors page by page, so the cuts between pages must agree as well as the
    // joined text.
    EXPECT_EQ(carried, queried);
    CString joined;
    for (const CString &page : carried)
        joined += page;
    const std::string xml = Utf8(joined);
    // Equal outputs could both lack the entries, so each kind of content must be seen at least
    // once. The last two parts ask for a reference list with content and for an empty one.
    for (const char *part :
         {"<value>Workaround</value>", "<inline filename=", "<event>", "<related>", "<related/>"})
        EXPECT_NE(xml.find(part), std::string::npos) << part;
    EXPECT_EQ(Lint(AsUtf8Document(joined), "record.xsd"), "");
}

// Each cell of the main query costs the export on every record, so it reads a record's dbid only
// where something uses it: a sub-query run per record (a field not shown), or a grouped query,
// whose groups the added field has always split by record. Asked for, the dbid is read anyway.
TEST_F(RecordExport, TheMainQueryReadsTheDbIdOnlyWhereSomethingUsesIt) {
    // One query shape and the number of dbid columns its result set must end up with. The name is
    // printed when a check fails.
    struct Case {
        const char *name;
        bool historyShown;
        bool grouped;
        bool dbidAsked;
        int dbidColumns;
    };
    const Case cases[] = {
        {"entries read with the record", true, false, false, 0},
        {"entries through a sub-query", false, false, false, 1},
        {"grouped", true, true, false, 1},
        {"asked for, entries read with the record", true, false, true, 1},
        {"asked for, entries through a sub-query", false, false, true, 1},
    };
    AdEntityDef *defect = GetEntityDef(alice_, L"Defect");
    for (const Case &c : cases) {
        AdQueryDefPtr query = BuildQueryDef(alice_, defect, 0);
        // Grouping is set on the id field alone; history is always in the query and only its shown
        // flag varies between the cases.
        query->BuildField(defect->GetFieldPath(L"id", 0))->SetIsGroupBy(c.grouped ? 1 : 0);
        query->BuildField(defect->GetFieldPath(L"history", 0))->SetIsShown(c.historyShown ? 1 : 0);
        if (c.dbidAsked)
            query->BuildField(defect->GetFieldPath(L"dbid", 0));
        AdResultSetPtr rows = BuildResultSet(alice_, query);
        AdXMLRecordFormatter formatter(alice_);
        // The columns are counted after this call, because the formatter may add the dbid field to
        // the query while it takes over the result set. Counting earlier would miss an added
        // column.
        Failure failure = FailureOf([&] { formatter.FormatRecord(rows); });
        ASSERT_FALSE(failure.thrown) << c.name << ": " << failure.text;
        int dbidColumns = 0;
        // Result columns are numbered from 1. A position may have no query field behind it, so the
        // pointer is tested before its type is read.
        for (long column = 1; column <= rows->GetColumnCount(); ++column) {
            AdQueryFieldDef *field = query->GetFieldByResultPosition(static_cast<int>(column));
            dbidColumns += field && field->GetFieldType() == AD_FIELD_DBID ? 1 : 0;
        }
        EXPECT_EQ(dbidColumns, c.dbidColumns) << c.name;
        // What the columns serve is written all the same: the crash defect's history events.
        CString page = formatter.WriteToString(0, 1000);
        // Find gives -1 when the text is absent. The check keeps a case from passing merely
        // because the formatter dropped the history along with the dbid column.
        EXPECT_NE(page.Find(L"<event>"), -1) << c.name;
    }
}

TEST_F(RecordExport, ValuesXmlCannotCarryAreEscapedAndReadBack) {
    // Holds two control characters, a backslash and a CR LF pair. The space after \x07 matters: a
    // hex escape takes every hex digit that follows, so "\x07and" would swallow the letter a.
    const CString headline = CString(L"bell\x07 and \\path\x01") + L"\r\nend";
    // The awkward text goes into the description, while the headline stays plain and serves as the
    // key the query filters on.
    CommitDefect({{L"headline", L"ESC-1"}, {L"description", headline}});
    const std::string query =
        "<query record=\"Defect\"><field path=\"headline\"/><field path=\"description\"/>"
        "<fieldFilter path=\"headline\"><compOp>EQ</compOp><value>ESC-1</value></fieldFilter>"
        "</query>";
    const CString page = OnlyPage(query, alice_);
    ASSERT_FALSE(page.IsEmpty());
    EXPECT_EQ(Lint(AsUtf8Document(page), "record.xsd"), "");
    EXPECT_NE(Utf8(page).find("<description escaped=\"1\">bell\\u{7} and \\\\path\\u{1}"
                              "\\u{D}\nend</description>"),
              std::string::npos)
        << Utf8(page);
    std::vector<FieldMap> records = ReadRecords(alice_, page);
    ASSERT_EQ(records.size(), 1u);
    // The reader must undo the escapes completely, including the CR.
    EXPECT_EQ(records[0].at("description"), Utf8(headline));
    EXPECT_EQ(records[0].at("headline"), "ESC-1");
}

// Gives the sample's multi-line "problem_description" the Platforms choice list for the
// sessions that log on while it lives, and takes it away again.
class ChoiceListOnMultiLineText {
public:
    // The list is given as a subselect that finds its id by name, so the class does not depend on
    // a fixed id in the sample.
    explicit ChoiceListOnMultiLineText(AdSessionPtr session) : session_(session) {
        Set("(SELECT id FROM listdef WHERE name = 'Platforms')");
    }
    // Runs at the end of the test, also when a fatal assertion leaves it early, so the field
    // definition is put back to having no list.
    ~ChoiceListOnMultiLineText() { Set("0"); }

private:
    // The text is pasted into the statement as an SQL expression, which is why both a
    // parenthesized subselect and a plain 0 work. It writes straight to the table of field
    // definitions and affects every field of that name.
    void Set(const std::string &list) {
        lumarc::metadata::EngineOf(session_.get())
            .DataDb()
            .Exec("UPDATE fielddef SET listdef_id = " + list +
                  " WHERE name = 'problem_description'");
    }
    // Kept because the destructor needs the database a second time.
    AdSessionPtr session_;
};

TEST_F(RecordExport, OnlyAMultiLineTextWithAChoiceListIsSplitIntoValues) {
    // The text begins with an empty line, has another in the middle and ends with a line feed, and
    // it uses all three line endings. Its values are first, third and fourth.
    CommitDefect({{L"headline", L"CHOICE-1"},
                  {L"severity", L"1-Critical"},
                  {L"problem_description", L"\r\nfirst\r\n\r\nthird\rfourth\n"}});
    // Must stand before the LogOn below: alice_ logged on without the list, and the test needs a
    // session that has it. For the same reason the export and the reading use listed, not alice_.
    ChoiceListOnMultiLineText lists(alice_);
    AdSessionPtr listed = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
    // Checks the precondition: unless the new session sees the list, the rest would test an
    // ordinary multi-line text.
    ASSERT_TRUE(GetEntityDef(listed, L"Defect")
                    ->LookupFieldDef(L"problem_description")
                    ->IsChoiceListDefined());
    const std::string query =
        "<query record=\"Defect\"><field path=\"headline\"/><field path=\"severity\"/>"
        "<field path=\"problem_description\"/><fieldFilter path=\"headline\"><compOp>EQ</compOp>"
        "<value>CHOICE-1</value></fieldFilter></query>";
    const CString page = OnlyPage(query, listed);
    ASSERT_FALSE(page.IsEmpty());
    // The one-line severity must stand directly in its element, without a value element around it.
    EXPECT_NE(Utf8(page).find("<severity>1-Critical</severity>"), std::string::npos) << Utf8(page);
    EXPECT_EQ(Lint(AsUtf8Document(page), SampleRecordGrammar()), "");
    std::vector<FieldMap> records = ReadRecords(listed, page);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("severity"), "1-Critical");
    // CRLF, CR and LF each end a line; an empty line gives no value; the reader joins the values
    // by line feeds.
    EXPECT_EQ(records[0].at("problem_description"), "first\nthird\nfourth");
}

TEST_F(RecordExport, AShortTextWrittenAsValuesByEarlierVersionsIsStillRead) {
    // Severity has its value element on a line of its own with indentation, platform has it
    // without any white space. The reader must give the bare value for both, and the plain
    // headline beside them must still be read.
    const CString earlier =
        L"<lmr:records xmlns:lmr=\"http://www.velmora.com/xmlns/prod/Velmora/Lumarc/Record/7.0\">"
        L"<Defect><fields><headline>OLD-1</headline><severity>\n      <value>2-Major</value>\n"
        L"    </severity><platform><value>Linux</value></platform></fields></Defect>"
        L"</lmr:records>";
    // The tightened grammar refuses the earlier shape; the reader still takes it.
    EXPECT_NE(Lint(AsUtf8Document(earlier), SampleRecordGrammar()), "");
    std::vector<FieldMap> records = ReadRecords(alice_, earlier);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("severity"), "2-Major");
    EXPECT_EQ(records[0].at("platform"), "Linux");
    EXPECT_EQ(records[0].at("headline"), "OLD-1");
}

// Needs no database, because the escape functions are static. Each case is escaped, compared, and
// turned back into the original text.
TEST(RecordEscapes, TheEscapeFormAndItsWayBack) {
    // A backslash doubles; a character XML 1.0 cannot hold (CR too, which a parser would turn
    // into LF) becomes \u{hex}.
    struct Case {
        CString text;
        const char *escaped;
    };
    const Case cases[] = {
        {L"plain", "plain"},
        {L"a\\u{41}b", "a\\\\u{41}b"},
        {L"\x01\x02", "\\u{1}\\u{2}"},
        {L"\\\\", "\\\\\\\\"},
        {L"x\r\ny\xFFFE", "x\\u{D}\ny\\u{FFFE}"},
        {L"tab\tkept \xD7FF\xE000", "tab\tkept \xED\x9F\xBF\xEE\x80\x80"},
    };
    for (const Case &c : cases) {
        CString escaped = AdXMLRecordFormatter::Escape(c.text);
        EXPECT_EQ(Utf8(escaped), c.escaped);
        // Escaped text still contains backslashes, yet it must not count as needing escapes. A
        // backslash alone is thus no reason to escape; only characters XML cannot hold are.
        EXPECT_FALSE(AdXMLRecordFormatter::NeedsEscape(escaped)) << Utf8(escaped);
        EXPECT_EQ(AdXMLRecordFormatter::Unescape(escaped), c.text) << Utf8(escaped);
    }
}

TEST_F(RecordExport, WriteToFileWritesPagesAsWholeUtf8Documents) {
    AdEntityDef *defect = GetEntityDef(alice_, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(alice_, defect, 0);
    query->BuildField(defect->GetFieldPath(L"headline", 0));
    query->BuildField(defect->GetFieldPath(L"responses", 0));
    AdResultSetPtr rows = BuildResultSet(alice_, query);
    AdXMLRecordFormatter writer(alice_);
    writer.FormatRecord(rows);
    std::string folder = lumarc::testing::MakeScratchDir("pages");
    int pages = 0;
    std::vector<FieldMap> records;
    // Each call writes the next records, up to three, and moves on, so HasNext ends the loop after
    // 3 + 1 records.
    while (writer.HasNext()) {
        std::string file = folder + "/page" + std::to_string(++pages) + ".xml";
        writer.WriteToFile(Wide(file), 3);
        std::string content = lumarc::testing::ReadFile(file);
        // rfind with start position 0 can match only at the beginning, so this is a prefix test:
        // the file must open with the declaration and name UTF-8.
        EXPECT_EQ(content.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << content;
        EXPECT_EQ(Lint(content, "record.xsd"), "");
        std::vector<FieldMap> part = ReadRecords(alice_, Wide(content));
        records.insert(records.end(), part.begin(), part.end());
    }
    EXPECT_EQ(pages, 2); // the four sample Defects, three a page
    EXPECT_EQ(records.size(), 4u);
    // Writing once more after the last page must still produce a valid document, one without
    // records.
    std::string last = folder + "/after.xml";
    writer.WriteToFile(Wide(last), 3);
    EXPECT_TRUE(ReadRecords(alice_, Wide(lumarc::testing::ReadFile(last))).empty());
    EXPECT_EQ(Lint(lumarc::testing::ReadFile(last), "record.xsd"), "");
}

// Unlike WriteToFile, which writes a document without records, the exporter returns an empty
// string when there is nothing to export. The second call makes sure that the end stays the end.
TEST_F(RecordExport, EmptyResultGivesTheEmptyTextAtOnce) {
    const std::string query =
        "<query record=\"WorkItems\"><field path=\"headline\"/><fieldFilter path=\"headline\">"
        "<compOp>EQ</compOp><value>no such headline</value></fieldFilter></query>";
    AdExporterPtr exporter = AdExporter::BuildAdExporter(RecordPacket("", query), alice_);
    EXPECT_TRUE(exporter->Export().IsEmpty());
    EXPECT_TRUE(exporter->Export().IsEmpty());
}

TEST_F(RecordExport, AnEndlessDeclaredQueryStopsAtItsWorkLimit) {
    // A named object, so the limit holds until the test ends. The recursion below has no stopping
    // condition and count(*) needs all its rows, so only the limit can end the query.
    lumarc::store::testing::ScopedQueryLimits limits("work=2000");
    const std::string query =
        "<query record=\"Defect\"><field path=\"headline\"/><declaredSql>WITH RECURSIVE n(x) AS "
        "(SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) AS headline FROM n"
        "</declaredSql></query>";
    // Building and exporting both run inside the guarded call, so the test does not fix which of
    // the two raises the failure.
    Failure failure = FailureOf([&] {
        AdExporterPtr exporter = AdExporter::BuildAdExporter(RecordPacket("", query), alice_);
        exporter->Export();
    });
    EXPECT_TRUE(failure.thrown);
    EXPECT_NE(failure.text.find("2000 units of work"), std::string::npos) << failure.text;
}

TEST_F(RecordExport, FactoryFailures) {
    struct Case {
        const char *packet;
        // An id of 0 and a null text mean that this part of the failure is not checked. The
        // unknown record type uses the 0, since it is recognized by its text alone.
        int id;
        const char *text;
    } cases[] = {
        {"<configuration><other/></configuration>", 29001, nullptr},
        {"<configuration><workspace><path>Personal Queries/Nothing</path></workspace>"
         "</configuration>",
         29003,
         "Error: The bucket Personal Queries/Nothing in the XML configuration packet is "
         "invalid"},
        {"<configuration><record/></configuration>", 29002, nullptr},
        {"<configuration><record><query record=\"Defect\" name=\"Personal Queries\"/></record>"
         "</configuration>",
         29044,
         "The workspace item Personal Queries named by the query element is neither a query "
         "nor a chart"},
        {"<configuration><record><query record=\"Nothing\"/></record></configuration>", 0,
         "0 != pEntityDef"},
    };
    for (const Case &c : cases) {
        // Nothing is exported here: a bad packet must already be refused when the exporter is
        // built.
        Failure failure = FailureOf([&] { AdExporter::BuildAdExporter(Wide(c.packet), alice_); });
        EXPECT_TRUE(failure.thrown) << c.packet;
        if (c.id) {
            EXPECT_EQ(failure.id, c.id) << c.packet << failure.text;
        }
        if (c.text) {
            EXPECT_NE(failure.text.find(c.text), std::string::npos) << failure.text;
        }
    }
    // A record packet with a proper query is still no import configuration, and the importer
    // factory must refuse it with the same id the exporter factory gives for an unknown
    // configuration element.
    Failure importer = FailureOf([&] {
        AdImporterBase::BuildAdImporter(
            L"<configuration><record><query record=\"Defect\"/></record></configuration>", alice_);
    });
    EXPECT_EQ(importer.id, 29001);
}

TEST_F(RecordExport, SingleRecordFunctions) {
    CStringArray none;
    // With the flag 0 and an empty list the record comes with its fields unrestricted, the
    // multi-valued responses among them.
    CString byName = GetEntityAsXML(L"Defect", crash_, none, 0, alice_);
    EXPECT_EQ(Lint(AsUtf8Document(byName), "record.xsd"), "");
    std::vector<FieldMap> records = ReadRecords(alice_, byName);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("id"), Utf8(crash_));
    EXPECT_EQ(records[0].at("responses"), "Workaround");

    CStringArray listed;
    // The case differs on purpose: the names must match the fields regardless of case, and the
    // output must use the fields' own spelling.
    listed.Add(L"HEADLINE");
    listed.Add(L"Severity");
    long dbid = GetEntity(alice_, GetEntityDef(alice_, L"Defect"), crash_)->GetDbId();
    std::vector<FieldMap> two =
        ReadRecords(alice_, GetEntityByDbIdAsXML(L"Defect", dbid, listed, 1, alice_));
    ASSERT_EQ(two.size(), 1u);
    // Flag 1 limits the record to the listed fields, so not even the id may be added to the two.
    EXPECT_EQ(two[0].size(), 2u);
    EXPECT_EQ(two[0].count("headline"), 1u);
    EXPECT_EQ(two[0].count("severity"), 1u);

    struct Case {
        // The calls are stored and run later in the loop. They capture by reference, so the lists
        // and dbid must outlive the table. Flag 1 with an empty list and the unknown flag 2 share
        // one id, while an unknown type, display name and database id each have their own.
        std::function<void()> call;
        int id;
        const char *text;
    } cases[] = {
        {[&] { GetEntityByDbIdAsXML(L"Defect", dbid, none, 1, alice_); }, 29014, nullptr},
        {[&] { GetEntityByDbIdAsXML(L"Defect", dbid, listed, 2, alice_); }, 29014, nullptr},
        {[&] { GetEntityByDbIdAsXML(L"Nothing", dbid, none, 0, alice_); }, 29015, nullptr},
        {[&] { GetEntityAsXML(L"Defect", L"SAMPL99999999", none, 0, alice_); }, 29016,
         "EntityType: Defect, displayname: SAMPL99999999"},
        {[&] { GetEntityByDbIdAsXML(L"Defect", 16777215, none, 0, alice_); }, 29017, "16777215"},
    };
    for (const Case &c : cases) {
        Failure failure = FailureOf(c.call);
        EXPECT_EQ(failure.id, c.id) << failure.text;
        if (c.text) {
            EXPECT_NE(failure.text.find(c.text), std::string::npos) << failure.text;
        }
    }
}

} // namespace
