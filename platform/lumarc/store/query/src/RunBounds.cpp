// The bounds of a query run: the setting read within ranges, and the one rule that makes a run's
// bounds of it and of the run's road.
#include "lumarc/store/RunBounds.h"

#include "SettingList.h"

#include "lumarc/text.h"

#include "winbase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace lumarc::store {
namespace {

// The largest value a part takes: far beyond any machine's disk, memory or patience, and small
// enough that no sum or duration made of it overflows (a year of seconds is still a duration of
// nanoseconds; a few petabytes summed stay within 64 bits).
constexpr int64_t kLargestSeconds = 365 * 24 * 3600;
constexpr int64_t kLargestCount = int64_t{1} << 50;

// A run may keep twice its file's size in temporary files (a sort of every row of the file and
// its merge), all runs together four times it.
constexpr int64_t kFilesPerRun = 2;
constexpr int64_t kFilesInAll = 4;

int64_t Saturated(int64_t factor, int64_t value) {
    return value > INT64_MAX / factor ? INT64_MAX : factor * value;
}

// A part's value: a whole number of 0 or more, for a byte part with K, M, G or T after it; empty
// when it is none of these. A number past the range of 64 bits reads as the largest one.
std::optional<int64_t> ReadLimitValue(const std::string &text, bool bytes) {
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    if (digits == 0)
        return std::nullopt;
    int shift = 0;
    if (digits < text.size()) {
        if (!bytes || digits + 1 != text.size())
            return std::nullopt;
        switch (std::toupper(static_cast<unsigned char>(text[digits]))) {
        case 'K':
            shift = 10;
            break;
        case 'M':
            shift = 20;
            break;
        case 'G':
            shift = 30;
            break;
        case 'T':
            shift = 40;
            break;
        default:
            return std::nullopt;
        }
    }
    errno = 0;
    const long long number = std::strtoll(text.substr(0, digits).c_str(), nullptr, 10);
    if (errno == ERANGE || number > (INT64_MAX >> shift))
        return INT64_MAX;
    return static_cast<int64_t>(number) << shift;
}

std::string LimitNames() {
    std::string names;
    for (const QueryLimitPart &part : QueryLimitParts())
        names += (names.empty() ? "" : ", ") + std::string(part.name);
    return names;
}

// The settings whose notes were told in this process, so each is told once, not at every run.
std::mutex toldMutex;
std::set<std::string> told;

// How many MailQueryScopes live on this thread, when the outermost began, and whether a run
// since then was cut at the answer's size.
thread_local int mailScopes = 0;
thread_local std::chrono::steady_clock::time_point mailScopeSince{};
thread_local bool mailCut = false;

} // namespace

const std::vector<QueryLimitPart> &QueryLimitParts() {
    static const std::vector<QueryLimitPart> parts = {
        {"work", &QueryLimits::work, false, kLargestCount},
        {"seconds", &QueryLimits::seconds, false, kLargestSeconds},
        {"mail", &QueryLimits::mailSeconds, false, kLargestSeconds},
        {"answer", &QueryLimits::answerBytes, true, kLargestCount},
        {"storage", &QueryLimits::storage, true, kLargestCount},
        {"memory", &QueryLimits::memory, true, kLargestCount},
        {"storagetotal", &QueryLimits::storageTotal, true, kLargestCount},
        {"memorytotal", &QueryLimits::memoryTotal, true, kLargestCount},
    };
    return parts;
}

