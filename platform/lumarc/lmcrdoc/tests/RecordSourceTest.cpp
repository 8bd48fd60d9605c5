// The record source of a report on the sample installation: the format's fields over the rows of
// the report's query, in the layout's group and sort order (the sqlite3 shell runs the same
// selection as the judge), the person's answers to prompted comparisons, the refusals, the
// caller's query left as it was, and the automation face read late-bound.
#include "lmcrdoc.h"

#include "lumarc/CStringText.h"
#include "lumarc/com/late_binding.h"
#include "lumarc/store/testing/BulkLoad.h"
#include "lumarc/text.h"
#include "lumarc/userdata/testing/WorkspaceFixture.h"
#include "testing/test_support.h"

#include <AdQueryFunctions.h>
#include <ReportRecordSource.h>
#include <atlbase.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace lumarc::userdata::testing {
namespace {

using lumarc::testing::Utf8;
using Rows = std::vector<std::vector<std::string>>;

using OwnedFormat = std::unique_ptr<CReportFormat>;
using OwnedSource = std::unique_ptr<CADORs>;

// Each test loads its own marked Defects, builds a source over a query for them, and compares the
// rows read with what Expected() selects by SQL for the same marker. The comparison is by
// position, so the SELECT list there and the fields added in Format() must stay in the same order.
class RecordSource : public WorkspaceTest {
protected:
    static constexpr long kRecords = 600; // more than the source keeps in memory at once
    // The leading digit makes the text order of the severities their rank, so sorting by this
    // column gives the same order in the query and in SQL.
    const wchar_t *kSeverities[4] = {L"1-Critical", L"2-Major", L"3-Average", L"4-Minor"};

    void SetUp() override {
        WorkspaceTest::SetUp();
        defects_ = GetEntityDef(alice_, L"Defect");
        // The running test's name goes into each headline, so the query and the SQL judge both
        // pick out the rows loaded for this test. The closing space keeps a test name that begins
        // another one from matching the longer name's rows.
        marker_ = L"rs." +
                  lumarc::text::FromUtf8(
                      ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  L" ";
        // Many equal keys, so the order of equal rows shows too.
        store::testing::BulkLoad(L"Defect", kRecords, [&](long i, store::testing::BulkRecord &r) {
            wchar_t headline[16];
            // 37 and 600 share no factor, so the 600 headlines all differ while their order is
            // scattered: i = 1 gives r037, i = 17 gives 629 % 600, that is r029. The three padded
            // digits make text order and number order the same.
            std::swprintf(headline, 16, L"r%03ld", (i * 37) % kRecords);
            // Severity repeats every 4 records and priority every 5, so each of the 20 pairs falls
            // on 30 of the 600 rows. For i = 1 the pair is index 3, "4-Minor", and priority 2.
            r.values = {{L"headline", marker_ + headline},
                        {L"severity", kSeverities[(i * 3) % 4]},
                        {L"priority", std::to_wstring((i * 7) % 5)}};
        });
    }

    // The marked Defects, with columns and a sort of their own that the source replaces.
    AdQueryDefPtr MarkedQuery() {
        AdQueryDefPtr query = BuildQueryDef(alice_, defects_, 0);
        // Neither this field nor the description is in Format(). If the source kept them, its
        // field count would not be 3, and a descending sort left in place would upset the orders
        // the tests expect.
        query->BuildField(L"id")->SetSortType(AD_SORT_DESC);
        query->BuildField(L"description");
        query->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, marker_.c_str());
        return query;
    }

    // A format of the three loaded fields.
    static OwnedFormat Format() {
        // The caller owns the built format. No record type is passed here, so it has to be named
        // in the next step; the refusal test shows that a format naming another type gets no
        // source.
        OwnedFormat format(BuildReportFormat(nullptr, L"Test designer"));
        format->SetEntityDefName(L"Defect");
        format->AddField(L"headline", AD_FIELD_TEXT, 0, L"");
        format->AddField(L"severity", AD_FIELD_TEXT, 0, L"Severity");
        format->AddField(L"priority", AD_FIELD_INTEGER, 4, L"");
        return format;
    }

