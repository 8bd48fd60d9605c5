// The query worker: both sides of the channel between a runner and the worker it started, and the
// runs the worker makes for it.
//
// The messages are those of QueryMessages.h. The runner asks, the worker answers; the worker never
// speaks unasked, so neither side waits for the other while it writes:
//
//   runner                              worker
//   Open   hand-written, database path, Ok | Failed
//          slot of the totals, bounds
//   Run    values, bounds, SQL          Head (columns, names, length of the statement) | Failed
//   Next   how many rows at most        Row (per cell: null, text)..., then More, End (cut or
//                                       not) or Failed
//   Probe  values, SQL                  Yes | No | Failed
//   Done   (the run ends; no answer)
//   Quit   (the worker ends; no answer)
//
// Failed carries the failure's kind, limit and words (QueryFailure). The SQL ends its message and
// is written from the caller's text (MessageWriter::LastText); the head tells how much of it SQLite
// compiled, not the statement again: hand-written SQL may be megabytes.
#include "QueryWorker.h"

#include "LocalRun.h"
#include "QueryMessages.h"
#include "QueryTotals.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/ReadingConnection.h"

#include "lumarc/text.h"

#include "winbase.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace lumarc::store {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kOpen = 'O', kRun = 'R', kNext = 'N', kProbe = 'P', kDone = 'D', kQuit = 'Q';
constexpr char kOk = 'K', kFailed = 'F', kHead = 'H', kRow = 'W', kMore = 'M', kEnd = 'E',
               kYes = 'Y', kNo = 'X';

// Rows a runner asks for at once: enough that a run of many rows is not a conversation per row,
// few enough that a run read part-way has not read far ahead.
constexpr int64_t kRowsAsked = 128;
// How long a worker told to quit may take to end by itself (it then only exits).
constexpr DWORD kQuitMilliseconds = 5000;
// How long the wait for an answer goes without looking whether the worker still runs: a program
// that another thread started while the worker was being started holds the worker's end of the
// channel too, and then the channel does not close when the worker ends.
constexpr int kLookMilliseconds = 100;
// Answers the worker gathers before it writes them; a larger one is written as it is.
constexpr size_t kWriteAtOnce = 64 * 1024;
// The rows' messages of one answer to "next rows" at the most, beyond its last row: the runner
// holds every row of an answer until its caller takes them, so rows of megabytes come one answer
// each rather than 128.
constexpr int64_t kRowsBytesAsked = 1024 * 1024;

// A run's bounds on the channel, in the one order RunBounds::EachField lists them: numbers, and
// a mail's start as the steady clock's count, the machine's monotonic clock, the same in every
// process.
int64_t AsNumber(int64_t value) { return value; }
int64_t AsNumber(Clock::time_point value) { return value.time_since_epoch().count(); }
void FromNumber(int64_t &field, int64_t number) { field = number; }
void FromNumber(Clock::time_point &field, int64_t number) {
    field = Clock::time_point(Clock::duration(number));
}

MessageWriter &WriteBounds(MessageWriter &out, const RunBounds &bounds) {
    RunBounds::EachField(bounds, [&](const auto &field) { out.Number(AsNumber(field)); });
    return out;
}

RunBounds ReadBounds(MessageReader &in) {
    RunBounds bounds;
    RunBounds::EachField(bounds, [&](auto &field) { FromNumber(field, in.Number()); });
    return bounds;
}

std::string FailedMessage(const QueryFailure &failure) {
    return MessageWriter(kFailed)
        .Number(static_cast<int64_t>(failure.kind))
        .Number(failure.limit)
        .Text(failure.what())
        .Done();
}

[[noreturn]] void ThrowFailed(MessageReader &in) {
    const int64_t kind = in.Number();
    const int64_t limit = in.Number();
    const std::string detail = in.Text();
    if (kind < 0 || kind > static_cast<int64_t>(QueryFailure::kLastKind))
        throw Malformed();
    throw QueryFailure(static_cast<QueryFailure::Kind>(kind), limit, detail);
}

