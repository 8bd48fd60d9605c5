// The registry's SQLite file: keys in a tree under the four roots, typed values on each key.
// Names compare by their case folding and are kept as first written. String values are kept as
// UTF-8, so the wide and the ANSI calls read the same text; other types keep their bytes.
// Every method runs inside a transaction that the caller holds.
#pragma once

#include "sqlite_handle.h"
#include "windef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumarc::win::detail {

class RegistryStore {
public:
    static constexpr int kRootCount = 4; // HKCR, HKCU, HKLM, HKU in handle order

    // Opens the file (creating it and its tables when missing) for sharing with other processes.
    explicit RegistryStore(const std::string &path);

    Database &database() { return db_; }
    const std::string &path() const { return path_; }
    int64_t RootId(int root) const { return rootIds_[root]; }
    bool IsRoot(int64_t id) const;

    bool KeyExists(int64_t id);
    // 0 when there is no such child.
    int64_t FindChild(int64_t parent, const std::wstring &name);
    int64_t CreateChild(int64_t parent, const std::wstring &name);
    bool HasChildren(int64_t id);
    // The index-th child name in folded-name order.
    std::optional<std::wstring> ChildName(int64_t parent, uint32_t index);
    // Removes the key's values and subkeys, and the key itself when includeSelf.
    void DeleteTree(int64_t id, bool includeSelf);

    struct Value {
        std::wstring name;
        DWORD type = 0;
        std::string data;
    };
    std::optional<Value> GetValue(int64_t key, const std::wstring &name);
    std::optional<Value> ValueAt(int64_t key, uint32_t index);
    void SetValue(int64_t key, const std::wstring &name, DWORD type, const std::string &data);
    bool DeleteValue(int64_t key, const std::wstring &name);

private:
    std::string path_;
    Database db_;
    int64_t rootIds_[kRootCount] = {};
};

} // namespace lumarc::win::detail
