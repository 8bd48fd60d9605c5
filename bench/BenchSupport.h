// What every benchmark program shares: a private home that nothing outside it sees and that is
// removed at the end, the cheapest password hashing (logons are not what is measured), the median
// of repeated measurements, and the one machine-readable result line a script compares between
// runs: "result <name> <value> <goal>".
#pragma once

#include "lumarc/store/Passwords.h"
#include "testing/private_home.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace lumarc::bench {

// The test support's private home for the whole program, with $HOME pointed there as well, so
// that neither settings nor connection sets reach the person's own home; logons hash passwords
// the cheapest way.
class PrivateHome {
public:
    PrivateHome() : m_place(lumarc::testing::PrivateHome::Fresh("lumarc-bench")) {
        m_place.Use();
        setenv("HOME", m_place.Home().c_str(), 1);
        setenv("LUMARC_PWHASH_LIMITS", "minimum", 1);
        lumarc::store::SetPasswordHashStrength(lumarc::store::PasswordHashStrength::Minimum);
    }

    std::filesystem::path Home() const { return m_place.Home(); }
    std::filesystem::path Scratch() const { return m_place.Scratch(); }

private:
    lumarc::testing::PrivateHome m_place;
};

// The median of the values (0 for none).
inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs `measure` (which returns one measurement) `repeats` times and gives the median.
template <class Measure> double MedianOf(int repeats, Measure measure) {
    std::vector<double> values;
    for (int i = 0; i < repeats; ++i)
        values.push_back(measure());
    return Median(values);
}

// Wall-clock and processor time per item of a loop measured round after round; the figures are
// the medians of the rounds. Processor time shows the work done where, on a loaded machine, the
// wall clock also counts waiting for the disk and the scheduler.
struct RoundTimes {
    std::vector<double> wall; // microseconds per item, one per round
    std::vector<double> cpu;

    template <class Body> void Measure(long items, Body body) {
        const std::clock_t cpuStart = std::clock();
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        wall.push_back(spent.count() / static_cast<double>(items));
        cpu.push_back(1e6 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC /
                      static_cast<double>(items));
    }
    double Wall() const { return Median(wall); }
    double Cpu() const { return Median(cpu); }
    void Print(const char *what) const {
        std::printf("%-58s %9.1f us wall, %9.1f us processor per item\n", what, Wall(), Cpu());
    }
};

// The last line a benchmark prints: its name, the measured value and the goal it is judged
// against (e.g. ">=0.8", "<=3", "<0.01").
inline void PrintResult(const char *name, double value, const char *goal) {
    std::printf("result %s %.4g %s\n", name, value, goal);
    std::fflush(stdout);
}

// A benchmark whose measured work was not the work it compares with (other rows written, another
// text made) says why and ends with each of its result lines as nan and status 1, never a figure.
struct ResultLine {
    const char *name;
    const char *goal;
};
[[noreturn]] inline void Refuse(const char *program, std::initializer_list<ResultLine> results,
                                const std::string &why) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    std::fflush(stderr);
    for (const ResultLine &result : results)
        PrintResult(result.name, std::nan(""), result.goal);
    std::exit(1);
}

} // namespace lumarc::bench
