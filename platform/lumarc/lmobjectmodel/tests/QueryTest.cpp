// Query definitions and result sets built late-bound, as the rule evaluation builds them:
// result columns by field name, AND groups of equality comparisons (texts and numbers), one row
// per value of a reference-list column, and the refusals.
#include "ObjectModelFixture.h"

#include "lumarc/store/testing/StoreFiles.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace lumarc::objectmodel::testing {
namespace {

using lumarc::text::FromUtf8;
using lumarc::text::ToUtf8;
using store::sample::kAlice;

// Builds queries through the session, runs them and compares the rows read back with the sample
// data or with records the test has just written. Each test starts logged on, takes a query from
// BuildQuery, adds columns with BuildField and conditions through a filter group, and hands it to
// Run, which returns an executed result set that Rows then reads to its end. The order matters: a
// result set must be executed before MoveNext, and MoveNext must reach a row before
// GetColumnValue.
class QueryTest : public ObjectModelTest {
protected:
    void SetUp() override {
        // The base creates session_, which the logon below needs.
        ObjectModelTest::SetUp();
        ASSERT_EQ(LogOn(session_, kAlice).hr, S_OK);
    }

    // Every row of an executed result set, each column as the caller reads it.
    std::vector<std::vector<CComVariant>> Rows(IDispatch *rows) {
        std::vector<std::vector<CComVariant>> all;
        LONG columns = Number(rows, L"GetNumberOfColumns");
        // Only 1 means that a row was reached. Any other value ends the loop, including the -1
        // that Number gives for a result of the wrong type, so a broken MoveNext cannot spin here.
        while (Number(rows, L"MoveNext") == 1) {
            all.emplace_back();
            // The interface counts columns from 1 and the vectors count from 0, so column 3 is
            // read back as row[2].
            for (LONG column = 1; column <= columns; ++column)
                all.back().push_back(Value(rows, L"GetColumnValue", {CComVariant(column)}));
        }
        return all;
    }
    CComPtr<IDispatch> Run(IDispatch *query) {
        CComPtr<IDispatch> rows = Object(session_, L"BuildResultSet", {CComVariant(query)});
        // A failed Execute is recorded but the result set is still returned, so the caller's own
        // checks run too.
        EXPECT_EQ(Call(rows, L"Execute").hr, S_OK);
        return rows;
    }
    static std::wstring TextOf(const CComVariant &value) {
        // The marker keeps a missing text apart from an empty one: a null BSTR gives the marker
        // here, while the fixture's Text turns it into an empty string. Comparing with L""
        // therefore passes only for a real BSTR of length zero.
        return value.vt == VT_BSTR && value.bstrVal ? value.bstrVal : L"<not a text>";
    }
};

// The rule query of the notification rules: columns looked up by column name, the rules of the
// record's type that are in force.
TEST_F(QueryTest, TheRuleQueryFindsTheActiveRulesOfARecordType) {
    CComPtr<IDispatch> type = Object(session_, L"GetEntityDef", {CComVariant(L"Email_Rule")});
    // The expected id is read from the record itself, so the test does not depend on how the store
    // numbers its records.
    LONG ruleDbId = Number(Object(session_, L"GetEntity",
                                  {CComVariant(L"Email_Rule"), CComVariant(L"Notify on resolve")}),
                           L"GetDbId");
    auto ruleQuery = [&](const wchar_t *recordType) {
        CComPtr<IDispatch> query = Object(session_, L"BuildQuery", {CComVariant(L"Email_Rule")});
        for (const wchar_t *column :
             {L"dbid", L"version", L"name", L"change_fields", L"filter_query", L"actions",
              L"action_types", L"source_states", L"target_states"}) {
            // BuildField takes field names, while the list above holds database column names, so
            // each one is translated through the entity definition first.
            std::wstring field = Text(type, L"LookupFieldDefNamebyDbName", {CComVariant(column)});
            EXPECT_EQ(Call(query, L"BuildField", {CComVariant(field.c_str())}).hr, S_OK)
                << ToUtf8(column);
        }
        CComPtr<IDispatch> group = Object(query, L"BuildFilterOperator", {CComVariant(1)});
        EXPECT_EQ(Call(group, L"BuildFilter",
                       {CComVariant(L"entity_def"), CComVariant(1), CComVariant(recordType)})
                      .hr,
                  S_OK);
        // Both conditions sit in the same group, so a rule has to satisfy the two together. The
        // flag is compared with the text "1" here; FiltersTakeNumbersAndListMembership passes a
        // number for a similar flag.
        EXPECT_EQ(Call(group, L"BuildFilter",
                       {CComVariant(L"Is_Active_Rule"), CComVariant(1), CComVariant(L"1")})
                      .hr,
                  S_OK);
        return Run(query);
    };

    CComPtr<IDispatch> rows = ruleQuery(L"Defect");
    EXPECT_EQ(Number(rows, L"GetNumberOfColumns"), 9);
    EXPECT_EQ(Text(rows, L"GetColumnLabel", {CComVariant(3)}), L"name");
    std::vector<std::vector<CComVariant>> found = Rows(rows);
    // Fatal, because the lines below index found[0].
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0][0].vt, VT_I4); // the dbid comes as a number
    EXPECT_EQ(found[0][0].lVal, ruleDbId);
    EXPECT_EQ(TextOf(found[0][2]), L"Notify on resolve");
    EXPECT_EQ(TextOf(found[0][5]), L"Resolve");
    EXPECT_EQ(TextOf(found[0][3]), L"");
    EXPECT_NE(Number(rows, L"MoveNext"), 1); // stays past the end

    // A record type without active rules gives an empty result and no error, which also shows that
    // the entity_def condition really narrows the rows.
    EXPECT_TRUE(Rows(ruleQuery(L"Customer")).empty());
}

