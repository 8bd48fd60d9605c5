// String tables registered by modules, and LoadStringW/LoadStringA over them.
#include "lumarc/resources.h"

#include "lumarc/codepage.h"
#include "lumarc/dllentry.h"
#include "winbase.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

namespace lumarc::win {
namespace {

struct StringTables {
    std::mutex mutex;
    std::map<HMODULE, std::map<UINT, const wchar_t *>> modules;
};

// Made on first use, which is inside the first table's registration: the registry therefore
// outlives every registration, whose destructors unregister at exit.
StringTables &Tables() {
    static StringTables tables;
    return tables;
}

} // namespace

void RegisterStringTable(HMODULE module, const StringResource *strings, size_t count) {
    auto &tables = Tables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto &table = tables.modules[module];
    for (size_t i = 0; i < count; ++i)
        table[strings[i].id] = strings[i].text;
}

void UnregisterStringTable(HMODULE module) {
    auto &tables = Tables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    tables.modules.erase(module);
}

const wchar_t *FindString(HMODULE module, UINT id) {
    auto &tables = Tables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto table = tables.modules.find(module);
    if (table == tables.modules.end())
        return nullptr;
    auto found = table->second.find(id);
    return found == table->second.end() ? nullptr : found->second;
}

StringTableRegistration::StringTableRegistration(const StringResource *strings, size_t count)
    : module_(ModuleFromAddress(strings)) {
    RegisterStringTable(module_, strings, count);
}

StringTableRegistration::~StringTableRegistration() { UnregisterStringTable(module_); }

} // namespace lumarc::win

namespace {

// The text of a string resource; Windows treats an empty string as no string at all.
const wchar_t *StringFor(HINSTANCE instance, UINT id) {
    HMODULE module = instance ? instance : GetModuleHandleW(nullptr);
    const wchar_t *text = lumarc::win::FindString(module, id);
    if (!text || !*text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return text;
}

} // namespace

extern "C" {

int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
    if (!buffer || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const wchar_t *text = StringFor(instance, id);
    if (!text)
        return 0;
    size_t length = std::wcslen(text);
    if (size == 0) {
        // The caller receives a pointer to the text itself, which stays valid while the module
        // is loaded.
        *reinterpret_cast<const wchar_t **>(buffer) = text;
        return static_cast<int>(length);
    }
    size_t copied = std::min(length, static_cast<size_t>(size - 1));
    std::wmemcpy(buffer, text, copied);
    buffer[copied] = L'\0';
    return static_cast<int>(copied);
}

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = '\0';
    const wchar_t *text = StringFor(instance, id);
    if (!text)
        return 0;
    // Cut between characters, never inside a double-byte one.
    std::string bytes;
    for (const wchar_t *p = text; *p; ++p) {
        std::string character = lumarc::win::ToCodePage(CP_ACP, std::wstring_view(p, 1));
        if (bytes.size() + character.size() > static_cast<size_t>(size - 1))
            break;
        bytes += character;
    }
    bytes.copy(buffer, bytes.size());
    buffer[bytes.size()] = '\0';
    return static_cast<int>(bytes.size());
}

} // extern "C"
