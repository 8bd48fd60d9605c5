// The benchmarks' turns (BenchSupport.h): the sides of a comparison run one after the other in
// every round, each with its own steps outside the clock around it, and a ratio is the median of
// the rounds' own ratios. A ratio of the sides' medians would let a busy moment that met one side
// and not the other move the figure; a ratio over a side that measured nothing must not be a
// number.
#include "BenchSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(MedianRatio, IsTheMedianOfTheRoundsRatiosAndNoNumberWithoutMeasurements) {
    const double none = std::nan("");
    const struct {
        const char *what;
        std::vector<double> over, under;
        double ratio;
    } cases[] = {
        // The machine grew busier over the rounds: the sides' medians (4 and 2) would give 2, the
        // rounds' own ratios are 1, 2 and 1.
        {"a load that grew over the rounds", {1, 4, 6}, {1, 2, 6}, 1},
        {"each round twice", {2, 8, 40}, {1, 4, 20}, 2},
        {"an even number of rounds", {1, 2, 3, 8}, {1, 1, 1, 1}, 2.5},
        {"one round", {6}, {4}, 1.5},
        {"no round", {}, {}, none},
        {"rounds missing on one side", {1, 2}, {1}, none},
        {"a side that took no time", {1, 2, 3}, {1, 0, 1}, none},
    };
    for (const auto &c : cases) {
        const double ratio = lumarc::bench::MedianRatio(c.over, c.under);
        if (std::isnan(c.ratio))
            EXPECT_TRUE(std::isnan(ratio)) << c.what << ": " << ratio;
        else
            EXPECT_DOUBLE_EQ(ratio, c.ratio) << c.what;
    }
}

TEST(Turns, RunsEverySideInEachRoundInTurnWithItsStepsAround) {
    std::vector<std::string> steps;
    auto step = [&steps](const std::string &what) {
        return [&steps, what](int round) { steps.push_back(what + std::to_string(round)); };
    };
    lumarc::bench::Turns turns;
    const size_t measured = turns.Add(10, step("A"), step("before A"), step("after A"));
    const size_t baseline = turns.Add(1, step("B"));
    turns.Run(3);

    const std::vector<std::string> expected = {"before A0", "A0", "after A0", "B0",
                                               "before A1", "A1", "after A1", "B1",
                                               "before A2", "A2", "after A2", "B2"};
    EXPECT_EQ(steps, expected);
    for (size_t side : {measured, baseline}) {
        EXPECT_EQ(turns.Times(side).wall.size(), 3u);
        EXPECT_EQ(turns.Times(side).cpu.size(), 3u);
    }
}

TEST(Turns, GivesNoRatioBeforeARoundRan) {
    lumarc::bench::Turns turns;
    const size_t a = turns.Add(1, [](int) {});
    const size_t b = turns.Add(1, [](int) {});
    EXPECT_TRUE(std::isnan(turns.Ratio(a, b)));
    EXPECT_TRUE(std::isnan(turns.CpuRatio(a, b)));
}

} // namespace
