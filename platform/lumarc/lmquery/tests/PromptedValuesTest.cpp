// Prompted comparisons answered per run: the answers a result set is given are bound into its
// runs and its exports, never written into the definition, its archive form or its ".qry" file;
// answers that do not suit their comparison are refused by number.
#include "QueryFixture.h"

#include "testing/test_support.h"

#include <vector>

namespace lumarc::query::testing {
namespace {

CStringArray *Values(CStringArray &values, std::initializer_list<const wchar_t *> texts) {
    values.RemoveAll();
    for (const wchar_t *text : texts)
        values.Add(text);
    return &values;
}

class PromptedValuesTest : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        query_ = DefectQuery({L"id"});
        AdFilterNode *all = query_->BuildFilter(nullptr, AD_BOOL_OP_AND, 0);
        words_ = query_->BuildFilter(all, L"headline", AD_COMP_OP_LIKE, L"Typo");
        words_->SetPrompt(L"Words in the headline?");
        AdFilterNode *either = query_->BuildFilter(all, AD_BOOL_OP_OR, 0);
        // Not prompted: asked for by nobody.
        query_->BuildFilter(either, L"State", AD_COMP_OP_NEQ, L"Closed");
        // An emptiness test takes no value, so nobody is asked for one.
        query_->BuildFilter(either, L"platform", AD_COMP_OP_IS_NULL, nullptr)->SetPrompt(L"x");
        severity_ = query_->BuildFilter(all, L"severity", AD_COMP_OP_IN, nullptr);
        severity_->SetPrompt(L"Severities?");
    }

    // The display ids of a run, in result order.
    static std::vector<std::wstring> Ids(AdResultSetPtr &results) {
        results->Execute();
        std::vector<std::wstring> ids;
        for (const auto &row : ReadAll(results))
            ids.push_back(row.at(0));
        return ids;
    }

    std::vector<std::wstring> Named(std::initializer_list<std::wstring> which) {
        return std::vector<std::wstring>(which);
    }

    AdQueryDefPtr query_;
    AdFieldFilter *words_ = nullptr;
    AdFieldFilter *severity_ = nullptr;
};

TEST_F(PromptedValuesTest, TheRunUsesTheAnswersAndTheDefinitionKeepsItsOwnValues) {
    const std::wstring crash = installation_->crashDefect, typo = installation_->typoDefect,
                       again = installation_->duplicateDefect;
    std::string folder = lumarc::testing::MakeScratchDir("prompted");
    std::wstring qry = std::wstring(folder.begin(), folder.end()) + L"/before.qry";
    query_->Export(qry.c_str(), 0);
    const std::string fileBefore = lumarc::testing::ReadFile(folder + "/before.qry");
    const std::vector<BYTE> archiveBefore = StoreInArchive(query_);
    const CString sqlBefore = query_->GetSQL();

    AdResultSetPtr results = BuildResultSet(session_, query_);
    EXPECT_EQ(results->GetPromptedFilters(),
              (std::vector<AdFieldFilter *>{words_, severity_})); // tree order, IS NULL left out
    EXPECT_EQ(Ids(results), Named({typo}));                       // the definition's own value

    CStringArray values;
    results->SetPromptedValue(0, *Values(values, {L"crash"}));
    EXPECT_EQ(Ids(results), Named({crash, again}));
    // Answers stay for later runs, and the export re-runs with them.
    EXPECT_EQ(Ids(results), Named({crash, again}));
    std::string csv = folder + "/rows.csv";
    results->ExportToFile(std::wstring(csv.begin(), csv.end()).c_str(), L",", L"");
    EXPECT_EQ(lumarc::testing::ReadFile(csv), Narrow(crash) + "\r\n" + Narrow(again) + "\r\n");
    EXPECT_TRUE(results->GetPromptedValue(words_, values));
    ASSERT_EQ(values.GetSize(), 1);
    EXPECT_EQ(values[0], CString(L"crash"));

    results->SetPromptedValue(severity_, *Values(values, {L"1-Critical", L"2-Major"}));
    EXPECT_EQ(Ids(results), Named({crash}));
    // An empty answer leaves its comparison out, though the definition has a value for it.
    results->SetPromptedValue(words_, *Values(values, {}));
    EXPECT_EQ(Ids(results), Named({crash, installation_->eastDefect}));

    // Another result set of the definition has no answers until it takes them over.
    AdResultSetPtr other = BuildResultSet(session_, query_);
    EXPECT_EQ(Ids(other), Named({typo}));
    other->CopyPromptedValues(*results);
    EXPECT_EQ(Ids(other), Named({crash, installation_->eastDefect}));
    results->ClearPromptedValues();
    EXPECT_FALSE(results->GetPromptedValue(words_, values));
    ASSERT_EQ(values.GetSize(), 1);
    EXPECT_EQ(values[0], CString(L"Typo"));

    // Nothing of the answers reached the definition or its stored forms.
    EXPECT_EQ(words_->GetValues().GetSize(), 1);
    EXPECT_EQ(words_->GetValues()[0], CString(L"Typo"));
    EXPECT_EQ(severity_->GetValues().GetSize(), 0);
    EXPECT_EQ(StoreInArchive(query_), archiveBefore);
    std::wstring after = std::wstring(folder.begin(), folder.end()) + L"/after.qry";
    query_->Export(after.c_str(), 0);
    EXPECT_EQ(lumarc::testing::ReadFile(folder + "/after.qry"), fileBefore);
    EXPECT_EQ(query_->GetSQL(), sqlBefore);
}