// A record whose reference list holds two users is seen on two rows, one per user.
TEST_F(QueryTest, AReferenceListColumnGivesOneRowPerValue) {
    CComPtr<IDispatch> rule = Object(session_, L"BuildEntity", {CComVariant(L"Email_Rule")});
    // SetFieldValue, AddFieldValue and Commit answer with a text, and an empty one is taken as
    // success.
    for (const auto &[field, value] :
         {std::pair{L"name", L"Two recipients"}, std::pair{L"entity_def", L"Defect"}})
        EXPECT_EQ(Text(rule, L"SetFieldValue", {CComVariant(field), CComVariant(value)}), L"");
    for (const wchar_t *login : {L"alice", L"bob"})
        EXPECT_EQ(Text(rule, L"AddFieldValue", {CComVariant(L"to_users"), CComVariant(login)}),
                  L"");
    ASSERT_EQ(Text(rule, L"Commit"), L"");

    CComPtr<IDispatch> query = Object(session_, L"BuildQuery", {CComVariant(L"Email_Rule")});
    ASSERT_EQ(Call(query, L"BuildField", {CComVariant(L"name")}).hr, S_OK);
    ASSERT_EQ(Call(query, L"BuildField", {CComVariant(L"to_users")}).hr, S_OK);
    CComPtr<IDispatch> group = Object(query, L"BuildFilterOperator", {CComVariant(1)});
    // Without this condition the sample's own rule, "Notify on resolve", would add rows and break
    // the count below.
    ASSERT_EQ(Call(group, L"BuildFilter",
                   {CComVariant(L"name"), CComVariant(1), CComVariant(L"Two recipients")})
                  .hr,
              S_OK);
    std::vector<std::vector<CComVariant>> found = Rows(Run(query));
    // One record with two users in to_users makes 1 x 2 = 2 rows, with the name repeated on both.
    ASSERT_EQ(found.size(), 2u);
    std::vector<std::wstring> users;
    for (const auto &row : found) {
        EXPECT_EQ(TextOf(row[0]), L"Two recipients");
        users.push_back(TextOf(row[1]));
    }
    // The query asks for no order, so the users are sorted before they are compared.
    std::sort(users.begin(), users.end());
    EXPECT_EQ(users, (std::vector<std::wstring>{L"alice", L"bob"}));
}

