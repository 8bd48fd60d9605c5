// The aggregate that makes a record's history cell on every reading connection
// (kHistoryLinesFunction): each entry's parts joined with TAB, the entries with LF, in the order
// of their history_id, in one buffer that grows by doubling and is handed to SQLite as the result.
#include "lumarc/store/ReadingConnection.h"

#include "lumarc/store/StoreError.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace lumarc::store {
namespace {

constexpr int kParts = 6;

// Where an entry's line lies in the text, and its history_id as SQLite ordered it.
struct Line {
    sqlite3_uint64 at;
    sqlite3_uint64 length;
    sqlite3_uint64 keyLength; // a text or blob key is the line's first part
    int keyType;
    sqlite3_int64 keyInteger;
    double keyReal;
};

// SQLite zeroes the aggregate's context and frees it; the buffers are ours (SQLite's allocator,
// so a run's memory cap counts them) and are freed by the final call, which SQLite makes also
// for a statement reset part-way.
struct Lines {
    char *text;
    sqlite3_uint64 size;
    sqlite3_uint64 capacity;
    Line *lines;
    sqlite3_uint64 count;
    sqlite3_uint64 room;
    int unsorted;
    int failed;
};

int Rank(int type) {
    switch (type) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return 1;
    case SQLITE_TEXT:
        return 2;
    default:
        return 3;
    }
}

// An integer against a real by their exact values, as SQLite orders them, with no wider type:
// past 2^53 a double does not hold every integer (nor does long double on every machine), and
// converting one side first would make unequal values equal. SQLite keeps no NaN.
int CompareIntegerWithReal(sqlite3_int64 integer, double real) {
    if (real < -9223372036854775808.0)
        return 1;
    if (real >= 9223372036854775808.0)
        return -1;
    const auto truncated = static_cast<sqlite3_int64>(real);
    if (integer != truncated)
        return integer < truncated ? -1 : 1;
    // Equal whole parts: the real's fraction decides, which the integer has none of.
    const double whole = static_cast<double>(truncated);
    return real > whole ? -1 : real < whole ? 1 : 0;
}

// SQLite's order of two values (ORDER BY with the BINARY collation): numbers, then text, then
// blobs; numbers by value, text and blobs by their bytes.
int CompareKeys(const Lines &lines, const Line &a, const Line &b) {
    const int rankA = Rank(a.keyType);
    const int rankB = Rank(b.keyType);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    if (rankA == 1) {
        if (a.keyType == SQLITE_INTEGER && b.keyType == SQLITE_INTEGER)
            return a.keyInteger < b.keyInteger ? -1 : a.keyInteger > b.keyInteger ? 1 : 0;
        if (a.keyType == SQLITE_FLOAT && b.keyType == SQLITE_FLOAT)
            return a.keyReal < b.keyReal ? -1 : a.keyReal > b.keyReal ? 1 : 0;
        if (a.keyType == SQLITE_INTEGER)
            return CompareIntegerWithReal(a.keyInteger, b.keyReal);
        return -CompareIntegerWithReal(b.keyInteger, a.keyReal);
    }
    const sqlite3_uint64 common = std::min(a.keyLength, b.keyLength);
    const int bytes = common ? std::memcmp(lines.text + a.at, lines.text + b.at, common) : 0;
    if (bytes != 0)
        return bytes;
    return a.keyLength < b.keyLength ? -1 : a.keyLength > b.keyLength ? 1 : 0;
}

void Release(Lines &lines) {
    sqlite3_free(lines.text);
    sqlite3_free(lines.lines);
    lines.text = nullptr;
    lines.lines = nullptr;
}

void Fail(sqlite3_context *context, Lines &lines, bool tooBig) {
    Release(lines);
    lines.failed = 1;
    if (tooBig)
        sqlite3_result_error_toobig(context);
    else
        sqlite3_result_error_nomem(context);
}

bool Grow(Lines &lines, sqlite3_uint64 size) {
    if (size <= lines.capacity)
        return true;
    const sqlite3_uint64 capacity = std::max<sqlite3_uint64>({size, 2 * lines.capacity, 256});
    void *grown = sqlite3_realloc64(lines.text, capacity);
    if (!grown)
        return false;
    lines.text = static_cast<char *>(grown);
    lines.capacity = capacity;
    return true;
}

bool AddLine(Lines &lines, const Line &line) {
    if (lines.count == lines.room) {
        const sqlite3_uint64 room = std::max<sqlite3_uint64>(2 * lines.room, 8);
        void *grown = sqlite3_realloc64(lines.lines, room * sizeof(Line));
        if (!grown)
            return false;
        lines.lines = static_cast<Line *>(grown);
        lines.room = room;
    }
    lines.lines[lines.count++] = line;
    return true;
}

