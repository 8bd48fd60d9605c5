// A console reporter that also keeps each benchmark's adjusted real time, so that a benchmark
// program can print the ratio of two of its runs after they have all run. With repetitions, the
// median of the repeats is the time kept.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TimeRecorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    medians_[run.run_name.str()] = run.GetAdjustedRealTime();
                continue;
            }
            times_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of the run whose name starts with `prefix`; 0 when there is none.
    double TimeOf(const std::string &prefix) const {
        for (const auto *kept : {&medians_, &times_})
            for (const auto &[name, time] : *kept)
                if (name.rfind(prefix, 0) == 0)
                    return time;
        return 0;
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> medians_;
};
