// The kinds of a run's failure as the store hands them on: a run stopped by a bound carries the
// value of that bound from the run's own bounds, a total met alone is told apart, and every kind
// crosses the channel from the query process as it was made, while a kind past the last does not
// read. lmquery's StoppedWordsTest checks the words the person then reads.
#include "QueryMessages.h"

#include "lumarc/store/QueryFailure.h"
#include "lumarc/store/RunBounds.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace lumarc::store {
namespace {

using Kind = QueryFailure::Kind;

// Bounds whose every field holds a value of its own, so a kind that read another field's shows.
RunBounds DistinctBounds() {
    RunBounds bounds;
    bounds.work = 1001;
    bounds.seconds = 1002;
    bounds.bytes = 1003;
    bounds.memory = 1004;
    bounds.storage = 1005;
    bounds.memoryTotal = 1006;
    bounds.storageTotal = 1007;
    return bounds;
}

// Each bound a run is stopped by names the value of its own bound, and a total met while nothing
// else held any of it becomes its own kind (whose words name the total's setting); a bound that is
// no total stays itself, met alone or not. Every kind of a bound is in the table below, so a kind
// added without a case here fails.
TEST(QueryFailureTest, ABoundThatStoppedARunNamesItsOwnValue) {
    const RunBounds bounds = DistinctBounds();
    const struct {
        Kind kind;
        int64_t limit;
        Kind alone; // the kind when met while nothing else held any of it
    } cases[] = {
        {Kind::Work, 1001, Kind::Work},
        {Kind::Time, 1002, Kind::Time},
        {Kind::Memory, 1004, Kind::Memory},
        {Kind::Storage, 1005, Kind::Storage},
        {Kind::MemoryTotal, 1006, Kind::MemoryTotalAlone},
        {Kind::StorageTotal, 1007, Kind::StorageTotalAlone},
        {Kind::MemoryTotalAlone, 1006, Kind::MemoryTotalAlone},
        {Kind::StorageTotalAlone, 1007, Kind::StorageTotalAlone},
    };
    std::set<Kind> covered{Kind::Failed, Kind::Row}; // neither is a field of a run's bounds
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        covered.insert(c.kind);
        const QueryFailure shared = BoundMet(c.kind, bounds);
        EXPECT_EQ(shared.kind, c.kind);
        EXPECT_EQ(shared.limit, c.limit);
        EXPECT_STREQ(shared.what(), "");
        const QueryFailure alone = BoundMet(c.kind, bounds, true);
        EXPECT_EQ(alone.kind, c.alone);
        EXPECT_EQ(alone.limit, c.limit);
    }
    EXPECT_EQ(covered.size(), kQueryFailureKindCount) << "a kind of a bound has no case here";
}

// What the query process answers a failure with reads back as the same failure for every kind
// there is; one past the last is an answer that does not read (the worker is then ended as broken),
// not a failure of some kind.
TEST(QueryFailureTest, EveryKindCrossesTheChannelAndNoneBeyondIt) {
    for (size_t i = 0; i < kQueryFailureKindCount; ++i) {
        SCOPED_TRACE(i);
        const QueryFailure sent(static_cast<Kind>(i), 4096 + static_cast<int64_t>(i), "its words");
        const std::string message = FailedMessage(sent);
        // A message as the channel carries it: its size, then its content.
        std::string received = message;
        size_t taken = 0;
        const std::optional<std::string> whole = TakeMessage(received, taken);
        ASSERT_TRUE(whole);
        MessageReader in(*whole);
        ASSERT_EQ(in.Kind(), kFailed);
        try {
            ThrowFailed(in);
        } catch (const QueryFailure &read) {
            EXPECT_EQ(read.kind, sent.kind);
            EXPECT_EQ(read.limit, sent.limit);
            EXPECT_STREQ(read.what(), "its words");
        } catch (const Malformed &) {
            ADD_FAILURE() << "a kind of the table did not read";
        }
    }
    for (const int64_t kind : {static_cast<int64_t>(kQueryFailureKindCount), int64_t{-1}}) {
        SCOPED_TRACE(kind);
        const std::string content =
            MessageWriter(kFailed).Number(kind).Number(1).Text("no kind").Done().substr(4);
        MessageReader in(content);
        EXPECT_THROW(ThrowFailed(in), Malformed);
    }
}

} // namespace
} // namespace lumarc::store