// An answer is a bound value: text that would be SQL if spliced in finds only what it says.
TEST_F(PromptedValuesTest, AnAnswerIsBoundNeverSplicedIntoTheSql) {
    AdResultSetPtr results = BuildResultSet(session_, query_);
    CStringArray values;
    for (const wchar_t *hostile : {L"' OR '1'='1", L"%' OR 1=1 --", L"\") OR (1=1"}) {
        results->SetPromptedValue(words_, *Values(values, {hostile}));
        EXPECT_EQ(Ids(results), Named({})) << Narrow(hostile);
    }
    results->SetPromptedValue(severity_, *Values(values, {L"4-Minor') OR ('1'='1"}));
    results->SetPromptedValue(words_, *Values(values, {}));
    EXPECT_EQ(Ids(results), Named({}));
}

TEST_F(PromptedValuesTest, AnswersThatDoNotSuitTheirComparisonAreRefused) {
    AdQueryDefPtr query = DefectQuery({L"id"});
    AdFilterNode *all = query->BuildFilter(nullptr, AD_BOOL_OP_AND, 0);
    auto prompted = [&](const wchar_t *path, AdCompOp_t op) {
        AdFieldFilter *filter = query->BuildFilter(all, path, op, nullptr);
        filter->SetPrompt(path);
        return filter;
    };
    AdFieldFilter *priority = prompted(L"priority", AD_COMP_OP_EQ);
    AdFieldFilter *dbid = prompted(L"dbid", AD_COMP_OP_GT);
    AdFieldFilter *due = prompted(L"due_date", AD_COMP_OP_LT);
    AdFieldFilter *range = prompted(L"due_date", AD_COMP_OP_BETWEEN);
    AdFieldFilter *headline = prompted(L"headline", AD_COMP_OP_LIKE);
    AdFieldFilter *fixed = query->BuildFilter(all, L"severity", AD_COMP_OP_EQ, L"4-Minor");
    AdQueryDefPtr another = DefectQuery({L"id"});
    AdFieldFilter *foreign = another->BuildFilter(nullptr, L"id", AD_COMP_OP_EQ, nullptr);
    foreign->SetPrompt(L"Which?");
    struct Case {
        const char *name;
        AdFieldFilter *filter;
        std::initializer_list<const wchar_t *> values;
        int refusal; // 0: accepted
    };
    const Case cases[] = {
        {"text for a number", priority, {L"high"}, kNotANumber},
        {"a fraction for a number", priority, {L"2", L"1.5"}, kNotANumber},
        {"numbers with blanks", priority, {L" 2 ", L"-3"}, 0},
        {"beyond a whole number", dbid, {L"99999999999"}, kNotANumber},
        {"two values for one", dbid, {L"1", L"2"}, kWrongValueCount},
        {"words for a date", due, {L"next Tuesday"}, kNotADateFor},
        {"an impossible date", due, {L"2023-02-29"}, kNotADateFor},
        {"dates as people type them", due, {L"3/1/2024 10:30 PM"}, 0},
        {"one end of a range", range, {L"2024-01-01"}, kWrongValueCount},
        {"both ends", range, {L"2024-01-01", L"2024-12-31"}, 0},
        {"any text contains", headline, {L"12 o'clock; 100%"}, 0},
        {"no values at all", range, {}, 0},
        {"a comparison nobody is asked for", fixed, {L"1-Critical"}, kNotPrompted},
        {"a comparison of another query", foreign, {L"x"}, kNotPrompted},
        {"no comparison", nullptr, {L"x"}, kNotPrompted},
    };
    AdResultSetPtr results = BuildResultSet(session_, query);
    CStringArray values;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        results->ClearPromptedValues();
        Values(values, c.values);
        EXPECT_EQ(MessageOf([&] { results->CheckPromptedValue(c.filter, values); }), c.refusal);
        EXPECT_EQ(MessageOf([&] { results->SetPromptedValue(c.filter, values); }), c.refusal);
        CStringArray kept;
        EXPECT_EQ(results->GetPromptedValue(c.filter, kept), c.refusal == 0 && c.filter != nullptr)
            << "a refused answer is not kept";
    }
    // The message names the value and the field.
    Values(values, {L"high"});
    std::wstring text = FailureOf([&] { results->SetPromptedValue(priority, values); });
    EXPECT_NE(text.find(L"\"high\""), std::wstring::npos) << Narrow(text);
    EXPECT_NE(text.find(L"priority"), std::wstring::npos) << Narrow(text);
    for (int index : {-1, 5})
        EXPECT_EQ(MessageOf([&] { results->SetPromptedValue(index, values); }), kNotPrompted);
}

