// The item base tests' fixture (see NodesFixture.h).
#include "NodesFixture.h"

#include "ItemTestTree.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/SampleInstallation.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <lumarc/text.h>

namespace nodes_test {

namespace sample = lumarc::store::sample;

// A failed ASSERT here returns from this function only. The SetUp of a derived fixture still runs
// on, but the test body is then skipped.
void NodesTest::SetUp() {
    ItemTreeTest::SetUp();
    ASSERT_TRUE(LogOn(Login()));
    bob_ = lumarc::metadata::testing::LogOn(sample::kBob);
    ASSERT_TRUE(bob_);
}

void NodesTest::TearDown() {
    // Cleared before the base tears down, so a fault still armed cannot hit store calls made from
    // there on.
    lumarc::store::ClearInjectedFaults();
    ItemTreeTest::TearDown();
}

long NodesTest::Folder(AdSessionPtr session, long parent, const wchar_t *name) {
    AdBucketPtr folder = GetBucket(session, parent);
    // The owner comes from the parent bucket, not from the session. A folder carries neither an
    // entity nor a query definition, hence the null arguments.
    return BuildBucket(session, folder->GetUserId(), name, AD_BUCKET_TYPE_FOLDER, 0, folder,
                       nullptr, nullptr, 0)
        ->GetDbId();
}

long NodesTest::Query(AdSessionPtr session, long parent, const wchar_t *name) {
    AdBucketPtr folder = GetBucket(session, parent);
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    return BuildBucket(session, folder->GetUserId(), name, AD_BUCKET_TYPE_QUERY, 0, folder, defect,
                       BuildQueryDef(session, defect, 0))
        ->GetDbId();
}

long NodesTest::Reports() {
    long reports = Folder(Session(), Personal(Session()), L"Reports");
    Query(Session(), reports, L"Weekly");
    return reports;
}

// The path has to start with the label of the top-level folder, as in personal folder name, "\",
// "Reports".
CPTreeNode *NodesTest::Node(const wchar_t *path) { return Tree().NodeOf(Tree().FindEntry(path)); }

} // namespace nodes_test
