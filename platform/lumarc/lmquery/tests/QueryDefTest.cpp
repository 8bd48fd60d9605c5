// Query definitions as live objects: fields by position and path, the filter tree's top and
// detached nodes, trend filters, copies, legal aggregates and what counts as aggregated.
#include "QueryFixture.h"

namespace lumarc::query::testing {
namespace {

using QueryDefTest = QueryTest;

// Field positions count from 1 and stay contiguous. The four paths take positions 1 to 4 in the
// order given, so owner.login starts at 3 and moves to 2 once position 1 is removed.
TEST_F(QueryDefTest, FieldsAreAddedLastRemovedByPositionAndFoundByPath) {
    AdQueryDefPtr query = DefectQuery({L"id", L"headline", L"owner.login", L"severity"});
    ASSERT_EQ(query->GetFieldCount(), 4);
    EXPECT_EQ(query->GetColumnBound(), 4);
    AdQueryFieldDef *owner = query->LookupField(defects_->GetFieldPath(L"owner.login", 0));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->GetPosition(), 3);
    // No label was set on this field, so GetLabel falls back to the path, while GetLabelValue
    // reports only what is stored and stays empty.
    EXPECT_EQ(owner->GetLabel(), CString(L"owner.login"));
    EXPECT_EQ(owner->GetLabelValue(), CString());

    // Hiding headline changes the result positions but not the field positions. With id,
    // owner.login and severity still shown, owner.login becomes result column 2 while its own
    // position stays 3. The hidden field gets no column, which reads as zero or less.
    query->GetField(2)->SetIsShown(0);
    EXPECT_EQ(query->GetFieldByResultPosition(2), owner);
    EXPECT_EQ(query->GetResultPositionByField(owner), 2);
    EXPECT_LE(query->GetResultPositionByField(query->GetField(2)), 0);

    query->RemoveField(1);
    EXPECT_EQ(query->GetFieldCount(), 3);
    EXPECT_EQ(query->GetColumnBound(), 3);
    EXPECT_EQ(owner->GetPosition(), 2);
    // Three fields are left, so position 4, which was severity before the removal, is now past the
    // end and gives null.
    EXPECT_EQ(query->GetField(4), nullptr);
    EXPECT_EQ(query->LookupField(defects_->GetFieldPath(L"id", 0)), nullptr);
    query->RemoveField(9); // out of range: nothing happens
    EXPECT_EQ(query->GetFieldCount(), 3);

    EXPECT_EQ(MessageOf([&] { query->BuildField(L"nosuch.field"); }), kUnknownFieldPath);
    // Position 1 is headline since id was removed. It is still hidden, so lookup by position finds
    // hidden fields too.
    EXPECT_EQ(query->GetField(1)->GetFieldType(), AD_FIELD_TEXT);
}

TEST_F(QueryDefTest, NullParentMakesANewTopAndTheOldTopCanBeMovedUnderIt) {
    AdQueryDefPtr query = DefectQuery({L"id"});
    AdFieldFilter *first = query->BuildFilter(nullptr, L"severity", AD_COMP_OP_EQ, L"4-Minor");
    EXPECT_EQ(query->GetTopFilterNode(), first);
    AdFilterNode *top = query->BuildFilter(nullptr, AD_BOOL_OP_AND, 1);
    EXPECT_EQ(query->GetTopFilterNode(), top);
    EXPECT_EQ(top->NumChildren(), 0); // the old top is detached but alive
    first->SetParent(top);
    ASSERT_EQ(top->NumChildren(), 1);
    EXPECT_EQ(top->GetChild(0), first);
    EXPECT_EQ(first->NumChildren(), 0);
    // Children are indexed from 0, unlike fields, and an index past the last child gives null.
    EXPECT_EQ(top->GetChild(1), nullptr);

    // A node cannot become its own ancestor.
    AdFilterNode *inner = query->BuildFilter(top, AD_BOOL_OP_OR, 0);
    // inner already hangs under top, so this move would close a loop and leave the tree without a
    // root. The call leaves top where it is.
    top->SetParent(inner);
    EXPECT_EQ(query->GetTopFilterNode(), top);

    // Removing a child closes the gap: inner moves from index 1 to index 0.
    query->UnbuildFilter(first);
    EXPECT_EQ(top->NumChildren(), 1);
    EXPECT_EQ(top->GetChild(0), inner);
}

TEST_F(QueryDefTest, TrendFilterHangsUnderAnAndTop) {
    AdQueryDefPtr query = DefectQuery({L"id"});
    AdFieldFilter *severity = query->BuildFilter(nullptr, L"severity", AD_COMP_OP_EQ, L"2-Major");
    // A null parent means something else here than for BuildFilter: the present top is not
    // detached. As that top is a single comparison, a new AND node goes above it, with the old top
    // as child 0 and the trend filter as child 1.
    AdFieldFilter *trend = query->BuildTrendFilter(nullptr, defects_->GetFieldPath(L"State", 0),
                                                   AD_COMP_OP_IN, nullptr);
    EXPECT_EQ(query->GetTrendFilter(), trend);
    AdFilterNode *top = query->GetTopFilterNode();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetBoolOp(), AD_BOOL_OP_AND);
    ASSERT_EQ(top->NumChildren(), 2);
    EXPECT_EQ(top->GetChild(0), severity);
    EXPECT_EQ(top->GetChild(1), trend);

