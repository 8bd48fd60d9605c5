// What bounds a query run, decided in one place: the limits an administrator set
// ($LUMARC_QUERY_LIMITS, read into QueryLimits) and the road the run takes (RunRoad: SQL a person
// wrote or the library made, asked for by a mail or not, and so in the query process or not) make
// the run's RunBounds, once, when the run starts. Everything that bounds the run afterwards reads
// that one value: its budget (ReadingConnection.h), the runner's waits for the query process and
// the caps that process sets (QueryRun.h), and the channel carries it to that process field by
// field through RunBounds::EachField, the one list of its fields. The query folder's README says
// why each bound is what it is.
//
// Adding a bound takes these steps, each in one place (the query folder's README points here):
//  1. its value: a field of RunBounds, listed in EachField, set by BoundsOf (RunBounds.cpp); a
//     bound an administrator sets also a field of QueryLimits and its part in QueryLimitParts;
//  2. its failure: a QueryFailure::Kind before Kind::Count and its line of kQueryFailureKinds
//     (QueryFailure.h), in the enum's order: the unit after the value and what the person can do
//     about it (lmquery's 12611), the RunBounds field holding its value, and a total's Alone kind.
//     The build fails until the line is there, and the channel carries every kind the table holds;
//  3. where it is met: the budget (QueryBudget.cpp) or the caps (CappedMemory.cpp,
//     CountedStorage.cpp), a cap also a QueryBudget::Cap and its kind in CapFailure; a run is
//     stopped with BoundMet or CapFailure, which take the value from the table (StepFailed and
//     StopAtCapMet, LocalRun.cpp);
//  4. its case in QueryFailureTest and lmquery's StoppedWordsTest, which fail until every kind has
//     one, and its row of the table in the query folder's README, "Every bound of a run".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumarc::store {

// What $LUMARC_QUERY_LIMITS says ("work=N,seconds=S,mail=M,answer=B,storage=T,memory=R,
// storagetotal=U,memorytotal=V", each part optional; byte parts may end in K, M, G or T for 1024
// to the power 1 to 4): every part read and clamped to its range (QueryLimitParts), 0 for none.
struct QueryLimits {
    int64_t work = 5'000'000;              // units (1000 instructions or one row)
    int64_t seconds = 120;                 // time spent stepping
    int64_t mailSeconds = 15;              // the time of a mail's request
    int64_t answerBytes = 4 * 1024 * 1024; // the size of a mail's answer
    // A run's temporary files in the query process: the larger of this and twice the size of the
    // database file it queries, so a sort of the file's own rows always has room.
    int64_t storage = int64_t{1} << 30;
    int64_t memory = int64_t{512} << 20; // SQLite's memory for a run in the query process
    // What all the query processes one program started may hold together: temporary files (the
    // larger of this and four times the size of the file a run queries) and SQLite's memory.
    int64_t storageTotal = int64_t{4} << 30;
    int64_t memoryTotal = int64_t{2} << 30;
};

// One part of the setting: its name, where it goes, its unit and its range.
struct QueryLimitPart {
    const char *name;
    int64_t QueryLimits::*field;
    bool bytes;      // read with K, M, G or T after it
    int64_t largest; // a larger value is taken as this
};
const std::vector<QueryLimitPart> &QueryLimitParts();

// Reads a setting: what cannot be read (an unknown name, no whole number of 0 or more, a unit
// where none is read) keeps its default, a value past its part's range is taken as the largest,
// and each such part is told in `notes`, one line each.
QueryLimits ReadQueryLimits(const char *setting, std::vector<std::string> *notes = nullptr);

// The limits in force now ($LUMARC_QUERY_LIMITS, read at each call, so a host or test may change
// them at any time). A part that cannot be read, or was taken as its largest, is told once per
// setting where an administrator reads the system's diagnostics (the debugger output).
QueryLimits QueryLimitsInForce();

// What a cell costs a run's byte limit beyond its text, whether it holds a value, an empty one or
// none: a row of empty cells is no free row, for the answer writes a separator or a table cell
// for each, and the run holds each.
inline constexpr int64_t kCellBytes = 16;

