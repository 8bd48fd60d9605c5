// What the chart kit's tests share: a chart description to start from, and the kit's pure-Python
// picture reader (picture_reader.py, whose path the build passes as PICTURE_READER), which judges
// the BMP and JPEG files the kit writes.
#pragma once

#include "lumarc/kits/chart.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace chart_testing {

// The reader's output line for one command ("header", "size", "pixels", "count"); a failure of
// the reader fails the test with its message.
inline std::string ReadPicture(std::vector<std::string> args) {
    args.insert(args.begin(), {lumarc::testing::Python(), PICTURE_READER});
    const auto result = lumarc::testing::RunProcess(args);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string out = result.out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The reader's output lines for many commands, given one a line, run by one start of it.
inline std::vector<std::string> ReadPictures(const std::vector<std::string> &commands) {
    std::string input;
    for (const std::string &command : commands)
        input += command + "\n";
    const auto result =
        lumarc::testing::RunProcess({lumarc::testing::Python(), PICTURE_READER, "batch"}, input);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines;
    std::string line;
    for (char ch : result.out)
        if (ch == '\n')
            lines.push_back(line), line.clear();
        else
            line += ch;
    return lines;
}

// A chart of a type and series, without a legend.
inline lumarc::kits::chart::ChartSpec Spec(int type,
                                           std::vector<lumarc::kits::chart::Series> series) {
    lumarc::kits::chart::ChartSpec spec;
    spec.type = type;
    spec.series = std::move(series);
    spec.legend = lumarc::kits::chart::kLegendNone;
    return spec;
}

// A colour as the reader takes and prints it.
inline std::string Hex(lumarc::kits::chart::Colour colour) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", colour & 0xFFFFFFu);
    return hex;
}

} // namespace chart_testing
