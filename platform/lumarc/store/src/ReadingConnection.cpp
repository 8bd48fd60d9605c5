// Read-only query connections and the budget of a query run. The authorizer is what keeps
// hand-written SQL from changing data or reaching other files; the progress handler is what
// keeps any query from running without end.
#include "lumarc/store/ReadingConnection.h"

#include "SettingList.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace lumarc::store {
namespace {

// SQLite calls the progress handler once per this many virtual-machine instructions; a unit of
// work of the budget is one such call.
constexpr int kInstructionsPerCall = 1000;

// What SQLite of a mail's query process may hold beyond what it held before the run: a few times
// the answer's size (a row being made, the values it is made of, a value being copied) and room
// for the page caches, sorter and temporary tables of the run's connection, which do not depend
// on the answer's size.
constexpr int64_t kCapAnswers = 4;
constexpr int64_t kCapRoom = 16 * 1024 * 1024;

// Whether CapQueryMemory capped this process: a step that runs out of memory then met the cap.
bool memoryCapped = false;

int AllowReadingOnly(void *, int action, const char *, const char *, const char *, const char *) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// "work=N,seconds=S,mail=M,answer=B", each part optional; a part that does not read as a whole
// number of 0 or more keeps its default.
QueryLimits ParseLimits(const char *text) {
    QueryLimits limits;
    for (const auto &[name, number] : SettingItems(text, '=')) {
        char *rest = nullptr;
        long long parsed = std::strtoll(number.c_str(), &rest, 10);
        if (rest == number.c_str() || *rest != '\0' || parsed < 0)
            continue;
        if (name == "work")
            limits.work = parsed;
        else if (name == "seconds")
            limits.seconds = parsed;
        else if (name == "mail")
            limits.mailSeconds = parsed;
        else if (name == "answer")
            limits.answerBytes = parsed;
    }
    return limits;
}

// How many MailQueryScopes live on this thread, when the outermost began, and whether a run
// since then was cut at the answer's size.
thread_local int mailScopes = 0;
thread_local std::chrono::steady_clock::time_point mailSince{};
thread_local bool mailCut = false;

} // namespace

std::unique_ptr<Connection> OpenReadingConnection(const std::filesystem::path &path,
                                                  bool onlyReading) {
    auto connection = std::make_unique<Connection>(path, Connection::Mode::ReadOnly);
    if (onlyReading)
        sqlite3_set_authorizer(connection->Handle(), AllowReadingOnly, nullptr);
    return connection;
}

std::chrono::steady_clock::time_point QueryLimits::Deadline() const {
    if (seconds <= 0 || since == std::chrono::steady_clock::time_point{})
        return {};
    return since + std::chrono::seconds(seconds);
}

QueryLimits QueryLimitsInForce() {
    QueryLimits limits = ParseLimits(std::getenv("LUMARC_QUERY_LIMITS"));
    if (mailScopes > 0) {
        limits.seconds = limits.mailSeconds;
        limits.since = mailSince;
        limits.bytes = limits.answerBytes;
    }
    return limits;
}

MailQueryScope::MailQueryScope() {
    if (mailScopes++ == 0) {
        mailSince = std::chrono::steady_clock::now();
        mailCut = false;
    }
}

MailQueryScope::~MailQueryScope() { --mailScopes; }

bool MailQueryScope::ResultCut() const { return mailCut; }

bool MailQueryScope::Active() { return mailScopes > 0; }

void NoteResultCut() {
    if (mailScopes > 0)
        mailCut = true;
}

void CapQueryMemory(int64_t answerBytes) {
    if (answerBytes <= 0) {
        sqlite3_hard_heap_limit64(0);
        memoryCapped = false;
        return;
    }
    const int64_t allowance =
        kCapAnswers * std::min<int64_t>(answerBytes, INT64_MAX / 8) + kCapRoom;
    sqlite3_hard_heap_limit64(sqlite3_memory_used() + allowance);
    memoryCapped = true;
}

QueryBudget::QueryBudget(Connection &connection, QueryLimits limits)
    : connection_(connection), limits_(limits) {
    if (limits_.bytes > 0)
        savedLength_ = sqlite3_limit(connection_.Handle(), SQLITE_LIMIT_LENGTH,
                                     static_cast<int>(std::min<int64_t>(limits_.bytes, INT_MAX)));
    sqlite3_progress_handler(connection_.Handle(), kInstructionsPerCall, OnProgress, this);
}

QueryBudget::~QueryBudget() {
    sqlite3_progress_handler(connection_.Handle(), 0, nullptr, nullptr);
    if (savedLength_ >= 0)
        sqlite3_limit(connection_.Handle(), SQLITE_LIMIT_LENGTH, savedLength_);
}

bool QueryBudget::CountRow(int64_t bytes) {
    ++work_;
    if (limits_.bytes > 0 && bytes_ + bytes > limits_.bytes) {
        CutAtSize();
        return false;
    }
    bytes_ += bytes;
    return true;
}

bool QueryBudget::Oversized() {
    if (limits_.bytes <= 0)
        return false;
    const int error = sqlite3_errcode(connection_.Handle());
    if (error != SQLITE_TOOBIG && !(error == SQLITE_NOMEM && memoryCapped))
        return false;
    CutAtSize();
    return true;
}

void QueryBudget::CutAtSize() {
    reached_ = Reached::Size;
    NoteResultCut();
}

int QueryBudget::OnProgress(void *self) {
    auto *budget = static_cast<QueryBudget *>(self);
    if (budget->reached_ != Reached::None)
        return 1;
    ++budget->work_;
    if (budget->limits_.work > 0 && budget->work_ > budget->limits_.work) {
        budget->reached_ = Reached::Work;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (budget->limits_.seconds > 0 &&
        budget->limits_.since != std::chrono::steady_clock::time_point{}) {
        if (now - budget->limits_.since > std::chrono::seconds(budget->limits_.seconds)) {
            budget->reached_ = Reached::Time;
            return 1;
        }
    } else if (budget->limits_.seconds > 0 && budget->stepping_) {
        auto spent = budget->spent_ + (now - budget->steppingSince_);
        if (spent > std::chrono::seconds(budget->limits_.seconds)) {
            budget->reached_ = Reached::Time;
            return 1;
        }
    }
    return 0;
}

QueryBudget::Stepping::Stepping(QueryBudget &budget) : budget_(budget) {
    budget_.stepping_ = true;
    budget_.steppingSince_ = std::chrono::steady_clock::now();
}

QueryBudget::Stepping::~Stepping() {
    budget_.spent_ += std::chrono::steady_clock::now() - budget_.steppingSince_;
    budget_.stepping_ = false;
}

} // namespace lumarc::store
