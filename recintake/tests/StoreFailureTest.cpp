// A store failure inside an import step, on every road that writes a record or its history: the
// answer names the cause in the store's words, nothing of the element stays, and the element
// sent again lands once. Failures are injected at the step's own calls (its record id's
// reservation, its write transaction's beginning and commit), and a real lock is held by another
// connection to the file. The sqlite3 shell reads what the file holds.
#include "ImportFixture.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"

#include <sqlite3.h>

namespace recintake::testing {
namespace {

std::string FailureHistoryLine(const std::string &comment) {
    return "1\t2021-03-04 05:06:07\tolduser\tModify\tSubmitted\tSubmitted\t" + comment;
}

// A road that writes: its configuration, whether it works on a record imported before it, and
// whether it makes a record (and so reserves its id first).
struct WritingRoad {
    const char *name;
    Config config;
    bool onExisting;
    bool makesRecord;
};

Config RoadConfig(const char *importData, bool update, bool insert) {
    Config config;
    config.importData = importData;
    if (update)
        config.flags = {{"updaterecord", "TRUE"}, {"updateinsert", insert ? "TRUE" : "FALSE"}};
    return config;
}

const WritingRoad kWritingRoads[] = {
    {"create", RoadConfig("record", false, false), false, true},
    {"update", RoadConfig("record", true, false), true, false},
    {"update-or-insert", RoadConfig("record", true, true), false, true},
    {"history", RoadConfig("history", false, false), true, false},
};

class StoreFailure : public ImportTest {
protected:
    void TearDown() override { lumarc::store::ClearInjectedFaults(); }

    // A session of its own for each case: the store reserves record ids per session, so a fresh
    // one reserves for the first record it makes.
    void FreshSession() {
        session_ = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
        importer_.SetSession(session_);
    }

    lumarc::store::Session &Engine() { return lumarc::metadata::EngineOf(session_.get()); }

    // Makes the record a road on existing records works on, and configures the road.
    void Prepare(const WritingRoad &road, const std::string &headline) {
        if (road.onExisting) {
            ASSERT_EQ(Import(ConfigPacket(Config{})), "");
            ASSERT_EQ(Import(DataPacket({{{"headline", headline}}})), "");
        }
        ASSERT_EQ(Import(ConfigPacket(road.config)), "");
    }

    // The element the road imports: a changed severity (not on the history road) and one history
    // line.
    static std::string Element(const WritingRoad &road, const std::string &headline) {
        Fields fields = {{"headline", headline}};
        if (road.config.importData == "record")
            fields.push_back({"severity", "2-Major"});
        fields.push_back({"history", FailureHistoryLine(road.name)});
        return DataPacket({fields});
    }

    // "records|severity|history lines" of the headline, as the file holds them.
    std::string Stored(const std::string &headline) const {
        return Sql("SELECT count(DISTINCT d.dbid) || '|' || ifnull(max(d.severity), '') || '|' || "
                   "count(h.entity_dbid) FROM Defect d LEFT JOIN history h ON h.entity_dbid = "
                   "d.dbid AND h.user_name = 'olduser' WHERE d.headline = '" +
                   headline + "';");
    }

    // What the file holds before the element lands, and after it landed once.
    static std::string Before(const WritingRoad &road) {
        return road.onExisting ? "1|3-Average|0\n" : "0||0\n";
    }
    static std::string After(const WritingRoad &road) {
        return road.config.importData == "record" ? "1|2-Major|1\n" : "1|3-Average|1\n";
    }
};

TEST_F(StoreFailure, AFailureAtTheStepsOwnCallsIsNamedAndLeavesNothing) {
    for (const WritingRoad &road : kWritingRoads) {
        std::vector<const char *> points = {"BeginWrite", "CommitWrite"};
        if (road.makesRecord)
            points.insert(points.begin(), "ReserveIds");
        for (const char *point : points) {
            const std::string name = std::string(road.name) + " at " + point;
            SCOPED_TRACE(name);
            const std::string headline = "fails-" + std::string(road.name) + "-" + point;
            FreshSession();
            Prepare(road, headline);
            // Only the reservation's own case reserves in the step: elsewhere an id is held
            // already, so the step's write transaction is the first the store begins.
            if (std::string(point) != "ReserveIds")
                Engine().HoldRecordDbId();
            lumarc::store::FailOnCall(point, 1);
            EXPECT_EQ(Import(Element(road, headline)),
                      std::string("\nThe store operation \"") + point +
                          "\" failed (the failure was injected for a test).");
            lumarc::store::ClearInjectedFaults();
            EXPECT_EQ(Stored(headline), Before(road));
            EXPECT_FALSE(Engine().DataDb().InTransaction());
            EXPECT_EQ(Import(Element(road, headline)), "");
            EXPECT_EQ(Stored(headline), After(road));
        }
    }
}

// Shortens the wait of the case's own session for a lock another connection holds: the store
// waits 30 s, and only the failure after the wait is judged here.
void ShortenLockWait(lumarc::store::Connection &connection) {
    sqlite3_busy_timeout(connection.Handle(), 50);
}

TEST_F(StoreFailure, AWriteLockHeldByAnotherConnectionIsNamed) {
    for (const WritingRoad &road : kWritingRoads) {
        SCOPED_TRACE(road.name);
        const std::string headline = "locked-" + std::string(road.name);
        FreshSession();
        Prepare(road, headline);
        ShortenLockWait(Engine().DataDb());
        {
            lumarc::store::Connection other(database_, lumarc::store::Connection::Mode::ReadWrite);
            lumarc::store::Transaction holder(other);
            EXPECT_EQ(Import(Element(road, headline)),
                      "\nThe record store failed: database is locked");
            EXPECT_EQ(Stored(headline), Before(road));
        }
        EXPECT_EQ(Import(Element(road, headline)), "");
        EXPECT_EQ(Stored(headline), After(road));
    }
}

} // namespace
} // namespace recintake::testing