// Answers belong to the comparison they were given for: a comparison removed from the tree
// takes its answer with it, even when a new one is made in its place.
TEST_F(PromptedValuesTest, ARemovedComparisonsAnswerReachesNoOther) {
    AdResultSetPtr results = BuildResultSet(session_, query_);
    CStringArray values;
    results->SetPromptedValue(words_, *Values(values, {L"crash"}));
    AdFilterNode *all = query_->GetTopFilterNode();
    query_->UnbuildFilter(words_);
    AdFieldFilter *again = query_->BuildFilter(all, L"headline", AD_COMP_OP_LIKE, L"Typo");
    again->SetPrompt(L"Words in the headline?");
    EXPECT_FALSE(results->GetPromptedValue(again, values));
    EXPECT_EQ(Ids(results), Named({installation_->typoDefect}));
    // A copy of the definition is a new definition: its comparisons are asked afresh.
    results->SetPromptedValue(again, *Values(values, {L"crash"}));
    AdQueryDefPtr copy = BuildQueryDef(session_, defects_, 0);
    copy->CopyFrom(*query_);
    AdResultSetPtr copied = BuildResultSet(session_, copy);
    copied->CopyPromptedValues(*results);
    EXPECT_EQ(copied->GetPromptedFilters().size(), 2u);
    EXPECT_FALSE(copied->GetPromptedValue(copied->GetPromptedFilters()[0], values));
}

} // namespace
} // namespace lumarc::query::testing
