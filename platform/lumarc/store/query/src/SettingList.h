// The form of the store's settings read from the environment: "name<separator>value" items
// joined by ",", e.g. LUMARC_QUERY_LIMITS="work=2000,seconds=5". Items without the separator are
// passed over.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumarc::store {

inline std::vector<std::pair<std::string, std::string>> SettingItems(const char *text,
                                                                     char separator) {
    std::vector<std::pair<std::string, std::string>> items;
    if (!text)
        return items;
    std::string value(text);
    for (size_t start = 0; start < value.size();) {
        size_t end = value.find(',', start);
        if (end == std::string::npos)
            end = value.size();
        std::string item = value.substr(start, end - start);
        size_t at = item.find(separator);
        if (at != std::string::npos)
            items.emplace_back(item.substr(0, at), item.substr(at + 1));
        start = end + 1;
    }
    return items;
}

} // namespace lumarc::store
