// Where two long texts first differ, for a failing comparison's message.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace lumarc::testing {

// Where `got` first differs from `wanted`, with a few bytes around it, or "" when they are the
// same: the texts compared are hundreds of kilobytes.
inline std::string FirstDifference(std::string_view got, std::string_view wanted) {
    const size_t at = static_cast<size_t>(
        std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end()).first - got.begin());
    if (at == got.size() && at == wanted.size())
        return "";
    const size_t from = at < 16 ? 0 : at - 16;
    return "byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (wanted " +
           std::to_string(wanted.size()) + "): got \"" + std::string(got.substr(from, 32)) +
           "\", wanted \"" + std::string(wanted.substr(from, 32)) + "\"";
}

} // namespace lumarc::testing
