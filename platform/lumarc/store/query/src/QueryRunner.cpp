// The runner of a kind of queries on one database file (QueryRunner), which decides at each run
// where it goes: in this process, or in a query worker.
#include "LocalRun.h"
#include "WorkerRun.h"

#include "lumarc/store/QueryRun.h"
#include "lumarc/store/RunBounds.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::store {

QueryRun::~QueryRun() = default;

QueryRunner::QueryRunner(const std::filesystem::path &database, bool handWritten,
                         std::shared_ptr<QueryProcesses> processes)
    : database_(database), handWritten_(handWritten),
      processes_(processes ? std::move(processes) : std::make_shared<QueryProcesses>()) {}

QueryRunner::~QueryRunner() = default;

bool QueryRunner::Serves(const std::filesystem::path &database, bool handWritten) const {
    return handWritten == handWritten_ && database == database_;
}

std::unique_ptr<QueryRun> QueryRunner::Start(const std::string &sql,
                                             const std::vector<QueryValue> &values,
                                             const LaterRows &later) {
    const RunRoad road = RunRoad::OnThisThread(handWritten_, database_);
    const RunBounds bounds = BoundsOf(QueryLimitsInForce(), road);
    if (road.InQueryProcess())
        return StartWorkerRun(processes_, database_, handWritten_, sql, values, bounds);
    // Queries made from a definition read its fields with bound values, and the grid reads them
    // fastest here. A run in a worker answers a mail, which stops at its answer's size: it never
    // reads far enough for the later rows' statement to pay.
    if (!local_)
        local_ = std::make_unique<LocalQueries>(database_, handWritten_);
    return std::make_unique<LocalRun>(*local_, sql, values, bounds, later);
}

} // namespace lumarc::store
