// The package tool's memory: the argument vectors it received and the package state in the
// registry store.
#include "lumarc/packages/PackageRecorder.h"

#include <windows.h>
#include <winreg.h>

#include <mutex>

namespace lumarc::packages {
namespace {

// A local static is built on first use, and that is thread-safe, so calls can be recorded even
// while other static objects are still being initialised.
std::mutex &CallsLock() {
    static std::mutex lock;
    return lock;
}

// Hands out the shared list itself; callers must hold CallsLock() for as long as they use the
// reference.
std::vector<PackageCall> &Calls() {
    static std::vector<PackageCall> calls;
    return calls;
}

// An open registry key that closes itself.
class Key {
public:
    Key() = default;
    ~Key() {
        // The handle stays null when nothing was opened, as after a lookup of an unknown revision,
        // and there is then nothing to close.
        if (key_)
            RegCloseKey(key_);
    }
    // A copy would close the same handle twice.
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    // Meant for one call per object: a second successful Open would overwrite the first handle
    // without closing it.
    bool Open(const std::wstring &path) {
        return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key_) == ERROR_SUCCESS;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Has to match the path that AdPackageUtil.cpp writes to, or recorded state would not be found.
std::wstring RevisionKey(const std::wstring &name, const std::wstring &rev) {
    return std::wstring(kPackagesKey) + L"\\" + name + L"\\" + rev;
}

} // namespace

const wchar_t kPackagesKey[] = L"Software\\Velmora Software\\Lumarc\\Packages";

std::vector<PackageCall> RecordedPackageCalls() {
    std::lock_guard<std::mutex> hold(CallsLock());
    // The copy is made while the lock is still held, so the caller can walk it while other threads
    // go on recording.
    return Calls();
}

void ClearRecordedPackageCalls() {
    std::lock_guard<std::mutex> hold(CallsLock());
    Calls().clear();
}

void RecordPackageCall(const wchar_t *operation, int argc, const wchar_t *const *argv) {
    PackageCall call;
    call.operation = operation;
    // Null elements, or a null argv with a positive count, are stored as empty strings, so the
    // recorded length equals argc. The call is built before the lock is taken to keep the locked
    // part short.
    for (int i = 0; i < argc; ++i)
        call.arguments.push_back(argv && argv[i] ? argv[i] : L"");
    std::lock_guard<std::mutex> hold(CallsLock());
    Calls().push_back(std::move(call));
}

std::optional<std::wstring> RegisteredFolder(const std::wstring &name, const std::wstring &rev) {
    Key key;
    if (!key.Open(RevisionKey(name, rev)))
        return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    // This first query passes no buffer and just obtains the type and byte size; a value that is
    // not a plain string counts as no registration.
    if (RegQueryValueExW(key.get(), L"Folder", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    // Sizes count UTF-16 bytes with the terminator.
    std::wstring buffer(size / 2 + 1, L'\0');
    // The buffer has one character to spare: a folder of 6 characters has size 14, which gives 14
    // / 2 + 1 = 8. The result is cut at the first null, dropping the terminator and the spare.
    if (RegQueryValueExW(key.get(), L"Folder", nullptr, &type,
                         reinterpret_cast<BYTE *>(buffer.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer.c_str());
}

bool IsInstalled(const std::wstring &name, const std::wstring &rev, const std::wstring &dbSet) {
    Key key;
    // Existence of the key is enough; the "CheckIn" value is not read.
    return key.Open(RevisionKey(name, rev) + L"\\Installed\\" + dbSet);
}

std::vector<std::wstring> AppliedSchemas(const std::wstring &name, const std::wstring &rev,
                                         const std::wstring &dbSet) {
    std::vector<std::wstring> schemas;
    Key key;
    // A revision never applied in this set has no key, which gives an empty list rather than an
    // error.
    if (!key.Open(RevisionKey(name, rev) + L"\\Applied\\" + dbSet))
        return schemas;
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256] = {};
        // The call takes the buffer's capacity here and overwrites it with the name's length, so
        // it is set anew in each round.
        DWORD length = 256;
        if (RegEnumValueW(key.get(), index, valueName, &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        schemas.emplace_back(valueName);
    }
    return schemas;
}

} // namespace lumarc::packages
