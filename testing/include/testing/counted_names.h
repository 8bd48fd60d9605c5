// Lists of names with a count each, "first=3,second=1", as the test switches and the time limits
// compiled into a test program write them.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::testing {

// The entries of `list` (separated by commas) that hold `mark` and a number after it, in order;
// the name is what stands before the last `mark`.
inline std::vector<std::pair<std::string, int>> CountedNames(const std::string &list, char mark) {
    std::vector<std::pair<std::string, int>> entries;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(start, end - start);
        size_t at = item.rfind(mark);
        if (at != std::string::npos)
            entries.emplace_back(item.substr(0, at), std::atoi(item.c_str() + at + 1));
        start = end + 1;
    }
    return entries;
}

} // namespace lumarc::testing
