// Snapshots of a designer's working revision: restoring one takes back every design step made
// since, including the change mark that IsDirty reports, and nothing of it reaches a later save.
#include "lmmetadata.h"

#include <AdDesignSnapshot.h>

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace sample = lumarc::store::sample;
using lumarc::metadata::testing::FailureOf;
using lumarc::metadata::testing::LogOnDesigner;
using lumarc::store::testing::RepositoryFile;
using lumarc::store::testing::Sqlite3;

TEST(DesignSnapshot, RestoringTakesBackEveryStepAndTheChangeMark) {
    lumarc::store::testing::SampleStore();
    AdSessionPtr session = LogOnDesigner(sample::kAdmin);
    AdSchema *schema = GetSchema(session, sample::kSchema);
    EXPECT_NE(FailureOf([&] { AdDesignSnapshot early(session); }), L"")
        << "nothing is checked out yet";
    ASSERT_NE(schema->CheckOut(L"snapshot"), nullptr);

    AdDesignSnapshot snapshot(session);
    AdEntityDef *widget = BuildAuxEntityDef(session, L"Widget");
    widget->BuildFieldDef(L"label", AD_FIELD_TEXT);
    GetEntityDef(session, L"Customer")->ClearUniqueKey();
    ASSERT_EQ(IsDirty(session), 1);

    snapshot.Restore();
    EXPECT_EQ(LookupEntityDef(session, L"Widget"), nullptr);
    EXPECT_EQ(GetEntityDef(session, L"Customer")->NumUniqueKeyFieldDefs(), 1);
    EXPECT_EQ(IsDirty(session), 0);

    // A save after the restore stores the revision as it was.
    schema->SaveWork(nullptr);
    EXPECT_EQ(Sqlite3(RepositoryFile(), "SELECT COUNT(*) FROM entitydef WHERE name = 'Widget';"),
              "0\n");
    // The same name can be built again: the restore left no trace of it.
    EXPECT_NE(BuildAuxEntityDef(session, L"Widget"), nullptr);
    EXPECT_EQ(IsDirty(session), 1);
}

} // namespace
