// What a folder holds, by name: the store's file tests compare it with what an operation should
// have left there.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace lumarc::store::testing {

inline std::set<std::string> FilesIn(const std::filesystem::path &folder) {
    std::set<std::string> names;
    for (const std::filesystem::directory_entry &entry :
         std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace lumarc::store::testing
