// The registry API over the SQLite store: open key handles, path walking, access rights, and the
// size and text conventions of the wide and ANSI calls.
//
// Wide string data: the caller's buffer holds wchar_t, but `size` counts bytes of UTF-16, as on
// Windows (2 per UTF-16 unit, terminator included). A buffer of size/2 wchar_t therefore always
// holds what a call reports, and a caller that sizes a buffer "in bytes of UTF-16" keeps that
// many halves as characters. On input, string data is read up to its terminator and never past
// size/2 UTF-16 units, so both sizes callers compute (2 or sizeof(wchar_t) bytes per character)
// store the same text.
#include "winreg.h"

#include "lumarc/codepage.h"
#include "lumarc/home.h"
#include "lumarc/text.h"
#include "registry_store.h"
#include "winbase.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

using lumarc::win::detail::RegistryStore;
using lumarc::win::detail::SqliteError;
using lumarc::win::detail::Transaction;

namespace {

// Generic bits as callers pass them in a sam argument. NormalizeAccess turns them into specific
// rights, because Resolve compares specific rights only.
constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericAll = 0x10000000u;
constexpr REGSAM kMaximumAllowed = 0x02000000u;
// Counted in wchar_t for each component, not for the whole path: a 255-character component passes
// SplitPath and one of 256 fails the call.
constexpr size_t kMaxKeyNameLength = 255;

// A handle remembers the key's id, not its path. An id means something only inside the store that
// issued it, hence the generation kept beside it.
struct OpenKey {
    int64_t id;
    uint64_t generation; // the store the handle was opened in
    REGSAM access;
};

// The mutex guards every other field. Run holds it for a whole operation and it is not recursive,
// so code inside an operation must not call a Reg* function or Run again.
struct Registry {
    std::mutex mutex;
    std::unique_ptr<RegistryStore> store;
    uint64_t generation = 0;
    // Counts up by 4 for each handle, and closing gives no number back, so a closed handle is
    // simply missing from the map instead of naming a newer key.
    uintptr_t nextHandle = 0x10000;
    std::map<HKEY, OpenKey> handles;
};

Registry &TheRegistry() {
    static Registry registry;
    return registry;
}

// Thrown to leave an operation early with a given status. Only Run catches it, so the helpers that
// throw it (SplitPath, Resolve, Walk, CreatePath) must be called from inside an operation.
struct Failure {
    LSTATUS status;
};

// The predefined roots are fixed numbers, not table entries: 0x80000000 + n gives n while n is
// below kRootCount. Any other handle gives -1 and has to be found in the handle map.
int RootIndex(HKEY key) {
    auto value = reinterpret_cast<uintptr_t>(key);
    if (value >= 0x80000000u && value < 0x80000000u + RegistryStore::kRootCount)
        return static_cast<int>(value - 0x80000000u);
    return -1;
}

// Generic all and maximum allowed both become KEY_ALL_ACCESS at once. Generic read and write add
// their specific rights to whatever else was asked for, so a request for both ends up with
// KEY_READ and KEY_WRITE together.
REGSAM NormalizeAccess(REGSAM sam) {
    if (sam & (kGenericAll | kMaximumAllowed))
        return KEY_ALL_ACCESS;
    if (sam & kGenericRead)
        sam |= KEY_READ;
    if (sam & kGenericWrite)
        sam |= KEY_WRITE;
    return sam;
}

// Only these two types are converted between UTF-8, wide and ANSI text. Every other type,
// REG_MULTI_SZ included, is handled as raw bytes, the same in the wide and the ANSI calls.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Key paths: components between backslashes; leading, trailing and doubled backslashes add no
// empty components.
std::vector<std::wstring> SplitPath(LPCWSTR path) {
    std::vector<std::wstring> components;
    if (!path)
        return components;
    std::wstring current;
    for (const wchar_t *p = path;; ++p) {
        if (*p == L'\\' || *p == L'\0') {
            if (!current.empty()) {
                if (current.size() > kMaxKeyNameLength)
                    throw Failure{ERROR_INVALID_PARAMETER};
                components.push_back(std::move(current));
                // A moved-from string has an unspecified value, so it is emptied before it
                // collects the next component.
                current.clear();
            }
            if (*p == L'\0')
                break;
        } else {
            current.push_back(*p);
        }
    }
    return components;
}

// Runs one registry operation against the store of the current home, reopening the store when
// $LUMARC_HOME changed since the last call. Errors inside become status codes: nothing thrown
// crosses the C interface.
template <typename Operation> LSTATUS Run(bool writes, Operation operation) {
    Registry &registry = TheRegistry();
    // Held until the operation returns, so registry calls of this process run one at a time, and
    // the store cannot be swapped under a running operation.
    std::lock_guard<std::mutex> lock(registry.mutex);
    try {
        std::string path = lumarc::win::HomePath() + "/registry.db";
        if (!registry.store || registry.store->path() != path) {
            // The old store is closed before the new one opens. If opening throws, the pointer
            // stays null and the next call tries again.
            registry.store.reset();
            // Invalidates every handle opened in the previous store, whose ids could name
            // unrelated keys in the new one. The entries stay in the map until RegCloseKey removes
            // them.
            ++registry.generation;
            // Called for its effect: the folder must exist before the database file can be created
            // in it. The path itself was already computed above.
            lumarc::win::HomeDirectory();
            registry.store = std::make_unique<RegistryStore>(path);
        }
        return operation(registry, *registry.store);
    } catch (const Failure &failure) {
        return failure.status;
    } catch (const SqliteError &error) {
        // A null store means the error came from opening it, so it counts as a bad database
        // whatever the SQLite code. For other errors, the writes flag only picks which status is
        // reported.
        if (error.code() == SQLITE_CORRUPT || error.code() == SQLITE_NOTADB ||
            error.code() == SQLITE_CANTOPEN || !registry.store)
            return ERROR_BADDB;
        return writes ? ERROR_CANTWRITE : ERROR_CANTREAD;
    } catch (const std::bad_alloc &) {
        return ERROR_OUTOFMEMORY;
    } catch (...) {
        return writes ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// The key a handle stands for, checking the rights the operation needs.
int64_t Resolve(Registry &registry, RegistryStore &store, HKEY key, REGSAM needed) {
    // Roots skip all the checks below: they have no stored rights, belong to whichever store is
    // current, and so stay usable after the home changes.
    int root = RootIndex(key);
    if (root >= 0)
        return store.RootId(root);
    auto found = registry.handles.find(key);
    // The generation is compared before the id is used, so an id from an earlier store is never
    // looked up in this one.
    if (found == registry.handles.end() || found->second.generation != registry.generation)
        throw Failure{ERROR_INVALID_HANDLE};
    // Every right in needed must be present. Passing 0 always succeeds here, which is how callers
    // ask for a valid handle without demanding any right.
    if ((found->second.access & needed) != needed)
        throw Failure{ERROR_ACCESS_DENIED};
    // Deleting a key leaves the handles open on it in the map, so each use has to check that the
    // key is still there.
    if (!store.KeyExists(found->second.id))
        throw Failure{ERROR_KEY_DELETED};
    return found->second.id;
}

// Follows the components one level at a time; an id of 0 from FindChild means there is no such
// child. With no components the starting id comes back unchanged.
int64_t Walk(RegistryStore &store, int64_t id, const std::vector<std::wstring> &components) {
    for (const auto &component : components) {
        id = store.FindChild(id, component);
        if (id == 0)
            throw Failure{ERROR_FILE_NOT_FOUND};
    }
    return id;
}

// Opens the path below `id`, creating what is missing; creating needs the handle's right to.
int64_t CreatePath(Registry &registry, RegistryStore &store, HKEY key, int64_t id,
                   const std::vector<std::wstring> &components, bool *created) {
    for (const auto &component : components) {
        int64_t child = store.FindChild(id, component);
        if (child == 0) {
            // The right is checked once, at the first missing level, and against the caller's
            // handle. For A\B\C where only A exists, B triggers the check and C does not, since
            // its parent was just made. An existing path therefore opens without the right.
            // *created must start out false.
            if (!*created && RootIndex(key) < 0)
                Resolve(registry, store, key, KEY_CREATE_SUB_KEY);
            child = store.CreateChild(id, component);
            *created = true;
        }
        id = child;
    }
    return id;
}

// Runs inside an operation, with the lock held. Rights are normalized here, once, so Resolve can
// compare them directly.
HKEY NewHandle(Registry &registry, int64_t id, REGSAM access) {
    auto handle = reinterpret_cast<HKEY>(registry.nextHandle);
    registry.nextHandle += 4;
    registry.handles[handle] = OpenKey{id, registry.generation, NormalizeAccess(access)};
    return handle;
}

// Wide string data as callers pass it (see the file comment).
std::wstring WideDataText(const BYTE *data, DWORD size) {
    std::wstring text;
    if (!data)
        return text;
    // For "abc" with its terminator a caller passes 8 or 16 bytes, giving a limit of 4 or 8 units;
    // both stop at the terminator after three characters. Without a terminator, a size of 6 gives
    // 3 units and the limit ends the read.
    const size_t maxUnits = size / 2;
    size_t units = 0;
    for (size_t i = 0; units < maxUnits; ++i) {
        wchar_t c;
        // Copied through memcpy because a BYTE pointer need not be aligned for wchar_t.
        std::memcpy(&c, data + i * sizeof(wchar_t), sizeof c);
        if (c == L'\0')
            break;
        text.push_back(c);
        // A character above 0xFFFF is one wchar_t here but a surrogate pair in UTF-16, so it uses
        // up two units of the caller's size.
        units += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
    }
    return text;
}

std::string AnsiDataText(const BYTE *data, DWORD size) {
    if (!data)
        return {};
    auto *bytes = reinterpret_cast<const char *>(data);
    // Ends at the first NUL or at size, whichever comes first, so data without a terminator is
    // accepted and bytes after a NUL are dropped.
    return std::string(bytes, strnlen(bytes, size));
}

// Hands a value to a caller: the type, and the data when the buffer is large enough; the size
// needed in any case. `ansi` selects the ANSI form of string data.
LSTATUS Deliver(const RegistryStore::Value &value, bool ansi, LPDWORD type, LPBYTE data,
                LPDWORD size) {
    // Set before any size check, so the caller learns the type even when the result is
    // ERROR_MORE_DATA.
    if (type)
        *type = value.type;
    std::string bytes;
    DWORD needed;
    std::wstring wide;
    if (IsStringType(value.type)) {
        wide = lumarc::text::FromUtf8(value.data);
        if (ansi) {
            bytes = lumarc::win::ToCodePage(CP_ACP, wide);
            needed = static_cast<DWORD>(bytes.size() + 1);
        } else {
            // "abc" needs 2 * (3 + 1) = 8, the figure reported to the caller whatever the width of
            // wchar_t.
            needed = static_cast<DWORD>(2 * (lumarc::text::Utf16Length(wide) + 1));
        }
    } else {
        bytes = value.data;
        needed = static_cast<DWORD>(bytes.size());
    }
    if (!size)
        return ERROR_SUCCESS;
    if (!data) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (IsStringType(value.type) && !ansi) {
        wide.push_back(L'\0');
        // Copies whole wchar_t units, so more bytes are written than *size reports: "abc" reports
        // 8 but fills 16. The buffer must have room for *size / 2 wchar_t, not just *size bytes.
        std::memcpy(data, wide.data(), wide.size() * sizeof(wchar_t));
    } else {
        // The text in bytes carries no terminator, yet needed counted one for string types, so it
        // is added separately.
        std::memcpy(data, bytes.data(), bytes.size());
        if (IsStringType(value.type))
            data[bytes.size()] = 0;
    }
    *size = needed;
    return ERROR_SUCCESS;
}

std::wstring FromAnsi(LPCSTR text) {
    return text ? lumarc::win::FromCodePage(CP_ACP, text) : std::wstring();
}

// The ANSI calls pass null names on as null.
const wchar_t *OrNull(LPCSTR original, const std::wstring &converted) {
    // The result points into converted, so the caller must keep that string alive for the whole
    // wide call. Null has to survive because RegDeleteKeyW rejects a null subkey but accepts an
    // empty one.
    return original ? converted.c_str() : nullptr;
}

LSTATUS SetValue(HKEY key, const std::wstring &name, DWORD type, std::string stored) {
    return Run(true, [&](Registry &registry, RegistryStore &store) -> LSTATUS {
        // The handle check and the write share one transaction, so the key that was checked is the
        // key that gets the value.
        Transaction transaction(store.database(), Transaction::Kind::write);
        int64_t id = Resolve(registry, store, key, KEY_SET_VALUE);
        store.SetValue(id, name, type, stored);
        transaction.Commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS QueryValue(HKEY key, const std::wstring &name, bool ansi, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
    // Without a size there is no telling how much the buffer holds. A size without data is fine
    // and asks for the length needed.
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    return Run(false, [&](Registry &registry, RegistryStore &store) -> LSTATUS {
        Transaction transaction(store.database(), Transaction::Kind::read);
        int64_t id = Resolve(registry, store, key, KEY_QUERY_VALUE);
        auto value = store.GetValue(id, name);
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        return Deliver(*value, ansi, type, data, size);
    });
}

} // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM sam, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return Run(false, [&](Registry &registry, RegistryStore &store) -> LSTATUS {
        auto components = SplitPath(subKey);
        // Windows hands a root back as itself when there is nothing to open below it.
        if (components.empty() && RootIndex(key) >= 0) {
            *result = key;
            return ERROR_SUCCESS;
        }
        Transaction transaction(store.database(), Transaction::Kind::read);
        // The parent handle only has to be valid; the new handle's rights come from sam. With an
        // empty subkey on an ordinary handle, this gives a second handle to the same key, to be
        // closed on its own.
        int64_t id = Walk(store, Resolve(registry, store, key, 0), components);
        *result = NewHandle(registry, id, sam);
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result) {
    std::wstring wide = FromAnsi(subKey);
    return RegOpenKeyExW(key, OrNull(subKey, wide), options, sam, result);
}

LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM sam, LPVOID,
                               PHKEY result, LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return Run(true, [&](Registry &registry, RegistryStore &store) -> LSTATUS {
        auto components = SplitPath(subKey);
        Transaction transaction(store.database(), Transaction::Kind::write);
        bool created = false;
        // Unlike RegOpenKeyExW, a root with no subkey yields a new table handle here, limited to
        // the rights in sam.
        int64_t id = CreatePath(registry, store, key, Resolve(registry, store, key, 0), components,
                                &created);
        // Committed before the handle is made, so a failed commit leaves *result null.
        transaction.Commit();
        *result = NewHandle(registry, id, sam);
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options,
                               REGSAM sam, LPVOID securityAttributes, PHKEY result,
                               LPDWORD disposition) {
    std::wstring wide = FromAnsi(subKey);
    // The class string is dropped instead of converted, because the wide call ignores that
    // parameter.
    return RegCreateKeyExW(key, OrNull(subKey, wide), reserved, nullptr, options, sam,
                           securityAttributes, result, disposition);
}

LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                                LPDWORD size) {
    // A null name and an empty one both mean the key's default value.
    return QueryValue(key, name ? name : L"", false, type, data, size);
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                                LPDWORD size) {
    return QueryValue(key, FromAnsi(name), true, type, data, size);
}

LSTATUS WINAPI RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, PLONG size) {
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    return Run(false, [&](Registry &registry, RegistryStore &store) -> LSTATUS {
        auto components = SplitPath(subKey);
        Transaction transaction(store.database(), Transaction::Kind::read);
        // Reading below the key needs no right on the key itself, as when opening.
        REGSAM access = components.empty() ? KEY_QUERY_VALUE : 0;
        int64_t id = Walk(store, Resolve(registry, store, key, access), components);
        // A key without a default value reads as the empty text, as on Windows.
        auto value = store.GetValue(id, L"");
        if (value && !IsStringType(value->type))
            return ERROR_INVALID_DATA;
        std::wstring text = value ? lumarc::text::FromUtf8(value->data) : std::wstring();
        auto needed = static_cast<LONG>(2 * (lumarc::text::Utf16Length(text) + 1));
        if (!size)
            return ERROR_SUCCESS;
        if (!data) {
            *size = needed;
            return ERROR_SUCCESS;
        }
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        // copy writes no terminator, so the next line adds it; the size check above already
        // counted it.
        text.copy(data, text.size());
        data[text.size()] = L'\0';
        *size = needed;
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE *data,
                              DWORD size) {
    if (!data && size > 0)
        return ERROR_INVALID_PARAMETER;
    // Strings are stored as UTF-8 without a terminator, which Deliver puts back on reading. Null
    // data with size 0 stores an empty value.
    std::string stored = IsStringType(type)
                             ? lumarc::text::ToUtf8(WideDataText(data, size))
                             : std::string(reinterpret_cast<const char *>(data), data ? size : 0);
    return SetValue(key, name ? name : L"", type, std::move(stored));
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE *data,
                              DWORD size) {
    if (!data && size > 0)
        return ERROR_INVALID_PARAMETER;
    std::string stored =
        IsStringType(type)
            ? lumarc::text::ToUtf8(lumarc::win::FromCodePage(CP_ACP, AnsiDataText(data, size)))
            : std::string(reinterpret_cast<const char *>(data), data ? size : 0);
    return SetValue(key, FromAnsi(name), type, std::move(stored));
}

LSTATUS WINAPI RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD) {
    if (type != REG_SZ || !data)
        return ERROR_INVALID_PARAMETER;
    return Run(true, [&](Registry &registry, RegistryStore &store) -> LSTATUS {
        auto components = SplitPath(subKey);
        Transaction transaction(store.database(), Transaction::Kind::write);
        // Naming a subkey asks for no right on the handle itself, unless CreatePath has to create
        // a level and then demands KEY_CREATE_SUB_KEY.
        int64_t id = Resolve(registry, store, key, components.empty() ? KEY_SET_VALUE : 0);
        bool created = false;
        id = CreatePath(registry, store, key, id, components, &created);
        store.SetValue(id, L"", REG_SZ, lumarc::text::ToUtf8(data));
        transaction.Commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR name) {
    return Run(true, [&](Registry &registry, RegistryStore &store) -> LSTATUS {
        Transaction transaction(store.database(), Transaction::Kind::write);
        int64_t id = Resolve(registry, store, key, KEY_SET_VALUE);
        // A missing value returns before Commit, as there is no change to keep.
        if (!store.DeleteValue(id, name ? name : L""))
            return ERROR_FILE_NOT_FOUND;
        transaction.Commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    return Run(true, [&](Registry &registry, RegistryStore &store) -> LSTATUS {
        auto components = SplitPath(subKey);
        Transaction transaction(store.database(), Transaction::Kind::write);
        int64_t id = Walk(store, Resolve(registry, store, key, 0), components);
        // Only a key without subkeys can go this way; RegDeleteTreeW removes whole branches. An
        // empty subkey targets the handle's own key.
        if (store.IsRoot(id) || store.HasChildren(id))
            return ERROR_ACCESS_DENIED;
        store.DeleteTree(id, true);
        transaction.Commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    std::wstring wide = FromAnsi(subKey);
    return RegDeleteKeyW(key, OrNull(subKey, wide));
}

LSTATUS WINAPI RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    return Run(true, [&](Registry &registry, RegistryStore &store) -> LSTATUS {
        // A null subkey, an empty one and one made only of backslashes all give no components, and
        // so all count as naming no subkey.
        auto components = SplitPath(subKey);
        Transaction transaction(store.database(), Transaction::Kind::write);
        int64_t id = Walk(store, Resolve(registry, store, key, 0), components);
        // With no subkey named, the key itself stays and only what it holds goes.
        store.DeleteTree(id, !components.empty() && !store.IsRoot(id));
        transaction.Commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD,
                             LPWSTR keyClass, LPDWORD classLength, void *lastWriteTime) {
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    return Run(false, [&](Registry &registry, RegistryStore &store) -> LSTATUS {
        Transaction transaction(store.database(), Transaction::Kind::read);
        int64_t id = Resolve(registry, store, key, KEY_ENUMERATE_SUB_KEYS);
        auto child = store.ChildName(id, index);
        if (!child)
            return ERROR_NO_MORE_ITEMS;
        // On entry *nameLength counts characters with the terminator, on return without it: "Run"
        // needs 4 and reports 3. When the buffer is too small the length is left as it was.
        if (child->size() + 1 > *nameLength)
            return ERROR_MORE_DATA;
        child->copy(name, child->size());
        name[child->size()] = L'\0';
        *nameLength = static_cast<DWORD>(child->size());
        // Keys have no class and no recorded write time here.
        if (keyClass && classLength && *classLength > 0)
            keyClass[0] = L'\0';
        if (classLength)
            *classLength = 0;
        if (lastWriteTime)
            std::memset(lastWriteTime, 0, 8);
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD,
                             LPDWORD type, LPBYTE data, LPDWORD dataLength) {
    if (!name || !nameLength || (data && !dataLength))
        return ERROR_INVALID_PARAMETER;
    return Run(false, [&](Registry &registry, RegistryStore &store) -> LSTATUS {
        Transaction transaction(store.database(), Transaction::Kind::read);
        int64_t id = Resolve(registry, store, key, KEY_QUERY_VALUE);
        auto value = store.ValueAt(id, index);
        if (!value)
            return ERROR_NO_MORE_ITEMS;
        if (value->name.size() + 1 > *nameLength)
            return ERROR_MORE_DATA;
        value->name.copy(name, value->name.size());
        name[value->name.size()] = L'\0';
        *nameLength = static_cast<DWORD>(value->name.size());
        // The name and its length are already written when the data turns out not to fit. A caller
        // that retries must reset *nameLength first: after a 4-character name it holds 4, and the
        // same name needs 5.
        return Deliver(*value, false, type, data, dataLength);
    });
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    if (RootIndex(key) >= 0)
        return ERROR_SUCCESS;
    // Bypasses Run because closing needs no store: it works for handles from an earlier home and
    // when the database cannot be opened. A second close of the same handle finds nothing and
    // reports ERROR_INVALID_HANDLE.
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // extern "C"