// `program`: the worker program's full path once it is known.
[[noreturn]] void CannotStart(const std::string &program, const std::string &why) {
    throw QueryFailure(QueryFailure::Kind::Failed, 0,
                       "its process could not be started: " + program + ": " + why);
}

// The worker program lies beside this library, wherever the library is (the build tree's lib/,
// an installation's common/).
std::string WorkerProgram() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&ServeQueries), &info) == 0 || !info.dli_fname)
        CannotStart("lmqueryworker", "the library's own folder is not known");
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname);
    return (library.parent_path() / "lmqueryworker").string();
}

// How long a worker being started may take to answer its opening: what the run has of its time, a
// mail's until its deadline, any other run's its seconds from `started`, when the worker began to
// be started (the clock's zero: no time limit). A worker that does not answer (stopped, or stuck
// opening its file) is then ended, as one that does not answer a run's request is.
Clock::time_point OpeningDeadline(const RunBounds &bounds, Clock::time_point started) {
    if (bounds.Deadline() != Clock::time_point{})
        return bounds.Deadline();
    if (bounds.seconds <= 0)
        return {};
    return started + std::chrono::seconds(bounds.seconds);
}

// Why `program` did not start, in the system's words where the file tells (missing, or not to be
// run); CreateProcessW itself tells only a Windows error number.
std::string WhyNotStarted(const std::string &program, DWORD error) {
    if (access(program.c_str(), X_OK) != 0)
        return std::strerror(errno);
    return "error " + std::to_string(error);
}

void WriteAll(int channel, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t sent =
            send(channel, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throw std::runtime_error(std::strerror(errno));
        written += static_cast<size_t>(sent);
    }
}

// A run in the worker, seen from the runner: rows asked for in batches and handed out one by one;
// a failure the worker answered after some rows is the caller's after those rows. The worker goes
// back to its QueryProcesses when the run ends: the run takes it as it is made, so no worker is
// taken that the run would not give back.
class WorkerRun final : public QueryRun {
public:
    WorkerRun(std::shared_ptr<QueryProcesses> processes, const std::filesystem::path &database,
              bool handWritten, const RunBounds &bounds)
        : processes_(std::move(processes)),
          worker_(processes_->Take(database, handWritten, bounds)), deadline_(bounds.Deadline()),
          seconds_(bounds.seconds) {}

    ~WorkerRun() override {
        if (worker_->Alive()) {
            try {
                worker_->Send(MessageWriter(kDone).Done());
            } catch (const std::exception &) {
                // The worker is gone; the next run starts another.
            }
        }
        processes_->GiveBack(std::move(worker_));
    }

    // Asks for the run of `sql`; then its columns, or its failure to start.
    void Begin(const std::string &sql, const std::vector<QueryValue> &values,
               const RunBounds &bounds) {
        MessageWriter request(kRun);
        WriteBounds(request.Values(values), bounds).LastText(sql);
        worker_->Send(request.Done(), request.Last());
        Reading([&] {
            std::string answer = WaitForAnswer();
            MessageReader in(answer);
            if (in.Kind() == kFailed)
                ThrowFailed(in);
            if (in.Kind() != kHead)
                throw Malformed();
            const int64_t columns = in.Number();
            if (columns < 0 || static_cast<uint64_t>(columns) > answer.size())
                throw Malformed();
            for (int64_t i = 0; i < columns; ++i)
                names_.push_back(in.Text());
            const int64_t statement = in.Number();
            if (statement < 0 || static_cast<uint64_t>(statement) > sql.size())
                throw Malformed();
            statementLength_ = static_cast<size_t>(statement);
        });
    }

    int ColumnCount() const override { return static_cast<int>(names_.size()); }
    std::string ColumnName(int column) const override {
        return names_.at(static_cast<size_t>(column));
    }
    size_t StatementLength() const override { return statementLength_; }