    // What the sqlite3 shell selects of the marked Defects in the order given.
    Rows Expected(const std::string &where, const std::string &orderBy) const {
        // The text of `where` is appended as it is, so it must start with a space and AND. The
        // marker needs no quoting because a test name is an identifier and cannot hold an
        // apostrophe.
        const std::string sql =
            "SELECT headline, severity, priority FROM Defect WHERE instr(headline, '" +
            lumarc::text::ToUtf8(marker_) + "') = 1" + where + " ORDER BY " + orderBy + ";";
        Rows rows;
        std::istringstream lines(Stored(sql));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> row;
            std::istringstream cells(line);
            // getline yields no cell after a final separator, and a value holding '|' would be
            // split in two. The loaded values are never empty and hold no '|', so each row comes
            // out with three cells.
            for (std::string cell; std::getline(cells, cell, '|');)
                row.push_back(cell);
            rows.push_back(row);
        }
        return rows;
    }

    static Rows ReadAll(CADORs &source) {
        Rows rows;
        // The source starts before its first row, so it is advanced before any value is read. A
        // store failure leaves this loop as an exception and is not taken for the end.
        while (source.NextRow()) {
            std::vector<std::string> row;
            for (int field = 0; field < source.GetFieldCount(); ++field)
                row.push_back(Utf8(source.GetValue(field)));
            rows.push_back(row);
        }
        return rows;
    }

    // The definition as its ".qry" file holds it.
    static std::string Exported(const AdQueryDefPtr &query) {
        // Each call writes the same path again, so the text is returned rather than the path; a
        // caller can then hold an earlier export against a later one.
        const std::string path = lumarc::testing::TestHome() + "/query.qry";
        query->Export(lumarc::text::FromUtf8(path).c_str());
        return lumarc::testing::ReadFile(path);
    }

    AdEntityDef *defects_ = nullptr;
    std::wstring marker_;
};

