// The query worker's side of the channel: its end of it, the answer to each request of a run,
// and ServeQueries, the conversation from the opening to the runner's quit.
#include "LocalRun.h"
#include "QueryMessages.h"
#include "QueryTotals.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/QueryRun.h"
#include "lumarc/store/ReadingConnection.h"

#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumarc::store {
namespace {

// Answers the worker gathers before it writes them; a larger one is written as it is.
constexpr size_t kWriteAtOnce = 64 * 1024;
// The rows' messages of one answer to "next rows" at the most, beyond its last row: the runner
// holds every row of an answer until its caller takes them, so rows of megabytes come one answer
// each rather than 128.
constexpr int64_t kRowsBytesAsked = 1024 * 1024;

// The worker's end of the channel: requests read whole, answers gathered and written together.
class WorkerChannel {
public:
    explicit WorkerChannel(int channel) : channel_(channel) {}

    ~WorkerChannel() {
        if (descriptor_ >= 0)
            close(descriptor_);
    }
    WorkerChannel(const WorkerChannel &) = delete;
    WorkerChannel &operator=(const WorkerChannel &) = delete;

    // The next request; false when the runner closed the channel (or it broke).
    bool Read(std::string &message) {
        for (;;) {
            if (std::optional<std::string> whole = TakeMessage(received_, taken_)) {
                message = std::move(*whole);
                return true;
            }
            char buffer[64 * 1024];
            iovec into{buffer, sizeof buffer};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
            msghdr read{};
            read.msg_iov = &into;
            read.msg_iovlen = 1;
            read.msg_control = control;
            read.msg_controllen = sizeof control;
            const ssize_t got = recvmsg(channel_, &read, MSG_CMSG_CLOEXEC);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            for (cmsghdr *part = CMSG_FIRSTHDR(&read); part; part = CMSG_NXTHDR(&read, part))
                if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS) {
                    if (descriptor_ >= 0)
                        close(descriptor_);
                    std::memcpy(&descriptor_, CMSG_DATA(part), sizeof(int));
                }
            // A request of megabytes (a run's SQL) leaves no buffer of its size behind it.
            if (taken_ == received_.size() && received_.capacity() > 16 * kWriteAtOnce) {
                received_ = std::string();
                taken_ = 0;
            }
            received_.append(buffer, static_cast<size_t>(got));
        }
    }
    // The descriptor the runner sent with a request (the totals' segment, with the opening one),
    // for the caller to keep; -1 when none came.
    int TakeDescriptor() { return std::exchange(descriptor_, -1); }
    void Queue(std::string answer) {
        if (answer.size() >= kWriteAtOnce) {
            Flush();
            WriteAll(channel_, answer);
            return;
        }
        pending_ += answer;
        if (pending_.size() >= kWriteAtOnce)
            Flush();
    }
    void Flush() {
        WriteAll(channel_, pending_);
        pending_.clear();
    }

private:
    int channel_;
    std::string received_;
    size_t taken_ = 0;
    std::string pending_;
    int descriptor_ = -1;
};

// Column names are held to the bound of a row: one name may be as long as the SQL, and `*` over
// a view repeats it for every column.
std::string HeadMessage(const LocalRun &run) {
    int64_t names = 0;
    for (int i = 0; i < run.ColumnCount(); ++i)
        names += static_cast<int64_t>(run.ColumnName(i).size());
    if (names > kLargestRow)
        throw QueryFailure(QueryFailure::Kind::Row, kLargestRow, "");
    MessageWriter out(kHead);
    out.Number(run.ColumnCount());
    for (int i = 0; i < run.ColumnCount(); ++i)
        out.Text(run.ColumnName(i));
    out.Number(static_cast<int64_t>(run.StatementLength()));
    return out.Done();
}

// The run's current row as SQLite gives its text, copied once into the message; a row the channel
// cannot carry is refused before any of it is copied. Its size comes from the run, which measured
// every cell as it counted the row: each cell is read once here.
std::string RowMessage(const LocalRun &run) {
    MessageWriter out(kRow);
    const Statement &row = run.Current();
    sqlite3_stmt *statement = row.Handle();
    const int columns = row.ColumnCount();
    out.Reserve(static_cast<uint64_t>(run.CurrentText()) +
                (1 + 8) * static_cast<uint64_t>(columns));
    for (int i = 0; i < columns; ++i) {
        const bool null = sqlite3_column_type(statement, i) == SQLITE_NULL;
        const unsigned char *text = null ? nullptr : sqlite3_column_text(statement, i);
        const int size = text ? sqlite3_column_bytes(statement, i) : 0;
        out.Byte(null).Text(
            text ? std::string_view(reinterpret_cast<const char *>(text), static_cast<size_t>(size))
                 : std::string_view());
    }
    return out.Done();
}