    bool Next(std::vector<RowCell> &row) override {
        // The caller's last row goes before the next one is read, not after.
        row.clear();
        while (rows_.empty()) {
            if (failure_)
                throw *failure_;
            if (ended_) {
                if (cut_)
                    NoteResultCut();
                return false;
            }
            AskForRows();
        }
        row = std::move(rows_.front());
        rows_.pop_front();
        return true;
    }

    bool Cut() const override { return ended_ && cut_ && rows_.empty(); }

    bool HasRow(std::string_view sql, const std::vector<QueryValue> &values) override {
        if (failure_)
            throw *failure_;
        try {
            return Probe(sql, values);
        } catch (const QueryFailure &failure) {
            // The run is over, as in the worker: reading on gives the rows read before, then
            // this failure (not the ended worker's).
            failure_ = failure;
            throw;
        }
    }

private:
    bool Probe(std::string_view sql, const std::vector<QueryValue> &values) {
        return Reading([&] {
            MessageWriter probe(kProbe);
            probe.Values(values).LastText(sql);
            worker_->Send(probe.Done(), probe.Last());
            std::string answer = WaitForAnswer();
            MessageReader in(answer);
            switch (in.Kind()) {
            case kYes:
                return true;
            case kNo:
                return false;
            case kFailed:
                ThrowFailed(in);
            default:
                throw Malformed();
            }
        });
    }

    // Runs `talk` with the worker; an answer that does not read ends the worker.
    template <typename Talk> auto Reading(Talk &&talk) -> decltype(talk()) {
        try {
            return talk();
        } catch (const Malformed &failure) {
            worker_->Broken(failure.what());
        }
    }

    void AskForRows() {
        try {
            Reading([&] {
                worker_->Send(MessageWriter(kNext).Number(kRowsAsked).Done());
                for (;;) {
                    std::string answer = WaitForAnswer();
                    MessageReader in(answer);
                    switch (in.Kind()) {
                    case kRow:
                        rows_.push_back(ReadRow(in));
                        break;
                    case kMore:
                        return;
                    case kEnd:
                        ended_ = true;
                        cut_ = in.Byte();
                        return;
                    case kFailed:
                        ThrowFailed(in);
                    default:
                        throw Malformed();
                    }
                }
            });
        } catch (const QueryFailure &failure) {
            // The rows before the failure are the caller's first.
            failure_ = failure;
        }
    }

    // Each cell copied once from where the message holds it, as UTF-8: the message and the copy
    // are all a row costs here.
    std::vector<RowCell> ReadRow(MessageReader &in) const {
        std::vector<RowCell> row(names_.size());
        for (RowCell &cell : row) {
            cell.null = in.Byte();
            cell.text = text::ValidUtf8(in.TextView());
        }
        return row;
    }

    // The worker's next answer. A mail's run waits until the mail's deadline; any other run for
    // its time limit in all, counted over its waits, as in this process only stepping counts.
    std::string WaitForAnswer() {
        if (deadline_ != Clock::time_point{} || seconds_ <= 0)
            return worker_->Receive(deadline_, seconds_);
        const Clock::time_point asked = Clock::now();
        std::string answer =
            worker_->Receive(asked + (std::chrono::seconds(seconds_) - waited_), seconds_);
        waited_ += Clock::now() - asked;
        return answer;
    }

    std::shared_ptr<QueryProcesses> processes_;
    std::unique_ptr<QueryWorker> worker_;
    const Clock::time_point deadline_;
    const int64_t seconds_;
    Clock::duration waited_{};
    std::vector<std::string> names_;
    size_t statementLength_ = 0;
    std::deque<std::vector<RowCell>> rows_;
    std::optional<QueryFailure> failure_;
    bool ended_ = false;
    bool cut_ = false;
};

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

// Workers kept idle by a QueryProcesses: enough for a run and a query run for each of its rows
// (an export's sub-queries), or two result sets read in turns.
constexpr size_t kKeptIdle = 2;

} // namespace

