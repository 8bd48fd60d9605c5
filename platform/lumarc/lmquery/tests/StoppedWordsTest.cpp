// The words a person reads of a run that a bound stopped, for every kind of the store's failures:
// each bound is 12611 naming its value, its unit and what can be done about it, byte for byte as
// the mail, the desktop and the exports have always shown them; any other failure is 12606 with
// its own words.
#include "QueryErrors.h"
#include "RowCursor.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/QueryFailure.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace lumarc::query {
namespace {

using metadata::testing::FailureOf;
using metadata::testing::MessageOf;
using Kind = store::QueryFailure::Kind;

// Every kind the store has, each with the words it must read as; a kind added to the store
// without a case here fails. A bound's failure says nothing of its own, but for a run its time
// stopped while it waited for a total: that is told between the bound and the advice.
TEST(StoppedWordsTest, EveryKindReachesThePersonInItsOwnWords) {
    const std::wstring stopped = L"The query was stopped because it needed more than its limit of ";
    const std::wstring narrowOrRaise =
        L"Narrow the query down, or ask the administrator to raise the limit.";
    const std::wstring shared = L"The limit is shared by all the queries running at the time, so "
                                L"the same query may pass when it is tried again while fewer run.";
    const auto tooSmall = [](const wchar_t *setting) {
        return L"No other query held any of it, so the limit is too small for this one query: "
               L"narrow the query down, or ask the administrator to raise the setting \"" +
               std::wstring(setting) + L"\".";
    };
    const std::string waited = store::WaitedForTotal(41, Kind::MemoryTotal);
    const struct {
        Kind kind;
        std::string detail;
        int message;
        std::wstring words;
    } cases[] = {
        {Kind::Failed, "no such table: t", kQueryFailed, L"The query failed: no such table: t"},
        {Kind::Time, waited, kQueryStopped,
         stopped +
             L"77 seconds. It spent 41 of those seconds waiting for other running queries "
             L"to give back some of the memory they share. " +
             narrowOrRaise},
        {Kind::Work, "", kQueryStopped, stopped + L"77 units of work. " + narrowOrRaise},
        {Kind::Time, "", kQueryStopped, stopped + L"77 seconds. " + narrowOrRaise},
        {Kind::Storage, "", kQueryStopped,
         stopped + L"77 bytes of temporary storage. " + narrowOrRaise},
        {Kind::Memory, "", kQueryStopped, stopped + L"77 bytes of memory. " + narrowOrRaise},
        {Kind::StorageTotal, "", kQueryStopped,
         stopped + L"77 bytes of temporary storage for all running queries together. " + shared},
        {Kind::MemoryTotal, "", kQueryStopped,
         stopped + L"77 bytes of memory for all running queries together. " + shared},
        {Kind::Row, "", kQueryStopped,
         stopped + L"77 bytes in one row. No setting raises this limit: narrow the query down so "
                   L"that each row holds less (fewer or shorter columns)."},
        {Kind::StorageTotalAlone, "", kQueryStopped,
         stopped + L"77 bytes of temporary storage for all running queries together. " +
             tooSmall(L"storagetotal")},
        {Kind::MemoryTotalAlone, "", kQueryStopped,
         stopped + L"77 bytes of memory for all running queries together. " +
             tooSmall(L"memorytotal")},
    };
    std::set<Kind> covered;
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        covered.insert(c.kind);
        const store::QueryFailure failure(c.kind, 77, c.detail);
        EXPECT_EQ(MessageOf([&] { FailWith(failure); }), c.message);
        EXPECT_EQ(FailureOf([&] { FailWith(failure); }), c.words);
    }
    EXPECT_EQ(covered.size(), store::kQueryFailureKindCount) << "a kind of failure has no case";
    EXPECT_NE(store::WaitedForTotal(3, Kind::StorageTotal).find("3 of those seconds"),
              std::string::npos);
    EXPECT_NE(store::WaitedForTotal(3, Kind::StorageTotal).find("temporary storage"),
              std::string::npos);
}

} // namespace
} // namespace lumarc::query
