// A run in a query worker, for the runner: the one way a run reaches the query process.
#pragma once

#include "lumarc/store/QueryRun.h"
#include "lumarc/store/RunBounds.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumarc::store {

// Starts a run of `sql` in a worker of `processes` for `database` and SQL `handWritten` or not,
// which `processes` gets back when the run ends. The worker's answers are waited for no longer than
// `bounds` allow: a mail's until its deadline, any other run's for its `seconds` in all.
std::unique_ptr<QueryRun> StartWorkerRun(std::shared_ptr<QueryProcesses> processes,
                                         const std::filesystem::path &database, bool handWritten,
                                         const std::string &sql,
                                         const std::vector<QueryValue> &values,
                                         const RunBounds &bounds);

} // namespace lumarc::store