TEST_F(RecordSource, RowsComeInTheLayoutsGroupAndSortOrderWithTheFormatsFieldsAsColumns) {
    lumarc::report::ReportLayout designed;
    designed.title = L"By priority";
    designed.databaseFields = {{L"headline", AD_FIELD_TEXT},
                               {L"severity", AD_FIELD_TEXT},
                               {L"priority", AD_FIELD_INTEGER}};
    // The columns leave out severity on purpose. The source is still expected to offer all three
    // fields, because its fields come from the format and the layout only decides the order of the
    // rows.
    designed.columns = {{L"priority", L"", 0}, {L"headline", L"", 0}};
    designed.sorts = {{L"headline", CReportFormat::SortDescending}};
    designed.groups = {L"priority"};
    const std::string designedBytes = lumarc::report::WriteLayout(designed);

    // Each orderBy is the group fields ascending, then the sort fields, then dbid for rows with
    // equal keys. In the second case the format has keys of its own as well as a layout, and the
    // layout's keys are the ones expected to win.
    const struct {
        const char *what;
        bool keys;
        std::string layout;
        std::string orderBy;
    } cases[] = {
        {"the format's own keys", true, "", "severity ASC, priority DESC, dbid"},
        {"the designer's keys", true, designedBytes, "priority ASC, headline DESC, dbid"},
        {"no keys", false, "", "dbid"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OwnedFormat format = Format();
        if (c.keys) {
            format->AddSortField(L"priority", CReportFormat::SortDescending);
            // The name is given in another case than the field's own, so the key must reach the
            // severity column whatever its spelling.
            format->AddGroupField(L"SEVERITY");
        }
        if (!c.layout.empty())
            static_cast<CCrystalReportFormat *>(format.get())
                ->SetLayout(c.layout.data(), c.layout.size());
        // The source gets a fresh query for every case, so no case can be affected by what an
        // earlier one did to its query.
        OwnedSource source(CreateADORsFromQueryDef(MarkedQuery(), format.get(), 1, 1));
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->GetFieldCount(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(source->GetFieldName(i), format->GetFieldDscr(i)->GetName());
        EXPECT_EQ(source->GetFieldType(2), AD_FIELD_INTEGER);

        const Rows rows = ReadAll(*source);
        EXPECT_EQ(rows.size(), static_cast<size_t>(kRecords));
        EXPECT_EQ(rows, Expected("", c.orderBy));
        // Past the end it stays at the end.
        EXPECT_FALSE(source->NextRow());
        // The row count above shows that nothing is lost or repeated; this shows that the last
        // row's values do not linger once the source has run out.
        EXPECT_EQ(source->GetValue(0), CString());
    }
}

TEST_F(RecordSource, ThePersonsAnswerToAPromptedComparisonBinds) {
    AdQueryDefPtr query = BuildQueryDef(alice_, defects_, 0);
    // Both comparisons hang under one AND node, so the answer narrows the marked rows instead of
    // replacing the marker's filter.
    AdFilterNode *top = query->BuildFilter(nullptr, AD_BOOL_OP_AND);
    query->BuildFilter(top, L"headline", AD_COMP_OP_LIKE, marker_.c_str());
    // The comparison has no value of its own. It takes part in the selection only when an answer
    // is supplied, as the unanswered source further down shows.
    query->BuildFilter(top, L"severity", AD_COMP_OP_EQ, nullptr)->SetPrompt(L"Which severity?");
    // This result set is never read; it only carries the answers that the source copies.
    AdResultSetPtr prompted = BuildResultSet(alice_, query);
    CStringArray answer;
    answer.Add(L"2-Major");
    answer.Add(L"4-Minor");
    // The index counts prompted comparisons, not filters: the headline comparison comes first in
    // the query but has no prompt, so severity is number 0. Two answers to an "equals" comparison
    // select rows matching either one.
    prompted->SetPromptedValue(0, answer);

    OwnedFormat format = Format();
    OwnedSource source(CreateADORsFromQueryDef(query, format.get(), 1, 1));
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->CopyPromptedValues(*prompted));
    // Two of the four severities are chosen, which is 300 of the 600 rows. The format has no keys
    // here, so dbid alone sets the order.
    EXPECT_EQ(ReadAll(*source), Expected(" AND severity IN ('2-Major', '4-Minor')", "dbid"));
    // Answers come before the first row only.
    EXPECT_FALSE(source->CopyPromptedValues(*prompted));

    // Unanswered, the comparison adds nothing: every marked Defect is there.
    OwnedSource unanswered(CreateADORsFromQueryDef(query, format.get(), 1, 1));
    EXPECT_EQ(ReadAll(*unanswered).size(), static_cast<size_t>(kRecords));

    // Answers of another query's comparisons are not taken.
    AdResultSetPtr other = BuildResultSet(alice_, MarkedQuery());
    OwnedSource mismatched(CreateADORsFromQueryDef(query, format.get(), 1, 1));
    EXPECT_FALSE(mismatched->CopyPromptedValues(*other));
    // A refused copy must leave the source usable, reading as if no answers had been offered.
    EXPECT_EQ(ReadAll(*mismatched).size(), static_cast<size_t>(kRecords));
}

TEST_F(RecordSource, NoSourceIsMadeOfWhatCannotBeReadAsTheFormatSays) {
    // Each bad input differs from a sound one in a single point, so a null source can be put down
    // to that point alone.
    OwnedFormat lacking = Format();
    lacking->AddField(L"no_such_field", AD_FIELD_TEXT, 0, L"");
    OwnedFormat otherType = Format();
    otherType->SetEntityDefName(L"Thread");
    OwnedFormat sound = Format();
    AdQueryDefPtr handWritten = MarkedQuery();
    handWritten->SetDeclaredSQL(L"SELECT 1");

    // The formats are held as plain pointers; the owners declared above must outlive the loop.
    const struct {
        const char *what;
        AdQueryDefPtr query;
        CReportFormat *format;
    } cases[] = {
        {"a field the record type lacks", MarkedQuery(), lacking.get()},
        {"a format of another record type", MarkedQuery(), otherType.get()},
        {"a query of hand-written SQL", handWritten, sound.get()},
        {"no query", AdQueryDefPtr(), sound.get()},
        {"no format", MarkedQuery(), nullptr},
    };
    for (const auto &c : cases) {
        OwnedSource source(CreateADORsFromQueryDef(c.query, c.format, 1, 1));
        EXPECT_EQ(source, nullptr) << c.what;
    }
}

TEST_F(RecordSource, TheCallersQueryStaysAsItWas) {
    AdQueryDefPtr query = MarkedQuery();
    // A chart gives the definition a part that is neither a field nor a filter, so the comparison
    // of exports also notices a loss there.
    query->BuildChartDef()->Title = L"A chart part";
    const std::string before = Exported(query);
    OwnedFormat format = Format();
    format->AddGroupField(L"severity");
    OwnedSource source(CreateADORsFromQueryDef(query, format.get(), 1, 1));
    ASSERT_NE(source, nullptr);
    // Reading a row makes the source really run its query, so changes made only at that time would
    // show in the later export as well.
    ASSERT_TRUE(source->NextRow());
    // The source is destroyed before the comparison, so anything its destruction did to the shared
    // query would be seen too.
    source.reset();
    EXPECT_EQ(Exported(query), before);
    EXPECT_EQ(query->GetFieldCount(), 2);
}

TEST_F(RecordSource, ASourceOfFieldsOnlyHasNoRows) {
    OwnedFormat format = Format();
    OwnedSource source(
        CreateADORsFromQueryDef(BuildQueryDef(alice_, defects_, 0), format.get(), 0, 1));
    // The 0 passed above in place of the usual 1 asks for the fields without rows. The source must
    // still be made, with a null result set, and reading it must end at once without an error.
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetFieldCount(), 3);
    EXPECT_EQ(source->GetFieldName(1), CString(L"severity"));
    EXPECT_FALSE(source->GetResultSet());
    EXPECT_FALSE(source->NextRow());
}