    EXPECT_EQ(MessageOf([&] { query->SetTrendStartDate(L"not a date"); }), kNotADate);
    // A null date is accepted and reads back as empty, whereas text that is no date is refused
    // with an error.
    query->SetTrendEndDate(nullptr);
    EXPECT_EQ(query->GetTrendEndDate(), CString());
    EXPECT_EQ(query->GetTrendIntervalFunc(), AD_FUNCTION_MONTH);
    // An interval count has a floor of one: 0 is raised to 1 without an error.
    query->SetTrendIntervalCount(0);
    EXPECT_EQ(query->GetTrendIntervalCount(), 1);
}

TEST_F(QueryDefTest, CopiesAreDeepAndCopyExistingKeepsIdentity) {
    AdQueryDefPtr query = DefectQuery({L"id", L"headline"});
    AdFieldFilter *filter = query->BuildFilter(nullptr, L"severity", AD_COMP_OP_EQ, L"4-Minor");
    query->BuildTrendFilter(nullptr, defects_->GetFieldPath(L"State", 0), AD_COMP_OP_IN, L"Opened");

    AdQueryDefPtr copy = CopyQueryDef(session_, query);
    ASSERT_TRUE(copy != nullptr);
    EXPECT_TRUE(copy != query);
    EXPECT_EQ(copy->GetSQL(), query->GetSQL());
    ASSERT_NE(copy->GetTrendFilter(), nullptr);
    // The copy must point at the trend filter in its own tree. If it kept the original's pointer,
    // a change made through one definition would show up in the other.
    EXPECT_NE(copy->GetTrendFilter(), query->GetTrendFilter());
    EXPECT_EQ(copy->GetTrendFilter()->GetValues()[0], CString(L"Opened"));
    // Changing the original leaves the copy alone.
    filter->AddValue(L"2-Major");
    query->RemoveField(1);
    EXPECT_EQ(copy->GetFieldCount(), 2);
    EXPECT_NE(copy->GetSQL(), query->GetSQL());

    // The target starts with a different field, so equal SQL afterwards shows that its contents
    // were replaced. The object itself must stay the same, because other holders of the pointer
    // would otherwise keep the old definition.
    AdQueryDefPtr target = DefectQuery({L"priority"});
    AdQueryDef *identity = target.get();
    CopyExistingQueryDef(session_, target, query);
    EXPECT_EQ(target.get(), identity);
    EXPECT_EQ(target->GetSQL(), query->GetSQL());

    // Unbuilding drops nothing a pointer still holds.
    UnbuildQueryDef(session_, query);
    // Two fields were built and one was removed above, so the one left is still readable through
    // the pointer held here.
    EXPECT_EQ(query->GetFieldCount(), 1);
}

