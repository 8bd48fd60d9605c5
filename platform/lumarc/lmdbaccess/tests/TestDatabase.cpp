// Helpers of the lmdbaccess tests.
#include "TestDatabase.h"

#include "testing/test_support.h"

#include <lumarc/text.h>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace lmdbaccess_test {

// Creates a new database file in a scratch directory named after the test. The path is handed out
// only if asked for, for tests that go on using the file after the connection is gone.
std::unique_ptr<PdDatabase> CreateDatabase(const std::string &name, std::string *path) {
    std::string file = lumarc::testing::MakeScratchDir(name) + "/data.sqlite";
    if (path)
        *path = file;
    return std::make_unique<PdDatabase>(CString(Wide(file).c_str()), true);
}

Value Text(const std::string &utf8) { return Value{Value::text, utf8, 0}; }
Value Int(long long number) { return Value{Value::integer, std::string(), number}; }
Value Null() { return Value{Value::null, std::string(), 0}; }

// Runs one statement on the raw handle with bound values, going around ExecuteSQL. A failed ASSERT
// leaves only this function, not the calling test.
void Insert(PdDatabase &db, const std::string &sql, const std::vector<Value> &values) {
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db.GetHandle(), sql.c_str(), -1, &statement, nullptr))
        << sqlite3_errmsg(db.GetHandle());
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers its parameters from 1.
        int index = static_cast<int>(i + 1);
        switch (values[i].kind) {
        case Value::text:
            // The length is passed, so an empty text is stored as '' and not as NULL;
            // SQLITE_TRANSIENT makes SQLite take its own copy.
            sqlite3_bind_text(statement, index, values[i].utf8.data(),
                              static_cast<int>(values[i].utf8.size()), SQLITE_TRANSIENT);
            break;
        case Value::integer:
            sqlite3_bind_int64(statement, index, values[i].number);
            break;
        case Value::null:
            sqlite3_bind_null(statement, index);
            break;
        }
    }
    int rc = sqlite3_step(statement);
    // Finalized before the check, which may return early and would otherwise leave the statement
    // open.
    sqlite3_finalize(statement);
    ASSERT_EQ(SQLITE_DONE, rc) << sql << ": " << sqlite3_errmsg(db.GetHandle());
}

std::wstring Wide(const std::string &utf8) { return lumarc::text::FromUtf8(utf8); }

std::string Utf8(const std::wstring &wide) { return lumarc::text::ToUtf8(wide); }

} // namespace lmdbaccess_test
