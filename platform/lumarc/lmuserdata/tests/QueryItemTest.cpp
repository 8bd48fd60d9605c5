// Query and chart items: the definition kept as the item's data block, read back as a fresh copy
// through lmquery's own archive form.
#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include <AdQueryFunctions.h>

#include "testing/test_support.h"

#include <algorithm>
#include <string>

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

// A chain of AND groups `levels` deep (the top counting as one) down to a comparison.
AdQueryDefPtr NestedQuery(AdSessionPtr session, int levels) {
    AdQueryDefPtr query = BuildQueryDef(session, GetEntityDef(session, L"Defect"), 0);
    query->BuildField(L"headline");
    AdFilterNode *node = nullptr;
    for (int level = 1; level < levels; ++level)
        node = query->BuildFilter(node, AD_BOOL_OP_AND, 0);
    query->BuildFilter(node, L"severity", AD_COMP_OP_EQ, L"1-Critical");
    return query;
}

int Levels(const AdFilterNode *node) {
    int below = 0;
    for (int i = 0; node && i < node->NumChildren(); ++i)
        below = std::max(below, Levels(node->GetChild(i)));
    return node ? below + 1 : 0;
}

// A query item is stored only with a filter lmquery's reader takes back (201 levels): the deepest
// is stored, as an outside reader of the stored bytes counts it, and reads back; one level more is
// refused, with lmquery's message, when the item is made (no item) and when it is rewritten (the
// row keeps the definition it had).
TEST_F(WorkspaceTest, AQueryItemIsStoredOnlyWithAFilterItsReaderTakesBack) {
    AdEntityDef *defects = GetEntityDef(alice_, L"Defect");
    AdBucketPtr item = BuildBucket(alice_, 0, L"Deepest", AD_BUCKET_TYPE_QUERY, 0,
                                   PublicTop(alice_), defects, NestedQuery(alice_, 201));
    const std::string where = " FROM buckets WHERE dbid = " + std::to_string(item->GetDbId()) + ";";
    std::string hex = Stored("SELECT hex(data)" + where);
    hex.erase(hex.find_last_not_of('\n') + 1);
    const lumarc::testing::ProcessResult read =
        lumarc::testing::RunProcess({lumarc::testing::Python(), QUERY_READER, "--hex", hex,
                                     "--code-page", std::to_string(alice_->GetDataCodePage())});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find("filter\t201\t1\n"), std::string::npos) << read.out;
    AdQueryDefPtr readBack = GetBucket(bob_, item->GetDbId())->GetQueryDef();
    ASSERT_TRUE(readBack != nullptr);
    EXPECT_EQ(Levels(readBack->GetTopFilterNode()), 201);

    EXPECT_EQ(metadata::testing::MessageOf([&] {
                  BuildBucket(alice_, 0, L"Deeper", AD_BUCKET_TYPE_QUERY, 0, PublicTop(alice_),
                              defects, NestedQuery(alice_, 202));
              }),
              12615);
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE name = 'Deeper';"), "0\n");

    const std::string before = Stored("SELECT hex(data)" + where);
    EXPECT_EQ(metadata::testing::MessageOf([&] { item->PutQueryDef(NestedQuery(alice_, 202)); }),
              12615);
    item->Update();
    EXPECT_EQ(Stored("SELECT hex(data)" + where), before);
    EXPECT_EQ(Levels(GetBucket(bob_, item->GetDbId())->GetQueryDef()->GetTopFilterNode()), 201);
    UnbuildBucket(alice_, item);
}

} // namespace
} // namespace lumarc::userdata::testing
