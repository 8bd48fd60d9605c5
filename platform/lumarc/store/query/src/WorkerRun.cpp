// A run in a query worker, seen from the runner that asked for it: the rows asked for in
// batches over the channel and handed out one by one, within the run's time.
#include "WorkerRun.h"

#include "QueryMessages.h"
#include "QueryWorker.h"

#include "lumarc/text.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumarc::store {
namespace {

using Clock = std::chrono::steady_clock;

// Rows a runner asks for at once: enough that a run of many rows is not a conversation per row,
// few enough that a run read part-way has not read far ahead.
constexpr int64_t kRowsAsked = 128;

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

} // namespace

std::unique_ptr<QueryRun> StartWorkerRun(std::shared_ptr<QueryProcesses> processes,
                                         const std::filesystem::path &database, bool handWritten,
                                         const std::string &sql,
                                         const std::vector<QueryValue> &values,
                                         const RunBounds &bounds) {
    auto run = std::make_unique<WorkerRun>(std::move(processes), database, handWritten, bounds);
    run->Begin(sql, values, bounds);
    return run;
}

} // namespace lumarc::store