// One late-bound call; the test fails with the call's error when it fails.
CComVariant Call(IDispatch *object, const wchar_t *member, std::vector<CComVariant> arguments = {},
                 HRESULT expected = S_OK) {
    CComVariant result;
    lumarc::com::AutomationError error;
    // Both flags are passed, so one helper serves members that are methods and members that are
    // properties, and a test need not know which is which.
    const HRESULT hr =
        lumarc::com::CallByName(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                arguments.empty() ? nullptr : arguments.data(),
                                static_cast<UINT>(arguments.size()), &result, &error);
    EXPECT_EQ(hr, expected) << Utf8(member) << ": " << Utf8(error.description.c_str());
    return result;
}

std::string Text(const CComVariant &value) {
    // The type is checked before the string member of the union is read; with another type that
    // member would hold something that is not a string pointer.
    EXPECT_EQ(value.vt, VT_BSTR);
    return value.vt == VT_BSTR ? Utf8(value.bstrVal) : std::string();
}

TEST_F(RecordSource, TheAutomationFaceAnswersTheRecordSourceMembersAndOutlivesTheSource) {
    OwnedFormat format = Format();
    format->AddGroupField(L"severity");
    OwnedSource source(CreateADORsFromQueryDef(MarkedQuery(), format.get(), 1, 1));
    ASSERT_NE(source, nullptr);
    CComPtr<IDispatch> face;
    // Attach takes over the reference that GetDispatch hands out. Assigning the pointer instead
    // would add a second reference that nobody releases.
    face.Attach(source->GetDispatch());
    ASSERT_TRUE(face);
    // The caller may let the source go: the face keeps what it reads alive.
    source.reset();

    const CComVariant count = Call(face, L"FieldCount");
    ASSERT_EQ(count.vt, VT_I4);
    ASSERT_EQ(count.lVal, 3);
    // The member name is written in lower case because automation names are found without regard
    // to case. Index 1 is the second field, so indexes start at 0.
    EXPECT_EQ(Text(Call(face, L"fieldname", {CComVariant(1)})), "severity");
    EXPECT_EQ(Call(face, L"FieldType", {CComVariant(2)}).lVal, AD_FIELD_INTEGER);

    Rows rows;
    for (;;) {
        const CComVariant more = Call(face, L"NextRow");
        EXPECT_EQ(more.vt, VT_BOOL);
        // A failed call leaves the result empty, so the type test also ends the loop; without it a
        // failure could keep the loop going for ever.
        if (more.vt != VT_BOOL || more.boolVal == VARIANT_FALSE)
            break;
        std::vector<std::string> row;
        for (int field = 0; field < 3; ++field)
            row.push_back(Text(Call(face, L"Value", {CComVariant(field)})));
        rows.push_back(row);
    }
    EXPECT_EQ(rows, Expected("", "severity, dbid"));

    // Refusals the caller can tell apart.
    Call(face, L"FieldName", {CComVariant(3)}, DISP_E_BADINDEX);
    // With three fields the valid indexes are 0 to 2, so 3 in the call above and -1 here lie just
    // outside either end.
    Call(face, L"Value", {CComVariant(-1)}, DISP_E_BADINDEX);
    Call(face, L"FieldName", {}, DISP_E_BADPARAMCOUNT);
    // The text "one" cannot be converted to a number, so the argument is refused for its type and
    // not as a bad index.
    Call(face, L"FieldName", {CComVariant(L"one")}, DISP_E_TYPEMISMATCH);
    DISPID id = 0;
    // An unknown member already fails when its name is looked up, before any call is made.
    EXPECT_EQ(lumarc::com::GetDispatchId(face, L"Rows", &id), DISP_E_UNKNOWNNAME);
}