// A thread's conversation with the worker: while it lasts, Stop leaves the process's end (its
// collection and the closing of the channel the thread reads) to the thread, which does it here
// once the conversation is over.
class QueryWorker::Talk {
public:
    explicit Talk(QueryWorker &worker) : worker_(worker) {
        std::lock_guard<std::mutex> lock(worker_.mutex_);
        worker_.talking_ = true;
    }
    ~Talk() {
        std::lock_guard<std::mutex> lock(worker_.mutex_);
        worker_.talking_ = false;
        if (worker_.stopped_)
            worker_.Collect();
    }
    Talk(const Talk &) = delete;
    Talk &operator=(const Talk &) = delete;

private:
    QueryWorker &worker_;
};

QueryWorker::QueryWorker(const std::filesystem::path &database, bool handWritten,
                         const RunBounds &bounds)
    : database_(database), handWritten_(handWritten), owner_(ThisProcessId()) {
    // The opening's time counts from here.
    const Clock::time_point begun = Clock::now();
    // Found before the channel is made, which a failure here would leave open.
    const std::string program = WorkerProgram();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        CannotStart(program, std::strerror(errno));
    channel_ = ends[0];
    // The worker's end loses close-on-exec for the worker to inherit it, and is closed here once
    // the worker started. (A program another thread starts at that moment inherits it as well;
    // this side then sees no end of the channel when the worker ends, and Receive looks at the
    // process instead.)
    fcntl(ends[1], F_SETFD, 0);
    QueryTotals &totals = QueryTotals::OfThisProcess();
    slot_ = totals.TakeSlot();
    // A worker without a slot would count against no total: with a total in force, none starts.
    if (slot_ < 0 && (bounds.memoryTotal > 0 || bounds.storageTotal > 0)) {
        close(ends[0]);
        close(ends[1]);
        channel_ = -1;
        throw QueryFailure(QueryFailure::Kind::Failed, 0,
                           "its process was not started: " + std::to_string(QueryTotals::kSlots) +
                               " query processes of this program are running, as many as the "
                               "totals for all running queries together can count; a later try "
                               "may pass, once some of them ended");
    }
    // The worker watches this process, whichever of its threads started it (lmqueryworker.cpp).
    std::wstring line =
        L"lmqueryworker " + std::to_wstring(ends[1]) + L" " + std::to_wstring(owner_);
    STARTUPINFOW startup{};
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(text::FromUtf8(program).c_str(), line.data(), nullptr, nullptr,
                                   TRUE, 0, nullptr, nullptr, &startup, &started);
    const DWORD error = GetLastError();
    close(ends[1]);
    if (!ok) {
        close(channel_);
        channel_ = -1;
        totals.GiveBackUnused(slot_);
        CannotStart(program, WhyNotStarted(program, error));
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    pid_ = static_cast<int>(started.dwProcessId);
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    totals.Started(slot_, pid_);

    // The totals' segment goes with the opening request, as the worker keeps no descriptor it
    // inherited but its channel.
    // The opening's memory and files are counted under the bounds of the run that started the
    // worker, as that run's are.
    MessageWriter opening(kOpen);
    opening.Byte(handWritten).Text(database.string()).Number(slot_);
    SendOpening(WriteBounds(opening, bounds).Done(), slot_ >= 0 ? totals.Descriptor() : -1);
    const std::string answer = Receive(OpeningDeadline(bounds, begun), bounds.seconds);
    try {
        MessageReader in(answer);
        if (in.Kind() == kFailed)
            ThrowFailed(in);
        if (in.Kind() != kOk)
            throw Malformed();
    } catch (const QueryFailure &) {
        // Having answered, the worker ends by itself.
        told_ = Clock::now();
        End();
        throw;
    } catch (const Malformed &failure) {
        Broken(failure.what());
    }
}

unsigned int QueryWorker::QuitTimeLeft() const {
    if (!told_)
        return 0;
    const auto left = std::chrono::milliseconds(kQuitMilliseconds) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *told_);
    return static_cast<unsigned int>(std::max<int64_t>(left.count(), 0));
}