// The most one row may hold, its cells' texts in UTF-8 together, on every road; its column names
// are held to it as well. The caller keeps a row as its UTF-8 text (from a query process, after
// the answer it came in) and makes wide text of the one cell it reads, never of the whole row, so
// a row past this stops its run (QueryFailure::Kind::Row) before any of it is copied, rather than
// take the caller's memory with it.
inline constexpr int64_t kLargestRow = int64_t{64} << 20;

// The road a run takes.
struct RunRoad {
    // SQL a person wrote (a definition's declared SQL), which may hold anything SQLite can read.
    bool handWritten = false;
    // Asked for by a mail (a MailQueryScope lives on the thread), since `mailSince`.
    bool mail = false;
    std::chrono::steady_clock::time_point mailSince{};
    // The size of the database file the run queries, as it was when the run started.
    int64_t databaseBytes = 0;

    // Hand-written SQL may make one row for minutes, and a mail's run must end at the mail's
    // time: only a process is stopped at once wherever it is.
    bool InQueryProcess() const { return handWritten || mail; }

    // The road of a run of `database` started now on this thread.
    static RunRoad OnThisThread(bool handWritten, const std::filesystem::path &database);
};

// Every bound of one run (0: none).
struct RunBounds {
    int64_t work = 0;    // units of work (1000 instructions or one row)
    int64_t seconds = 0; // the run's time: a mail's counts from `since`, any other while stepping
    std::chrono::steady_clock::time_point since{}; // a mail's start; the clock's zero otherwise
    int64_t bytes = 0;                             // what the rows may hand out (a mail's answer)
    int64_t memory = 0;       // SQLite's memory for the run in the query process
    int64_t storage = 0;      // the run's temporary files in the query process
    int64_t memoryTotal = 0;  // SQLite's memory of all the program's query processes together
    int64_t storageTotal = 0; // their temporary files together

    // When a mail's run must be finished: `since` plus `seconds`; the clock's zero when the run
    // is no mail's or has no time limit.
    std::chrono::steady_clock::time_point Deadline() const;

    // Calls `visit` on each field of `bounds` (a RunBounds, const or not) in one order, the
    // order the channel carries them in: writing and reading the bounds are one list.
    template <typename Bounds, typename Visit>
    static void EachField(Bounds &bounds, Visit &&visit) {
        visit(bounds.work);
        visit(bounds.seconds);
        visit(bounds.since);
        visit(bounds.bytes);
        visit(bounds.memory);
        visit(bounds.storage);
        visit(bounds.memoryTotal);
        visit(bounds.storageTotal);
    }
};

// The bounds of a run on `road` under `limits`.
RunBounds BoundsOf(const QueryLimits &limits, const RunRoad &road);

// The bounds of a run started now on this thread (QueryLimitsInForce, RunRoad::OnThisThread):
// inside a MailQueryScope a mail's time and answer, which is what a mail's handler reads to bound
// what it builds besides the rows.
RunBounds RunBoundsInForce(bool handWritten = false, const std::filesystem::path &database = {});

// While one lives on a thread, the queries run there are asked for by a mail (the mail handler
// holds one around each request it answers): together they have the mail's time, counted from
// the outermost scope's start, and each its answer's size. Scopes nest.
class MailQueryScope {
public:
    MailQueryScope();
    ~MailQueryScope();
    // Whether a run of the request (on this thread, since the outermost scope began) was cut at
    // the answer's size, or something built from its rows stopped there (NoteResultCut): the
    // answer then ended early and must say so.
    bool ResultCut() const;
    // Whether one lives on this thread now.
    static bool Active();
    MailQueryScope(const MailQueryScope &) = delete;
    MailQueryScope &operator=(const MailQueryScope &) = delete;
};

// Tells the mail's request on this thread, if one is being answered, that what was built for it
// (a report page, a chart picture) stopped at the answer's size.
void NoteResultCut();

} // namespace lumarc::store
