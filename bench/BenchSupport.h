// What every benchmark program shares: a private home that nothing outside it sees and that is
// removed at the end, the cheapest password hashing (logons are not what is measured), the median
// of repeated measurements, the two sides of a comparison timed in turns, and the one
// machine-readable result line a script compares between runs: "result <name> <value> <goal>".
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
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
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

// The median over rounds of over[round] / under[round]; NaN when there is no round, the two do not
// have the same rounds, or a round's `under` is not above zero (a side that measured nothing).
inline double MedianRatio(const std::vector<double> &over, const std::vector<double> &under) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (over.empty() || over.size() != under.size())
        return none;
    std::vector<double> ratios;
    for (size_t round = 0; round < over.size(); ++round) {
        if (!(under[round] > 0))
            return none;
        ratios.push_back(over[round] / under[round]);
    }
    return Median(ratios);
}

// The sides of one comparison (the measured code and its baseline, and any figure printed beside
// them) timed in turns: each round runs every side once, in the order they were added (A, B, A,
// B, ...). A ratio between two sides is the median of the rounds' own ratios, not the ratio of
// the sides' medians: whatever else the machine does falls on both sides of a round alike, so a
// busy moment moves a round's two times and not its ratio, where the medians of sides measured
// apart would each take a different share of the load.
class Turns {
public:
    using Step = std::function<void(int round)>;

    // A side whose `body` does `items` items each round (its figures are per item). `before` and
    // `after`, when given, run around the body outside the clock: a reset, a check of what the
    // body did, a result put away.
    size_t Add(long items, Step body, Step before = {}, Step after = {}) {
        m_sides.push_back({items, std::move(body), std::move(before), std::move(after), {}});
        return m_sides.size() - 1;
    }

    void Run(int rounds) {
        for (int round = 0; round < rounds; ++round)
            for (Side &side : m_sides) {
                if (side.before)
                    side.before(round);
                side.times.Measure(side.items, [&] { side.body(round); });
                if (side.after)
                    side.after(round);
            }
    }

    const RoundTimes &Times(size_t side) const { return m_sides.at(side).times; }

    // The median over the rounds of side `over`'s time per item / side `under`'s, by the wall
    // clock and by processor time.
    double Ratio(size_t over, size_t under) const {
        return MedianRatio(Times(over).wall, Times(under).wall);
    }
    double CpuRatio(size_t over, size_t under) const {
        return MedianRatio(Times(over).cpu, Times(under).cpu);
    }

private:
    struct Side {
        long items;
        Step body, before, after;
        RoundTimes times;
    };
    std::vector<Side> m_sides;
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