// The group-address query: a list field compared with one group, a number compared as text.
TEST_F(QueryTest, FiltersTakeNumbersAndListMembership) {
    CComPtr<IDispatch> query = Object(session_, L"BuildQuery", {CComVariant(L"users")});
    ASSERT_EQ(Call(query, L"BuildField", {CComVariant(L"email")}).hr, S_OK);
    CComPtr<IDispatch> group = Object(query, L"BuildFilterOperator", {CComVariant(1)});
    // The field holds a list, and a user matches when the named group is among its values.
    ASSERT_EQ(Call(group, L"BuildFilter",
                   {CComVariant(L"groups"), CComVariant(1), CComVariant(L"Engineering")})
                  .hr,
              S_OK);
    ASSERT_EQ(
        Call(group, L"BuildFilter", {CComVariant(L"is_active"), CComVariant(1), CComVariant(1)}).hr,
        S_OK);
    std::vector<std::wstring> emails;
    for (const auto &row : Rows(Run(query)))
        emails.push_back(TextOf(row[0]));
    std::sort(emails.begin(), emails.end());
    EXPECT_EQ(emails, (std::vector<std::wstring>{L"alice@example.com", L"bob@example.com"}));
}

// Whole numbers come as stored: as VT_I4 where they fit in 32 bits, as VT_I8 past them, never cut.
// The record form keeps a number field within 32 bits; wider ones are written by other programs.
TEST_F(QueryTest, WholeNumbersComeAsStoredPastThirtyTwoBits) {
    // The cases sit on both sides of the 32-bit limits: 2147483647 is the last value expected as
    // VT_I4 and 2147483648 the first as VT_I8. INT64_MIN is used because its digits cannot be
    // written as a signed literal: the minus sign is applied only after the number has been read.
    const std::pair<const char *, LONGLONG> cases[] = {
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"2147483648", 2147483648LL},
        {"-2147483649", -2147483649LL},
        {"2147483647", 2147483647LL},
        {"-2147483648", -2147483648LL},
        {"-5", -5},
    };
    std::string updates;
    for (const auto &[text, stored] : cases) {
        CComPtr<IDispatch> record = Object(session_, L"BuildEntity", {CComVariant(L"Defect")});
        // The digits in the headline make it a unique key, for instance "Whole number -5". The
        // UPDATE finds its record by it, and so does the lookup in the map further down.
        const std::wstring headline = L"Whole number " + FromUtf8(text);
        ASSERT_EQ(Text(record, L"SetFieldValue",
                       {CComVariant(L"headline"), CComVariant(headline.c_str())}),
                  L"");
        ASSERT_EQ(Text(record, L"Commit"), L"");
        updates += "UPDATE Defect SET priority = " + std::string(text) +
                   " WHERE headline = 'Whole number " + text + "';\n";
    }
    // Given only a database file, sqlite3 takes its statements from standard input. It runs after
    // every record is committed, since an UPDATE that matches no row changes nothing and still
    // succeeds.
    const lumarc::testing::ProcessResult written = lumarc::testing::RunProcess(
        {"sqlite3", store::testing::DatabaseFile(store::sample::kDatabase).string()}, updates);
    ASSERT_EQ(written.status, 0) << written.err;

    CComPtr<IDispatch> query = Object(session_, L"BuildQuery", {CComVariant(L"Defect")});
    ASSERT_EQ(Call(query, L"BuildField", {CComVariant(L"headline")}).hr, S_OK);
    ASSERT_EQ(Call(query, L"BuildField", {CComVariant(L"priority")}).hr, S_OK);
    // The query has no filter, so other defects land in the map as well; only the headlines made
    // above are looked up.
    std::map<std::wstring, CComVariant> read;
    for (const auto &row : Rows(Run(query)))
        read[TextOf(row[0])] = row[1];
    for (const auto &[text, stored] : cases) {
        SCOPED_TRACE(text);
        auto found = read.find(L"Whole number " + FromUtf8(text));
        ASSERT_NE(found, read.end());
        const CComVariant &value = found->second;
        const bool narrow = stored >= INT32_MIN && stored <= INT32_MAX;
        // Fatal, because the type decides which union member may be read next: lVal for VT_I4,
        // llVal for VT_I8.
        ASSERT_EQ(value.vt, narrow ? VT_I4 : VT_I8);
        // lVal is widened so that both branches compare as 64-bit numbers.
        EXPECT_EQ(narrow ? LONGLONG{value.lVal} : value.llVal, stored);
        // A caller that wants text gets the stored digits.
        CComVariant asText;
        ASSERT_EQ(VariantChangeType(&asText, &value, 0, VT_BSTR), S_OK);
        EXPECT_EQ(TextOf(asText), FromUtf8(text));
    }
}

