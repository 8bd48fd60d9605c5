// Reading and writing the configured row limits in db_info.
#include "lumarc/store/RowLimits.h"

#include "lumarc/store/Session.h"
#include "lumarc/store/StoreError.h"

#include <cwchar>
#include <string>

namespace lumarc::store {
namespace {

constexpr char kSoftKey[] = "query_soft_limit";
constexpr char kHardKey[] = "query_hard_limit";

// A missing row and a value that cannot be used both give 0, so a caller cannot tell either from a
// stored 0.
long StoredLimit(Connection &db, const char *key) {
    auto read = db.Cached("SELECT value FROM db_info WHERE key = ?1");
    read->BindUtf8(1, key);
    if (!read->Step())
        return 0;
    std::wstring text = read->Text(0);
    wchar_t *end = nullptr;
    long long value = std::wcstoll(text.c_str(), &end, 10);
    // The whole text must be a number: "500x" leaves `end` at the x and gives 0, not 500. A number
    // out of range is not clamped either: "2147483648" gives 0, and one too long for 64 bits,
    // which wcstoll saturates, fails the same test.
    if (text.empty() || *end != L'\0' || value < 0 || value > 2147483647)
        return 0;
    return static_cast<long>(value);
}

void StoreLimit(Connection &db, const char *key, long value) {
    auto write = db.Cached("INSERT OR REPLACE INTO db_info (key, value) VALUES (?1, ?2)");
    // The limit is bound as decimal text, the form StoredLimit parses back.
    write->BindUtf8(1, key).Bind(2, std::to_wstring(value));
    write->Run();
}

} // namespace

RowLimits ConfiguredRowLimits(Session &session) {
    Connection &db = session.DataDb();
    return {StoredLimit(db, kSoftKey), StoredLimit(db, kHardKey)};
}

void SetConfiguredRowLimits(Session &session, const RowLimits &limits) {
    if (!session.Account().superUser)
        Fail(msg::kNotPermitted, {{L"login", session.Account().login}});
    // Both values are checked before the transaction begins; 0 passes.
    for (long limit : {limits.soft, limits.hard}) {
        if (limit < 0)
            Fail(msg::kNotANumber, {{L"field", L"row limit"}, {L"value", std::to_wstring(limit)}});
    }
    Connection &db = session.DataDb();
    // One transaction spans both writes, so that a new soft limit is not committed without its
    // hard limit.
    Transaction transaction(db);
    StoreLimit(db, kSoftKey, limits.soft);
    StoreLimit(db, kHardKey, limits.hard);
    transaction.Commit();
}

} // namespace lumarc::store
