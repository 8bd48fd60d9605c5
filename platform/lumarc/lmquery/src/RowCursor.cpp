// Query runs as lmquery reports them: the store's failures of a run become lmquery's messages.
#include "RowCursor.h"

#include "QueryErrors.h"

#include <AdSession.h>

#include "lumarc/metadata/SessionState.h"

#include "lumarc/text.h"

#include <exception>
#include <string>

namespace lumarc::query {
namespace {

// What a bound that stopped a run is called after its value, and what the person can do about it:
// a bound of the run alone is a setting the administrator can raise; a total is shared by every
// running query, so the run may pass once others ended, unless it met the total while no other
// held any of it, when only raising the total's setting lets it pass; no setting raises the bound
// of a row.
struct StoppedBy {
    store::QueryFailure::Kind kind;
    const wchar_t *unit;
    const wchar_t *advice;
};
const wchar_t kNarrowOrRaise[] = L"Narrow the query down, or ask the administrator to raise the "
                                 L"limit.";
const wchar_t kShared[] = L"The limit is shared by all the queries running at the time, so the "
                          L"same query may pass when it is tried again while fewer run.";
const StoppedBy kStoppedBy[] = {
    {store::QueryFailure::Kind::Time, L" seconds", kNarrowOrRaise},
    {store::QueryFailure::Kind::Work, L" units of work", kNarrowOrRaise},
    {store::QueryFailure::Kind::Storage, L" bytes of temporary storage", kNarrowOrRaise},
    {store::QueryFailure::Kind::Memory, L" bytes of memory", kNarrowOrRaise},
    {store::QueryFailure::Kind::StorageTotal,
     L" bytes of temporary storage for all running queries together", kShared},
    {store::QueryFailure::Kind::MemoryTotal, L" bytes of memory for all running queries together",
     kShared},
    {store::QueryFailure::Kind::StorageTotalAlone,
     L" bytes of temporary storage for all running queries together",
     L"No other query held any of it, so the limit is too small for this one query: narrow the "
     L"query down, or ask the administrator to raise the setting \"storagetotal\"."},
    {store::QueryFailure::Kind::MemoryTotalAlone,
     L" bytes of memory for all running queries together",
     L"No other query held any of it, so the limit is too small for this one query: narrow the "
     L"query down, or ask the administrator to raise the setting \"memorytotal\"."},
    {store::QueryFailure::Kind::Row, L" bytes in one row",
     L"No setting raises this limit: narrow the query down so that each row holds less (fewer or "
     L"shorter columns)."},
};

// Runs a part of a run; a limit that stopped it is named, any other failure is the query's.
template <typename Work> auto Reported(Work &&work) -> decltype(work()) {
    try {
        return work();
    } catch (const store::QueryFailure &failure) {
        FailWith(failure);
    }
}

} // namespace

void FailWith(const std::exception &failure) {
    // A bound met, by the run or by the rows it keeps (the result set's spill), is named.
    if (const auto *stopped = dynamic_cast<const store::QueryFailure *>(&failure))
        for (const StoppedBy &by : kStoppedBy)
            if (by.kind == stopped->kind)
                Fail(kQueryStopped,
                     {{L"limit", CString(std::to_wstring(stopped->limit).c_str()) + by.unit},
                      {L"advice", by.advice}});
    Fail(kQueryFailed,
         {{L"detail", CString(text::FromUtf8(store::FailureWords(failure)).c_str())}});
}

namespace {

const int kProcessesKey = 0;

// The session's query processes end with its logoff, not with the last object that holds it.
struct ProcessesExtension : metadata::SessionExtension {
    std::shared_ptr<store::QueryProcesses> processes = std::make_shared<store::QueryProcesses>();
    void LoggedOff() override { processes->LogOff(); }
};

} // namespace

std::shared_ptr<store::QueryProcesses> QueryProcessesOf(AdSession &session) {
    return session.State()
        .ExtensionOf<ProcessesExtension>(&kProcessesKey,
                                         [] { return std::make_unique<ProcessesExtension>(); })
        .processes;
}

QueryReader::QueryReader(const std::filesystem::path &database, bool handWritten,
                         std::shared_ptr<store::QueryProcesses> processes)
    : runner_(database, handWritten, std::move(processes)) {}

QueryReader::~QueryReader() = default;

bool QueryReader::Serves(const std::filesystem::path &database, bool handWritten) const {
    return runner_.Serves(database, handWritten);
}

RowCursor::RowCursor(QueryReader &reader, const Sql &sql)
    : run_(Reported([&] { return reader.Runner().Start(sql.text, sql.values); })) {}

RowCursor::~RowCursor() = default;

int RowCursor::ColumnCount() const { return run_->ColumnCount(); }

std::string RowCursor::ColumnName(int column) const { return run_->ColumnName(column); }

size_t RowCursor::StatementLength() const { return run_->StatementLength(); }

bool RowCursor::Next(std::vector<Cell> &row) {
    return Reported([&] { return run_->Next(row); });
}

bool RowCursor::Cut() const { return run_->Cut(); }

bool RowCursor::HasRow(const Sql &probe) {
    return Reported([&] { return run_->HasRow(probe.text, probe.values); });
}

} // namespace lumarc::query