QueryWorker::~QueryWorker() {
    // A forked process holds a copy of its parent's worker, which is not its to end; its copies
    // of the descriptors are its own to close.
    const bool own = owner_ == ThisProcessId();
    if (channel_ >= 0) {
        // Told, not only left to see the channel close: a process forked from this one keeps a
        // copy of the channel open for as long as it lives.
        if (own)
            Quit();
        close(channel_);
        channel_ = -1;
    }
    if (pidfd_ >= 0)
        close(pidfd_);
    if (!process_ || !own)
        return;
    if (WaitForSingleObject(process_, QuitTimeLeft()) != WAIT_OBJECT_0) {
        kill(pid_, SIGKILL);
        WaitForSingleObject(process_, INFINITE);
    }
    CloseHandle(process_);
    QueryTotals::OfThisProcess().Ended(slot_, pid_);
}

bool QueryWorker::Serves(const std::filesystem::path &database, bool handWritten) const {
    return owner_ == ThisProcessId() && handWritten_ == handWritten && database_ == database;
}

void QueryWorker::Quit() {
    if (owner_ != ThisProcessId() || channel_ < 0 || told_)
        return;
    const std::string quit = MessageWriter(kQuit).Done();
    send(channel_, quit.data(), quit.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    told_ = Clock::now();
}

void QueryWorker::Kill() {
    if (owner_ != ThisProcessId())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_.exchange(true) && pidfd_ >= 0)
        syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
}

void QueryWorker::Stop() {
    if (owner_ != ThisProcessId())
        return;
    Kill();
    std::lock_guard<std::mutex> lock(mutex_);
    // Killed, the process ends at once: collected here unless a thread is talking to it, which
    // then finds the channel broken and collects it itself (Talk).
    if (!talking_)
        Collect();
}

bool QueryWorker::Alive() const {
    if (owner_ != ThisProcessId())
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return channel_ >= 0 && (!process_ || WaitForSingleObject(process_, 0) != WAIT_OBJECT_0);
}

void QueryWorker::End() {
    std::lock_guard<std::mutex> lock(mutex_);
    Collect();
}

void QueryWorker::Collect() {
    if (channel_ >= 0) {
        close(channel_);
        channel_ = -1;
    }
    // Nothing more is read: what was read of an answer goes now, not with the object.
    large_ = std::string();
    largeRead_ = 0;
    if (process_) {
        // A worker not yet waited for keeps its number, so the signal can reach no other
        // process; one that ended already (and may have been collected by a host that ignores
        // its children) is not signalled.
        // A worker that ends by itself (told to quit, or after answering that its opening
        // failed) is given the rest of its time to end: killed while it exits, what it started
        // to end with it (the leak checker's tracer of a sanitized build) was left behind as a
        // child of this process that nobody collects.
        if (WaitForSingleObject(process_, QuitTimeLeft()) != WAIT_OBJECT_0) {
            kill(pid_, SIGKILL);
            WaitForSingleObject(process_, INFINITE);
        }
        CloseHandle(process_);
        process_ = nullptr;
        if (owner_ == ThisProcessId())
            QueryTotals::OfThisProcess().Ended(slot_, pid_);
    }
    if (pidfd_ >= 0) {
        close(pidfd_);
        pidfd_ = -1;
    }
}

void QueryWorker::Broken(const std::string &detail) {
    End();
    throw QueryFailure(QueryFailure::Kind::Failed, 0, detail);
}

void QueryWorker::Ended() {
    Broken(stopped_ ? "its session was logged off" : "its process ended before it answered");
}

