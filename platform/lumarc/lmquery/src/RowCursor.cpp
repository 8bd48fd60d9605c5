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

// Runs a part of a run; a limit that stopped it is named, any other failure is the query's.
template <typename Work> auto Reported(Work &&work) -> decltype(work()) {
    try {
        return work();
    } catch (const store::QueryFailure &failure) {
        switch (failure.kind) {
        case store::QueryFailure::Kind::Time:
            Fail(kQueryStopped,
                 {{L"limit", CString(std::to_wstring(failure.limit).c_str()) + L" seconds"}});
        case store::QueryFailure::Kind::Work:
            Fail(kQueryStopped,
                 {{L"limit", CString(std::to_wstring(failure.limit).c_str()) + L" units of work"}});
        case store::QueryFailure::Kind::Storage:
            Fail(kQueryStopped, {{L"limit", CString(std::to_wstring(failure.limit).c_str()) +
                                                L" bytes of temporary storage"}});
        case store::QueryFailure::Kind::Memory:
            Fail(kQueryStopped, {{L"limit", CString(std::to_wstring(failure.limit).c_str()) +
                                                L" bytes of memory"}});
        case store::QueryFailure::Kind::StorageTotal:
            Fail(kQueryStopped, {{L"limit", CString(std::to_wstring(failure.limit).c_str()) +
                                                L" bytes of temporary storage for all running "
                                                L"queries together"}});
        case store::QueryFailure::Kind::MemoryTotal:
            Fail(kQueryStopped, {{L"limit", CString(std::to_wstring(failure.limit).c_str()) +
                                                L" bytes of memory for all running queries "
                                                L"together"}});
        case store::QueryFailure::Kind::Row:
            Fail(kQueryStopped, {{L"limit", CString(std::to_wstring(failure.limit).c_str()) +
                                                L" bytes in one row"}});
        default:
            FailWith(failure);
        }
    }
}

} // namespace

void FailWith(const std::exception &failure) {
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
    metadata::SessionState &state = session.State();
    auto *extension = static_cast<ProcessesExtension *>(state.Extension(&kProcessesKey));
    if (!extension) {
        auto made = std::make_unique<ProcessesExtension>();
        extension = made.get();
        state.SetExtension(&kProcessesKey, std::move(made));
    }
    return extension->processes;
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
