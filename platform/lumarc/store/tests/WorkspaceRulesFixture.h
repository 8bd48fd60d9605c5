// The fixture of the engine's workspace-rule tests: sessions of alice (a public-folder
// administrator), bob and admin (a super user) on the sample database, items made and changed
// through the engine, rows written by the sqlite3 shell as an earlier version or another program
// would, and the shell's verdict on what was stored, including the shape of the whole tree.
#pragma once

#include "lumarc/store/Session.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/Workspace.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace lumarc::store {

// The message number of the StoreError `body` throws; 0 when it throws none.
inline int FailureOf(const std::function<void()> &body) {
    try {
        body();
    } catch (const StoreError &error) {
        return error.Message();
    }
    return 0;
}

// The StoreError `body` throws, its parameters to be seen; fails the calling test when it throws
// none.
inline StoreError RefusalOf(const std::function<void()> &body) {
    try {
        body();
    } catch (const StoreError &error) {
        return error;
    }
    ADD_FAILURE() << "not refused";
    return StoreError(0);
}

class WorkspaceRules : public ::testing::Test {
protected:
    void SetUp() override {
        testing::SampleStore();
        alice_ = LogOn(sample::kAlice); // a public-folder administrator, not a super user
        bob_ = LogOn(sample::kBob);
        admin_ = LogOn(sample::kAdmin); // a super user
    }

    static std::unique_ptr<Session> LogOn(const sample::Account &account) {
        return Session::Open(
            {SessionKind::User, account.login, account.password, sample::kDatabase, L""});
    }

    static std::string Stored(const std::string &sql) {
        return testing::Sqlite3(testing::DatabaseFile(sample::kDatabase), sql);
    }

    static void WriteWithShell(const std::string &sql) {
        lumarc::testing::ProcessResult written = lumarc::testing::RunProcess(
            {"sqlite3", "-bail", testing::DatabaseFile(sample::kDatabase).string()}, sql);
        ASSERT_EQ(written.status, 0) << written.err;
    }

    static BucketRow Row(int type, long owner, long parent, const std::wstring &name) {
        BucketRow row;
        row.type = type;
        row.owner = owner;
        row.parent = parent;
        row.name = name;
        return row;
    }

    static long Make(Session &session, BucketRow row) {
        CreateBucket(session, row);
        return row.dbid;
    }

    // The stored item changed by `change` and written back by `session`: the message number
    // of the refusal, 0 when written.
    static int Change(Session &session, long dbid, const std::function<void(BucketRow &)> &change) {
        return FailureOf([&] {
            std::optional<BucketRow> row = LoadBucket(session.DataDb(), dbid);
            ASSERT_TRUE(row) << "no item " << dbid;
            change(*row);
            UpdateBucket(session, *row);
        });
    }

    // What the shell reads of the tree, every row: items that no top level reaches (a loop, a
    // folder gone), items below a folder of another user than their owner, and the deepest
    // folder or item that holds others (a top-level one at 1).
    static std::string TreeShape() {
        return Stored(
            "WITH RECURSIVE reached(dbid, depth) AS (SELECT dbid, 1 FROM buckets WHERE "
            "parent_dbid = 0 UNION SELECT b.dbid, r.depth + 1 FROM buckets b JOIN reached r ON "
            "b.parent_dbid = r.dbid), "
            "above(item, owner, folder) AS (SELECT dbid, owner_dbid, parent_dbid FROM buckets "
            "UNION SELECT above.item, above.owner, b.parent_dbid FROM above JOIN buckets b ON "
            "b.dbid = above.folder) "
            "SELECT 'unreached ' || (SELECT count(*) FROM buckets WHERE dbid NOT IN (SELECT dbid "
            "FROM reached)), 'misplaced ' || (SELECT count(DISTINCT above.item) FROM above JOIN "
            "buckets f ON f.dbid = above.folder WHERE above.owner != 0 AND f.owner_dbid NOT IN "
            "(0, above.owner)), 'deepest folder ' || (SELECT ifnull(max(depth), 0) FROM reached "
            "JOIN buckets USING (dbid) WHERE type = 4 OR dbid IN (SELECT parent_dbid FROM "
            "buckets));");
    }

    std::unique_ptr<Session> alice_, bob_, admin_;
};

} // namespace lumarc::store
