// Which of the sample record types' field paths a query may select, compare and group by: own
// fields and paths through single references are usable; list-valued fields and anything reached
// through a list are not.
#include "lmmetadata.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <lumarc/PrintableText.h>

#include <gtest/gtest.h>

namespace {

namespace sample = lumarc::store::sample;
using lumarc::metadata::testing::LogOn;
using lumarc::testing::Printable;

struct PathCase {
    const wchar_t *recordType;
    const wchar_t *path;
    int legal;
};

void PrintTo(const PathCase &c, std::ostream *os) {
    *os << Printable(c.recordType) << " " << Printable(c.path);
}

class FieldPathForQuery : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override {
        lumarc::store::testing::SampleStore();
        session_ = LogOn(sample::kAlice);
    }
    AdSessionPtr session_;
};

TEST_P(FieldPathForQuery, FollowsWhatQueriesCanSelectAndGroup) {
    const PathCase &c = GetParam();
    AdEntityDef *type = GetEntityDefOrFamily(session_, c.recordType);
    ASSERT_NE(type, nullptr);
    AdFieldPath *path = type->GetFieldPath(c.path);
    ASSERT_NE(path, nullptr) << "the record type has the path";
    EXPECT_EQ(AdIsFieldPathLegalForQuery(path) != 0, c.legal != 0);
}

INSTANTIATE_TEST_SUITE_P(
    SamplePaths, FieldPathForQuery,
    ::testing::Values(
        // Own fields of every selectable kind.
        PathCase{L"Defect", L"headline", 1}, PathCase{L"Defect", L"description", 1},
        PathCase{L"Defect", L"priority", 1}, PathCase{L"Defect", L"due_date", 1},
        PathCase{L"Defect", L"owner", 1}, PathCase{L"Defect", L"State", 1},
        PathCase{L"Defect", L"id", 1}, PathCase{L"Defect", L"dbid", 1},
        PathCase{L"Defect", L"vlmr_mastership", 1}, PathCase{L"Customer", L"notes", 1},
        // Through single references, one and two steps, any spelling of the names.
        PathCase{L"Defect", L"owner.login", 1}, PathCase{L"Defect", L"CUSTOMER.Name", 1},
        PathCase{L"Defect", L"customer.notes", 1},
        // List-valued fields, own or at the end of a reference.
        PathCase{L"Defect", L"related", 0}, PathCase{L"Defect", L"responses", 0},
        PathCase{L"Defect", L"attachments", 0}, PathCase{L"Defect", L"history", 0},
        PathCase{L"Thread", L"responses", 0}, PathCase{L"Email_Rule", L"to_users", 0},
        // Fields reached through a list: a query joins through single references only.
        PathCase{L"Defect", L"related.headline", 0}, PathCase{L"Defect", L"responses.subject", 0},
        PathCase{L"Email_Rule", L"to_groups.name", 0}));

TEST(FieldPathForQueryWithoutPath, NullIsRefused) {
    EXPECT_EQ(AdIsFieldPathLegalForQuery(nullptr), 0);
}

} // namespace