void QueryWorker::SendOpening(const std::string &message, int descriptor) {
    if (descriptor < 0)
        return Send(message);
    // The descriptor rides on the message's first bytes; the rest follows as any message does.
    iovec first{const_cast<char *>(message.data()), message.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msghdr out{};
    out.msg_iov = &first;
    out.msg_iovlen = 1;
    out.msg_control = control;
    out.msg_controllen = sizeof control;
    cmsghdr *part = CMSG_FIRSTHDR(&out);
    part->cmsg_level = SOL_SOCKET;
    part->cmsg_type = SCM_RIGHTS;
    part->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(part), &descriptor, sizeof(int));
    ssize_t sent;
    do
        sent = sendmsg(channel_, &out, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent <= 0)
        Ended();
    Send(message.substr(static_cast<size_t>(sent)));
}

void QueryWorker::NotForked() const {
    // The worker's answers go to whichever process reads the channel first: a forked process
    // that asked would take its parent's rows, and leave the parent a run with rows missing.
    if (owner_ != ThisProcessId())
        throw QueryFailure(QueryFailure::Kind::Failed, 0,
                           "its process answers only the process that started it, not a process "
                           "forked from it");
}

void QueryWorker::Send(const std::string &message, std::string_view last) {
    NotForked();
    Talk talk(*this);
    if (channel_ < 0)
        Ended();
    try {
        WriteAll(channel_, message);
        WriteAll(channel_, last);
    } catch (const std::exception &) {
        Ended();
    }
}

std::optional<std::string> QueryWorker::TakeAnswer() {
    if (!large_.empty()) {
        if (largeRead_ < large_.size())
            return std::nullopt;
        largeRead_ = 0;
        return std::exchange(large_, std::string());
    }
    if (received_.size() - taken_ >= 4) {
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= uint64_t{static_cast<unsigned char>(received_[taken_ + i])} << (8 * i);
        if (size > kLargestAnswer)
            Broken(Malformed().what());
        if (size > kReadAtOnce) {
            // What was read of it moves to its own place, and the rest is read there.
            large_.resize(static_cast<size_t>(size));
            largeRead_ = std::min<size_t>(large_.size(), received_.size() - taken_ - 4);
            received_.copy(large_.data(), largeRead_, taken_ + 4);
            received_.erase(0, taken_ + 4 + largeRead_);
            taken_ = 0;
            return TakeAnswer();
        }
    }
    return TakeMessage(received_, taken_);
}

std::string QueryWorker::Receive(Clock::time_point deadline, int64_t seconds) {
    NotForked();
    Talk talk(*this);
    for (;;) {
        if (channel_ < 0)
            Ended();
        if (std::optional<std::string> whole = TakeAnswer()) {
            if (whole->empty())
                Broken(Malformed().what());
            return std::move(*whole);
        }
        int timeout = kLookMilliseconds;
        if (deadline != Clock::time_point{}) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                End();
                throw QueryFailure(QueryFailure::Kind::Time, seconds, "");
            }
            timeout = static_cast<int>(std::min<int64_t>(
                std::chrono::ceil<std::chrono::milliseconds>(left).count(), kLookMilliseconds));
        }
        pollfd ready{channel_, POLLIN, 0};
        const int polled = poll(&ready, 1, timeout);
        if (polled < 0 && errno != EINTR)
            Broken(std::strerror(errno));
        if (polled == 0 && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
            // Whatever a worker wrote before it ended is readable by now.
            if (poll(&ready, 1, 0) == 0)
                Ended();
            continue;
        }
        if (polled <= 0)
            continue;
        if (!large_.empty()) {
            const ssize_t got =
                read(channel_, large_.data() + largeRead_, large_.size() - largeRead_);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                Ended();
            largeRead_ += static_cast<size_t>(got);
            continue;
        }
        if (!readBuffer_)
            readBuffer_ = std::make_unique<char[]>(kReadAtOnce);
        const ssize_t got = read(channel_, readBuffer_.get(), kReadAtOnce);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            Ended();
        received_.append(readBuffer_.get(), static_cast<size_t>(got));
    }
}