TEST_F(QueryTest, MisuseOfQueriesAndResultSetsRaises) {
    CComPtr<IDispatch> query = Object(session_, L"BuildQuery", {CComVariant(L"Defect")});
    EXPECT_EQ(Call(query, L"BuildField", {CComVariant(L"no_such_field")}).hr, E_FAIL);
    // The refusal leaves the query usable, as the next call on it succeeds.
    EXPECT_EQ(Call(query, L"BuildFilterOperator", {CComVariant(7)}).hr, E_FAIL);
    CComPtr<IDispatch> group = Object(query, L"BuildFilterOperator", {CComVariant(1)});
    EXPECT_EQ(Call(group, L"BuildFilter",
                   {CComVariant(L"no_such_field"), CComVariant(1), CComVariant(L"x")})
                  .hr,
              E_FAIL);
    // The field exists here, so the refusal can only come from the comparison number.
    EXPECT_EQ(
        Call(group, L"BuildFilter", {CComVariant(L"headline"), CComVariant(99), CComVariant(L"x")})
            .hr,
        E_FAIL);
    EXPECT_EQ(Call(session_, L"BuildQuery", {CComVariant(L"Nope")}).hr, E_FAIL);
    // A filter group is an automation object too, but it is not a query, so BuildResultSet has to
    // refuse it.
    EXPECT_EQ(Call(session_, L"BuildResultSet", {CComVariant(group)}).hr, E_FAIL);

    ASSERT_EQ(Call(query, L"BuildField", {CComVariant(L"headline")}).hr, S_OK);
    CComPtr<IDispatch> rows = Object(session_, L"BuildResultSet", {CComVariant(query)});
    EXPECT_EQ(Call(rows, L"MoveNext").hr, E_FAIL); // not executed yet
    ASSERT_EQ(Call(rows, L"Execute").hr, S_OK);
    EXPECT_EQ(Call(rows, L"GetColumnValue", {CComVariant(1)}).hr, E_FAIL); // before the first row
    // The query still carries the group whose two filters were refused, and such an empty group
    // must not keep rows out.
    ASSERT_EQ(Number(rows, L"MoveNext"), 1);
    EXPECT_EQ(Call(rows, L"GetColumnValue", {CComVariant(1)}).hr, S_OK);
    // Only headline was added, as the refused no_such_field left no column behind, so 1 is the
    // only valid index and both 2 and 0 are refused.
    EXPECT_EQ(Call(rows, L"GetColumnValue", {CComVariant(2)}).hr, E_FAIL);
    EXPECT_EQ(Call(rows, L"GetColumnValue", {CComVariant(0)}).hr, E_FAIL);
}

} // namespace
} // namespace lumarc::objectmodel::testing