void Step(sqlite3_context *context, int count, sqlite3_value **values) {
    auto *lines = static_cast<Lines *>(sqlite3_aggregate_context(context, sizeof(Lines)));
    if (!lines) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (lines->failed || count != kParts)
        return;
    // A NULL part makes the line NULL with `||`, and group_concat leaves such a line out.
    for (int p = 0; p < kParts; ++p)
        if (sqlite3_value_type(values[p]) == SQLITE_NULL)
            return;
    Line line{};
    line.keyType = sqlite3_value_type(values[0]);
    if (line.keyType == SQLITE_INTEGER)
        line.keyInteger = sqlite3_value_int64(values[0]);
    else if (line.keyType == SQLITE_FLOAT)
        line.keyReal = sqlite3_value_double(values[0]);
    // Each part as `||` makes it: a number's text, a blob's bytes, a text's bytes, NULs and all.
    const unsigned char *texts[kParts];
    sqlite3_uint64 lengths[kParts];
    sqlite3_uint64 adds = lines->size ? 1 : 0;
    for (int p = 0; p < kParts; ++p) {
        texts[p] = sqlite3_value_text(values[p]);
        if (!texts[p]) {
            Fail(context, *lines, false);
            return;
        }
        lengths[p] = static_cast<sqlite3_uint64>(sqlite3_value_bytes(values[p]));
        adds += lengths[p] + (p ? 1 : 0);
    }
    const sqlite3 *db = sqlite3_context_db_handle(context);
    const auto limit = static_cast<sqlite3_uint64>(
        sqlite3_limit(const_cast<sqlite3 *>(db), SQLITE_LIMIT_LENGTH, -1));
    // group_concat fails where its text and its terminator would pass the limit.
    if (lines->size + adds + 1 > limit) {
        Fail(context, *lines, true);
        return;
    }
    if (!Grow(*lines, lines->size + adds)) {
        Fail(context, *lines, false);
        return;
    }
    if (lines->size)
        lines->text[lines->size++] = '\n';
    line.at = lines->size;
    line.keyLength = line.keyType == SQLITE_TEXT || line.keyType == SQLITE_BLOB ? lengths[0] : 0;
    char *to = lines->text + lines->size;
    for (int p = 0; p < kParts; ++p) {
        if (p)
            *to++ = '\t';
        if (lengths[p])
            std::memcpy(to, texts[p], lengths[p]);
        to += lengths[p];
    }
    line.length = static_cast<sqlite3_uint64>(to - (lines->text + line.at));
    lines->size = static_cast<sqlite3_uint64>(to - lines->text);
    if (lines->count && CompareKeys(*lines, line, lines->lines[lines->count - 1]) < 0)
        lines->unsorted = 1;
    if (!AddLine(*lines, line))
        Fail(context, *lines, false);
}

// The lines in their history_id's order (equal ones as they came), when SQLite did not hand them
// over so: a new text of the same size.
bool Sort(Lines &lines) {
    try {
        std::stable_sort(lines.lines, lines.lines + lines.count, [&](const Line &a, const Line &b) {
            return CompareKeys(lines, a, b) < 0;
        });
    } catch (const std::bad_alloc &) {
        return false;
    }
    auto *sorted = static_cast<char *>(sqlite3_malloc64(lines.size));
    if (!sorted)
        return false;
    char *to = sorted;
    for (sqlite3_uint64 i = 0; i < lines.count; ++i) {
        if (i)
            *to++ = '\n';
        std::memcpy(to, lines.text + lines.lines[i].at, lines.lines[i].length);
        to += lines.lines[i].length;
    }
    sqlite3_free(lines.text);
    lines.text = sorted;
    return true;
}

void Final(sqlite3_context *context) {
    auto *lines = static_cast<Lines *>(sqlite3_aggregate_context(context, 0));
    if (!lines || lines->failed || !lines->text) {
        if (lines)
            Release(*lines);
        if (!lines || !lines->failed)
            sqlite3_result_null(context);
        return;
    }
    if (lines->unsorted && !Sort(*lines)) {
        Fail(context, *lines, false);
        return;
    }
    // SQLite takes the text as it is and frees it.
    sqlite3_result_text64(context, lines->text, lines->size, sqlite3_free, SQLITE_UTF8);
    lines->text = nullptr;
    Release(*lines);
}

} // namespace

void AddHistoryLines(sqlite3 *db) {
    if (sqlite3_create_function_v2(db, kHistoryLinesFunction, kParts,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, Step,
                                   Final, nullptr) != SQLITE_OK)
        throw StoreError(msg::kDatabaseFailure, {{L"detail", L"SQLite refused a function"}},
                         "SQLite refused a function");
}

} // namespace lumarc::store
