// Query runs as lmquery reports them: the store's failures of a run become lmquery's messages.
#include "RowCursor.h"

#include "QueryErrors.h"

#include <AdSession.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/QueryFailure.h"

#include "lumarc/text.h"

#include <exception>
#include <string>

namespace lumarc::query {
namespace {

// Runs a part of a run; a limit that stopped it is named, any other failure is the query's.
template <typename Work> auto Reported(Work &&work) -> decltype(work()) {
    try {
        return work();
    } catch (const store::QueryFailure &failure) {
        FailWith(failure);
    }
}

// 12611 naming `limit` followed by `unit`, with the advice of the bound's kind, after `told`:
// what the run says more of the bound where it says more (a run its time stopped while it waited
// for a total says how long).
[[noreturn]] void FailStopped(const store::QueryFailure &stopped, const std::string &unit,
                              const std::string &told) {
    const store::QueryFailureKind &words = store::LineOf(stopped.kind);
    Fail(kQueryStopped,
         {{L"limit", CString((std::to_wstring(stopped.limit) + text::FromUtf8(unit)).c_str())},
          {L"advice",
           CString(
               text::FromUtf8(told.empty() ? words.advice : told + " " + words.advice).c_str())}});
}

} // namespace

void FailWith(const std::exception &failure) {
    // A bound the run met is named. The words of each kind are the store's (QueryFailure.h);
    // Failed has none.
    if (const auto *stopped = dynamic_cast<const store::QueryFailure *>(&failure)) {
        const store::QueryFailureKind &words = store::LineOf(stopped->kind);
        if (*words.unit)
            FailStopped(*stopped, words.unit, stopped->what());
    }
    Fail(kQueryFailed,
         {{L"detail", CString(text::FromUtf8(store::FailureWords(failure)).c_str())}});
}

void FailKeepingRows(const store::QueryFailure &failure) {
    if (failure.kind != store::QueryFailure::Kind::Storage)
        FailWith(failure);
    // The spill's own failure is SQLite's full file, which the bound's words already say.
    FailStopped(
        failure,
        std::string(store::LineOf(failure.kind).unit) + " for the rows its result set keeps", "");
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
    : run_(Reported([&] { return reader.Runner().Start(sql.text, sql.values, sql.later); })) {}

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
