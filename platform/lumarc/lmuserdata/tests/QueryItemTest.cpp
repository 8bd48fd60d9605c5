// Query and chart items: the definition kept as the item's data block, read back as a fresh copy
// through lmquery's own archive form.
#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include <AdQueryFunctions.h>

namespace lumarc::userdata::testing {
namespace {

TEST_F(WorkspaceTest, AQueryItemGivesBackItsDefinitionAsAFreshCopy) {
    AdEntityDef *defects = GetEntityDef(alice_, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(alice_, defects, 1);
    query->BuildField(L"headline");
    query->BuildField(L"severity");
    AdBucketPtr item = BuildBucket(alice_, 0, L"Defects chart", AD_BUCKET_TYPE_CHART, 0,
                                   PublicTop(alice_), defects, query);
    ASSERT_GT(item->GetDataSize(), 0);

    AdQueryDefPtr first = GetBucket(bob_, item->GetDbId())->GetQueryDef();
    AdQueryDefPtr second = GetBucket(bob_, item->GetDbId())->GetQueryDef();
    ASSERT_TRUE(first != nullptr);
    EXPECT_TRUE(first != second); // two objects, not one shared definition
    EXPECT_TRUE(first->IsChart());
    EXPECT_EQ(first->GetPrimaryEntity(), GetEntityDef(bob_, L"Defect"));
    ASSERT_EQ(first->GetFieldCount(), 2);
    EXPECT_EQ(first->GetSQL(), query->GetSQL());

    // PutQueryDef replaces the block; the store sees it on Update only.
    first->RemoveField(1);
    AdBucketPtr mine = GetBucket(alice_, item->GetDbId());
    mine->PutQueryDef(first);
    EXPECT_EQ(GetBucket(bob_, item->GetDbId())->GetQueryDef()->GetFieldCount(), 2);
    mine->Update();
    EXPECT_EQ(GetBucket(bob_, item->GetDbId())->GetQueryDef()->GetFieldCount(), 1);
    EXPECT_EQ(Stored("SELECT length(data) = " + std::to_string(mine->GetDataSize()) +
                     " FROM buckets WHERE dbid = " + std::to_string(mine->GetDbId()) + ";"),
              "1\n");

    // An empty block holds no definition; a block of other bytes is refused, not guessed at.
    AdBucketPtr empty = BuildBucket(alice_, 0, L"Empty", AD_BUCKET_TYPE_QUERY, 0, PublicTop(alice_),
                                    defects, nullptr, 0);
    EXPECT_TRUE(empty->GetQueryDef() == nullptr);
    const char junk[] = "not a query definition";
    empty->SetData(junk, sizeof junk);
    EXPECT_FALSE(FailureOf([&] { empty->GetQueryDef(); }).empty());
    UnbuildBucket(alice_, empty);
    UnbuildBucket(alice_, item);
}

// Answers to prompted comparisons belong to one run: saving the definition afterwards stores the
// same bytes, with the comparison's own value and without the answer.
TEST_F(WorkspaceTest, ASavedQueryKeepsNoAnswerOfAPromptedRun) {
    AdEntityDef *defects = GetEntityDef(alice_, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(alice_, defects, 0);
    query->BuildField(L"headline");
    AdFieldFilter *words = query->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, L"Typo");
    words->SetPrompt(L"Words?");
    AdBucketPtr item = BuildBucket(alice_, 0, L"Prompted", AD_BUCKET_TYPE_QUERY, 0,
                                   PublicTop(alice_), defects, query);
    const std::string where = " FROM buckets WHERE dbid = " + std::to_string(item->GetDbId()) + ";";
    const std::string before = Stored("SELECT hex(data)" + where);
    auto holds = [&](const char *text) {
        return Stored("SELECT instr(data, CAST('" + std::string(text) + "' AS BLOB)) > 0" + where);
    };
    ASSERT_EQ(holds("Typo"), "1\n");

    AdResultSetPtr results = BuildResultSet(alice_, query);
    CStringArray answer;
    answer.Add(L"Crash when");
    results->SetPromptedValue(words, answer);
    results->Execute();
    int status = 0;
    results->MoveFirst(status);
    ASSERT_EQ(status, AD_ROW_OK);
    CString headline;
    results->GetColumnText(1, headline, 0);
    EXPECT_EQ(headline, CString(L"Crash when saving a file"));

    item->PutQueryDef(query);
    item->Update();
    EXPECT_EQ(Stored("SELECT hex(data)" + where), before);
    EXPECT_EQ(holds("Crash when"), "0\n");
    EXPECT_EQ(holds("Typo"), "1\n");
    UnbuildBucket(alice_, item);
}

} // namespace
} // namespace lumarc::userdata::testing
