// What a folder holds, by name: the store's file tests compare it with what an operation should
// have left there; a refusal's parameters, and the words a refusal of a file in the way gives the
// person.
#pragma once

#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <filesystem>
#include <functional>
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

// The value of the parameter `name` of a refusal, in UTF-8; empty when it has none.
inline std::string Param(const StoreError &error, const wchar_t *name) {
    for (const auto &param : error.Params())
        if (param.first == name)
            return text::ToUtf8(param.second);
    return {};
}

// The advice of the kFileExists `work` throws (what the file is, what the person may do); "done"
// when it throws nothing, and the message's number when it throws another.
inline std::string FileExistsAdvice(const std::function<void()> &work) {
    try {
        work();
    } catch (const StoreError &error) {
        if (error.Message() != msg::kFileExists)
            return "message " + std::to_string(error.Message());
        return Param(error, L"advice");
    }
    return "done";
}

} // namespace lumarc::store::testing
