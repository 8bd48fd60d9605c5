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

} // namespace

void FailWith(const std::exception &failure) {
    // A bound met, by the run or by the rows it keeps (the result set's spill), is named.
    // The words of each kind are the store's (QueryFailure.h); Failed has none.
    if (const auto *stopped = dynamic_cast<const store::QueryFailure *>(&failure)) {
        const store::QueryFailureKind &words = store::LineOf(stopped->kind);
        // A bound's failure has words of its own only where its run says more of it (a run its
        // time stopped while it waited for a total says how long): they go before the advice.
        const std::string told = stopped->what();
        if (*words.unit)
            Fail(kQueryStopped,
                 {{L"limit",
                   CString((std::to_wstring(stopped->limit) + text::FromUtf8(words.unit)).c_str())},
                  {L"advice",
                   CString(text::FromUtf8(told.empty() ? words.advice : told + " " + words.advice)
                               .c_str())}});
    }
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