QueryLimits ReadQueryLimits(const char *setting, std::vector<std::string> *notes) {
    QueryLimits limits;
    const auto note = [&](const std::string &text) {
        if (notes)
            notes->push_back(text);
    };
    // An item without "=" sets nothing: told, as a part that cannot be read is.
    for (std::string_view rest = setting ? setting : ""; !rest.empty();) {
        const size_t end = std::min(rest.find(','), rest.size());
        const std::string_view item = rest.substr(0, end);
        if (!item.empty() && item.find('=') == std::string_view::npos)
            note("\"" + std::string(item) + "\" is no limit (a name, \"=\" and a value: " +
                 LimitNames() + "); it is left out");
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    for (const auto &setItem : SettingItems(setting, '=')) {
        // A structured binding cannot be captured by the lambda below in C++17.
        const std::string &name = setItem.first;
        const std::string &value = setItem.second;
        const std::string item = "\"" + name + "=" + value + "\"";
        const auto &parts = QueryLimitParts();
        const auto part = std::find_if(parts.begin(), parts.end(),
                                       [&](const QueryLimitPart &p) { return name == p.name; });
        if (part == parts.end()) {
            note(item + " names no limit (the limits are " + LimitNames() + ")");
            continue;
        }
        int64_t &field = limits.*(part->field);
        const std::optional<int64_t> read = ReadLimitValue(value, part->bytes);
        if (!read) {
            note(item + " is no " +
                 (part->bytes ? "number of bytes (a whole number, K, M, G or T after it)"
                              : "whole number") +
                 "; the default, " + std::to_string(field) + ", holds");
            continue;
        }
        if (*read > part->largest) {
            note(item + " is more than the largest, " + std::to_string(part->largest) +
                 ", which holds");
            field = part->largest;
            continue;
        }
        field = *read;
    }
    return limits;
}

namespace {

// Tells `notes` in the debugger output, unless they were told under `key` before.
void TellOnce(const std::string &key, const std::vector<std::string> &notes) {
    {
        std::lock_guard<std::mutex> lock(toldMutex);
        if (!told.insert(key).second)
            return;
    }
    for (const std::string &text : notes)
        OutputDebugStringW(
            text::FromUtf8("Lumarc: the query limits $LUMARC_QUERY_LIMITS: " + text + ".\n")
                .c_str());
}

// A part the file's size raised: the run keeps `kept` in place of the `set` bytes the setting
// says, which the administrator is told once for each value it takes.
int64_t RaisedByTheFile(const char *part, int64_t set, int64_t factor, int64_t file) {
    const int64_t kept = std::max(set, Saturated(factor, file));
    if (kept != set) {
        const std::string note = "\"" + std::string(part) + "\" of " + std::to_string(set) +
                                 " bytes is less than " + std::to_string(factor) +
                                 " times the size of the file a run queries (" +
                                 std::to_string(file) + " bytes), and " + std::to_string(kept) +
                                 " bytes hold for its runs";
        TellOnce(note, {note});
    }
    return kept;
}

} // namespace

QueryLimits QueryLimitsInForce() {
    const char *setting = std::getenv("LUMARC_QUERY_LIMITS");
    std::vector<std::string> notes;
    QueryLimits limits = ReadQueryLimits(setting, &notes);
    if (!notes.empty())
        TellOnce(setting, notes);
    return limits;
}

RunRoad RunRoad::OnThisThread(bool handWritten, const std::filesystem::path &database) {
    RunRoad road;
    road.handWritten = handWritten;
    road.mail = mailScopes > 0;
    road.mailSince = road.mail ? mailScopeSince : std::chrono::steady_clock::time_point{};
    // Only the query process's caps follow the file's size.
    if (road.InQueryProcess() && !database.empty()) {
        std::error_code failed;
        const uintmax_t size = std::filesystem::file_size(database, failed);
        if (!failed)
            road.databaseBytes = static_cast<int64_t>(std::min<uintmax_t>(size, INT64_MAX));
    }
    return road;
}

std::chrono::steady_clock::time_point RunBounds::Deadline() const {
    if (seconds <= 0 || since == std::chrono::steady_clock::time_point{})
        return {};
    return since + std::chrono::seconds(seconds);
}

RunBounds BoundsOf(const QueryLimits &limits, const RunRoad &road) {
    RunBounds bounds;
    bounds.work = limits.work;
    if (road.mail) {
        bounds.seconds = limits.mailSeconds;
        bounds.since = road.mailSince;
        bounds.bytes = limits.answerBytes;
    } else {
        bounds.seconds = limits.seconds;
    }
    // Outside the query process SQLite's memory and files are the caller's, and a cap there would
    // bound the store's own writes too: the library's own SQL has the work and time limits only.
    if (!road.InQueryProcess())
        return bounds;
    const int64_t file = road.databaseBytes;
    bounds.storage =
        limits.storage > 0 ? RaisedByTheFile("storage", limits.storage, kFilesPerRun, file) : 0;
    bounds.storageTotal =
        limits.storageTotal > 0
            ? RaisedByTheFile("storagetotal", limits.storageTotal, kFilesInAll, file)
            : 0;
    bounds.memory = limits.memory;
    bounds.memoryTotal = limits.memoryTotal;
    return bounds;
}

RunBounds RunBoundsInForce(bool handWritten, const std::filesystem::path &database) {
    return BoundsOf(QueryLimitsInForce(), RunRoad::OnThisThread(handWritten, database));
}

MailQueryScope::MailQueryScope() {
    if (mailScopes++ == 0) {
        mailScopeSince = std::chrono::steady_clock::now();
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

} // namespace lumarc::store