std::unique_ptr<QueryRun> StartWorkerRun(std::shared_ptr<QueryProcesses> processes,
                                         const std::filesystem::path &database, bool handWritten,
                                         const std::string &sql,
                                         const std::vector<QueryValue> &values,
                                         const RunBounds &bounds) {
    auto run = std::make_unique<WorkerRun>(std::move(processes), database, handWritten, bounds);
    run->Begin(sql, values, bounds);
    return run;
}

QueryProcesses::QueryProcesses() = default;

namespace {

// Ends idle workers together: each is told to quit before any is waited for, so that ending
// several takes about as long as the slowest, not the sum of them.
void EndTogether(std::vector<std::unique_ptr<QueryWorker>> &workers) {
    for (const std::unique_ptr<QueryWorker> &worker : workers)
        worker->Quit();
    workers.clear();
}

} // namespace

QueryProcesses::~QueryProcesses() { EndTogether(kept_); }

std::unique_ptr<QueryWorker> QueryProcesses::Take(const std::filesystem::path &database,
                                                  bool handWritten, const RunBounds &bounds) {
    // Ended outside the lock: a worker ends in its own time.
    std::vector<std::unique_ptr<QueryWorker>> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (loggedOff_)
            throw QueryFailure(QueryFailure::Kind::Failed, 0, "its session was logged off");
        std::unique_ptr<QueryWorker> found;
        for (size_t i = kept_.size(); i-- > 0;) {
            // One that ended since its last run (killed, or out of memory) is not kept, whatever
            // it served.
            if (!kept_[i]->Alive()) {
                ended.push_back(std::move(kept_[i]));
                kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (!found && kept_[i]->Serves(database, handWritten)) {
                found = std::move(kept_[i]);
                kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if (found) {
            lent_.push_back(found.get());
            return found;
        }
    }
    auto started = std::make_unique<QueryWorker>(database, handWritten, bounds);
    std::lock_guard<std::mutex> lock(mutex_);
    if (loggedOff_) {
        ended.push_back(std::move(started));
        throw QueryFailure(QueryFailure::Kind::Failed, 0, "its session was logged off");
    }
    lent_.push_back(started.get());
    return started;
}

void QueryProcesses::GiveBack(std::unique_ptr<QueryWorker> worker) {
    if (!worker)
        return;
    std::unique_ptr<QueryWorker> oldest;
    std::lock_guard<std::mutex> lock(mutex_);
    lent_.erase(std::remove(lent_.begin(), lent_.end(), worker.get()), lent_.end());
    if (loggedOff_ || !worker->Alive())
        return;
    kept_.push_back(std::move(worker));
    if (kept_.size() > kKeptIdle) {
        oldest = std::move(kept_.front());
        kept_.erase(kept_.begin());
    }
}

void QueryProcesses::LogOff() {
    std::vector<std::unique_ptr<QueryWorker>> kept;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loggedOff_ = true;
        kept.swap(kept_);
        // The idle ones are told first, and end while the lent ones are killed, every one before
        // the first is collected: the logoff waits for the slowest to end, not for each in turn.
        for (const std::unique_ptr<QueryWorker> &worker : kept)
            worker->Quit();
        for (QueryWorker *worker : lent_)
            worker->Kill();
        for (QueryWorker *worker : lent_)
            worker->Stop();
    }
    EndTogether(kept);
}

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
                switch (TotalMet()) {
                case QueryBudget::Cap::MemoryTotal:
                    throw QueryFailure(MetTotalAlone(Total::Memory)
                                           ? QueryFailure::Kind::MemoryTotalAlone
                                           : QueryFailure::Kind::MemoryTotal,
                                       bounds.memoryTotal, "");
                case QueryBudget::Cap::StorageTotal:
                    throw QueryFailure(MetTotalAlone(Total::Storage)
                                           ? QueryFailure::Kind::StorageTotalAlone
                                           : QueryFailure::Kind::StorageTotal,
                                       bounds.storageTotal, "");
                default:
                    throw;
                }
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
