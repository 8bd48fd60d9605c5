// The write-ahead log a store connection keeps: what another connection's long read transaction
// made it grow to is given back once every frame has reached the database, down to the 8 MiB the
// store documents, as the file system measures the file; every connection, writing or reading,
// holds that limit, as SQLite itself tells.
#include "lumarc/store/Sqlite.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace lumarc::store {
namespace {

constexpr int64_t kMiB = 1024 * 1024;

// One committed write transaction of the store adding a row of `bytes` bytes.
void WriteRow(Connection &db, int64_t bytes) {
    Transaction transaction(db);
    db.Prepare("INSERT INTO rows (content) VALUES (zeroblob(?1))").Bind(1, bytes).Run();
    transaction.Commit();
}

// The limit the store documents, written out here rather than taken from the store's constant.
constexpr int64_t kDocumentedLimit = 8 * kMiB;

// The journal_size_limit a connection holds, asked of SQLite itself.
int64_t JournalSizeLimit(Connection &db) {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), "PRAGMA journal_size_limit", -1, &statement, nullptr) !=
        SQLITE_OK)
        return -2;
    const int64_t limit =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -2;
    sqlite3_finalize(statement);
    return limit;
}

TEST(WriteAheadLog, ALogGrownUnderALongReaderShrinksToTheLimitOnceTheReaderEnds) {
    const std::filesystem::path file =
        std::filesystem::path(lumarc::testing::MakeScratchDir("wal")) / "grown.db";
    const std::filesystem::path log = file.string() + "-wal";
    Connection writer(file, Connection::Mode::Create);
    EXPECT_EQ(JournalSizeLimit(writer), kDocumentedLimit);
    writer.Exec("CREATE TABLE rows (content BLOB)");
    WriteRow(writer, 1);

    Connection reader(file, Connection::Mode::ReadOnly);
    EXPECT_EQ(JournalSizeLimit(reader), kDocumentedLimit);
    reader.Exec("BEGIN; SELECT count(*) FROM rows;");
    // While the reader's snapshot holds them, no checkpoint may write these frames back: the log
    // grows past the limit.
    for (int64_t written = 0; written <= kDocumentedLimit + 2 * kMiB; written += kMiB)
        WriteRow(writer, kMiB);
    ASSERT_GT(static_cast<int64_t>(std::filesystem::file_size(log)), kDocumentedLimit);
    reader.Exec("COMMIT");

    // The next commit's automatic checkpoint writes every frame back; the commit after it starts
    // the log from its beginning, which is when the log's file is cut.
    WriteRow(writer, 1);
    WriteRow(writer, 1);
    EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(log)), kDocumentedLimit);
}

} // namespace
} // namespace lumarc::store