// Answers one request of a run; false for a request the worker does not know.
bool AnswerRequest(MessageReader &request, LocalQueries &queries, std::unique_ptr<LocalRun> &run,
                   WorkerChannel &channel) {
    switch (request.Kind()) {
    case kRun: {
        run.reset();
        const std::vector<QueryValue> values = request.Values();
        const RunBounds bounds = ReadBounds(request);
        const std::string_view sql = request.TextView();
        CapQueryProcess(bounds);
        run = std::make_unique<LocalRun>(queries, sql, values, bounds);
        channel.Queue(HeadMessage(*run));
        return true;
    }
    case kNext: {
        const int64_t rows = request.Number();
        if (!run)
            throw QueryFailure(QueryFailure::Kind::Failed, 0, "no run");
        int64_t bytes = 0;
        for (int64_t i = 0; i < rows && bytes < kRowsBytesAsked; ++i) {
            if (!run->Advance()) {
                channel.Queue(MessageWriter(kEnd).Byte(run->Cut()).Done());
                // A run at its end makes nothing more, and may stay open for long (a grid read to
                // its end): it holds nothing of the totals, as an idle worker does. A probe after
                // it takes what it needs anew.
                LeaveTotals();
                return true;
            }
            std::string row = RowMessage(*run);
            bytes += static_cast<int64_t>(row.size());
            channel.Queue(std::move(row));
        }
        channel.Queue(MessageWriter(kMore).Done());
        return true;
    }
    case kProbe: {
        const std::vector<QueryValue> values = request.Values();
        const std::string_view sql = request.TextView();
        if (!run)
            throw QueryFailure(QueryFailure::Kind::Failed, 0, "no run");
        channel.Queue(MessageWriter(run->HasRow(sql, values) ? kYes : kNo).Done());
        return true;
    }
    case kDone:
        run.reset();
        return true;
    default:
        return false;
    }
}

} // namespace

int ServeQueries(int channelNumber) {
    CountQueryMemory();
    CountQueryStorage();
    WorkerChannel channel(channelNumber);
    std::string message;
    if (!channel.Read(message))
        return 0;
    try {
        MessageReader open(message);
        if (open.Kind() != kOpen)
            return 2;
        const bool handWritten = open.Byte();
        const std::string database = open.Text();
        const int64_t slot = open.Number();
        const RunBounds bounds = ReadBounds(open);
        const int totals = channel.TakeDescriptor();
        std::unique_ptr<LocalQueries> queries;
        try {
            // Counted from the start, against the totals too, as the run that started the
            // worker: what opening the file takes is held while that run lasts.
            if (totals >= 0 && !ShareQueryTotals(totals, static_cast<int>(slot)))
                throw QueryFailure(QueryFailure::Kind::Failed, 0,
                                   "its process could not share the totals of all running queries");
            AnsweringInTotals(true);
            CapQueryProcess(bounds);
            try {
                queries = std::make_unique<LocalQueries>(database, handWritten);
            } catch (const QueryFailure &) {
                const QueryBudget::Cap met = TotalMet();
                if (met == QueryBudget::Cap::None)
                    throw;
                throw CapFailure(met, bounds);
            }
            FaultPoint("QueryProcessOpened");
            // Until a run begins, the worker holds nothing of the totals.
            LeaveTotals();
            channel.Queue(MessageWriter(kOk).Done());
            channel.Flush();
        } catch (const QueryFailure &failure) {
            channel.Queue(FailedMessage(failure));
            channel.Flush();
            return 1;
        }
        std::unique_ptr<LocalRun> run;
        while (channel.Read(message)) {
            MessageReader request(message);
            if (request.Kind() == kQuit)
                return 0;
            AnsweringInTotals(true);
            try {
                if (!AnswerRequest(request, *queries, run, channel))
                    return 2;
            } catch (const QueryFailure &failure) {
                // A run that failed is over, as it is in the runner's process.
                run.reset();
                channel.Queue(FailedMessage(failure));
            }
            // What a run took of the totals is its own: it goes back as the run ends.
            if (!run)
                LeaveTotals();
            AnsweringInTotals(false);
            channel.Flush();
        }
    } catch (const std::exception &) {
        // A request that does not read, or a runner gone while it was answered.
        return 2;
    }
    return 0;
}

} // namespace lumarc::store