TEST_F(RecordSource, TheEnginesReaderOfAutomationObjectsReadsTheSameRows) {
    OwnedFormat format = Format();
    format->AddSortField(L"headline", CReportFormat::SortDescending);
    OwnedSource source(CreateADORsFromQueryDef(MarkedQuery(), format.get(), 1, 1));
    ASSERT_NE(source, nullptr);
    CComPtr<IDispatch> face;
    face.Attach(source->GetDispatch());
    // The reader knows the rows only through IDispatch, so this checks that the automation members
    // are enough for the report engine.
    lumarc::report::DispatchRowSource reader(face);
    ASSERT_EQ(reader.GetFieldCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.GetFieldName(i), source->GetFieldName(i));
        EXPECT_EQ(reader.GetFieldType(i), source->GetFieldType(i));
    }
    Rows rows;
    while (reader.NextRow()) {
        std::vector<std::string> row;
        for (int field = 0; field < 3; ++field)
            row.push_back(Utf8(reader.GetValue(field)));
        rows.push_back(row);
    }
    // No two headlines are equal, so the descending sort alone decides the order and dbid never
    // has to.
    EXPECT_EQ(rows, Expected("", "headline DESC, dbid"));
}

TEST_F(RecordSource, AStoreFailureIsAnErrorEachTimeAndNeverPassesForTheEnd) {
    OwnedFormat format = Format();
    OwnedSource source(CreateADORsFromQueryDef(MarkedQuery(), format.get(), 1, 1));
    ASSERT_NE(source, nullptr);
    CComPtr<IDispatch> face;
    face.Attach(source->GetDispatch());
    {
        // A run allowed too little work to read the rows fails in the store.
        store::testing::ScopedQueryLimits limits("work=50");
        // The second attempt matters: a source that gave up after the first failure might answer
        // "no more rows", and a report would then be printed short without anyone noticing.
        for (int attempt = 0; attempt < 2; ++attempt) {
            CComVariant result;
            lumarc::com::AutomationError error;
            EXPECT_TRUE(FAILED(lumarc::com::CallByName(face, L"NextRow", DISPATCH_METHOD, nullptr,
                                                       0, &result, &error)));
            EXPECT_FALSE(error.description.empty());
        }
        bool thrown = false;
        try {
            // The limits are still in force here, so the direct call must fail as well; it reports
            // this by throwing where the automation face returns a failed HRESULT.
            source->NextRow();
        } catch (CException *failure) {
            // MFC exceptions are thrown as pointers, and the catcher must free them with Delete.
            failure->Delete();
            thrown = true;
        }
        EXPECT_TRUE(thrown);
    }
    // With the cause gone the same source reads every row.
    EXPECT_EQ(ReadAll(*source), Expected("", "dbid"));
}

} // namespace
} // namespace lumarc::userdata::testing