TEST_F(QueryDefTest, LegalAggregatesFollowTheFieldKind) {
    struct Case {
        const wchar_t *path;
        std::vector<AdDbAggregate_t> legal;
    };
    const Case cases[] = {
        {L"priority", {1, 2, 3, 4, 5}}, {L"headline", {1, 4, 5}}, {L"due_date", {1, 4, 5}},
        {L"description", {1}},          {L"related", {1}},
    };
    AdQueryDefPtr query = BuildQueryDef(session_, defects_, 0);
    for (const Case &c : cases) {
        CArray<AdDbAggregate_t, AdDbAggregate_t> legal;
        query->BuildField(c.path)->GetLegalAggregates(legal);
        // The comparison of vectors includes order, so the aggregates must come back in the
        // sequence listed in the table.
        std::vector<AdDbAggregate_t> got(legal.GetData(), legal.GetData() + legal.GetSize());
        EXPECT_EQ(got, c.legal) << Narrow(c.path);
    }
    EXPECT_FALSE(query->IsAggregated());
    // The fields built in the loop all stay in this one query, so position 1 is priority. An
    // aggregate on a single field is enough to make the whole definition count as aggregated.
    query->GetField(1)->SetAggregate(AD_AGGREGATE_SUM);
    EXPECT_TRUE(query->IsAggregated());
}

// Aggregated rows are no records: a field's aggregate makes them so, and so does a trend or aging
// chart, whose rows are the store's counts whatever its fields say. A chart part or a trend type
// alone does not.
TEST_F(QueryDefTest, AggregatedMeansAnAggregateOrATrendOrAgingChart) {
    struct Case {
        const char *name;
        int chart;
        AdTrendType_t trend;
        AdDbAggregate_t aggregate;
        bool aggregated;
    };
    // The cases vary chart part, trend type and aggregate separately. For example, the aging type
    // counts as aggregated with a chart part and not without one, although neither case sets an
    // aggregate.
    const Case cases[] = {
        {"records", 0, AD_TREND_DISTRIBUTION, AD_AGGREGATE_NONE, false},
        {"counted field", 0, AD_TREND_DISTRIBUTION, AD_AGGREGATE_COUNT, true},
        {"distribution chart", 1, AD_TREND_DISTRIBUTION, AD_AGGREGATE_COUNT, true},
        {"chart part without aggregate", 1, AD_TREND_DISTRIBUTION, AD_AGGREGATE_NONE, false},
        {"transitions chart", 1, AD_TREND_STATE_TRANSITIONS, AD_AGGREGATE_NONE, true},
        {"totals chart", 1, AD_TREND_TOTALS, AD_AGGREGATE_NONE, true},
        {"aging chart", 1, AD_TREND_AGING, AD_AGGREGATE_NONE, true},
        {"trend type without chart part", 0, AD_TREND_AGING, AD_AGGREGATE_NONE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AdQueryDefPtr query = BuildQueryDef(session_, defects_, c.chart);
        query->BuildField(L"dbid")->SetAggregate(c.aggregate);
        query->SetTrendType(c.trend);
        EXPECT_EQ(query->IsAggregated() != FALSE, c.aggregated);
    }
}

TEST_F(QueryDefTest, AQueryMgrPerSessionAndChartsOnRequest) {
    AdQueryMgr *manager = AdQueryMgr::Get(session_);
    EXPECT_EQ(manager, AdQueryMgr::Get(session_));
    AdQueryDefPtr chart = manager->BuildQueryDef(defects_, 1);
    EXPECT_TRUE(chart->IsChart());
    // Being a chart depends on having chart parameters, so deleting them turns the same object
    // into a plain query.
    chart->DeleteChartParams();
    EXPECT_FALSE(chart->IsChart());
    EXPECT_FALSE(manager->BuildQueryDef(defects_, 0)->IsChart());
    EXPECT_EQ(MessageOf([&] { BuildQueryDef(session_, nullptr, 0); }), kNoRecordType);
}

} // namespace
} // namespace lumarc::query::testing
