// Module loading over dlopen. A module handle is the load address of the shared object
// (dladdr's dli_fbase), so handles from LoadLibraryW, GetModuleHandleW and ModuleFromAddress
// agree. The loader lock of the C library already serialises dlopen and lets a library's
// constructors load further libraries, so our own table lock is never held across dlopen or
// dlclose: a constructor that calls LoadLibraryW must not find it taken.
#include "lumarc/dllentry.h"
#include "lumarc/text.h"
#include "winbase.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct LoadedModule {
    void *library = nullptr; // the dlopen handle
    std::string path;
    int references = 0;
};

struct ModuleTable {
    std::mutex mutex;
    std::map<HMODULE, LoadedModule> loaded;
    // Outcomes of attach routines that ran inside a dlopen and have not been looked at yet.
    std::map<HMODULE, BOOL> attachResults;
};

ModuleTable &Modules() {
    static ModuleTable table;
    return table;
}

HMODULE BaseOfAddress(const void *address) {
    Dl_info info;
    if (!address || !dladdr(address, &info) || !info.dli_fbase)
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// The dynamic section lies inside the object's own mapping, so dladdr on it gives the same base
// that dladdr on any of the object's functions gives.
HMODULE BaseOfLibrary(void *library) {
    link_map *map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return nullptr;
    return BaseOfAddress(map->l_ld);
}

std::string ExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

HMODULE ExecutableModule() {
    static const HMODULE module = [] {
        void *self = dlopen(nullptr, RTLD_NOW);
        HMODULE base = self ? BaseOfLibrary(self) : nullptr;
        if (self)
            dlclose(self);
        return base;
    }();
    return module;
}

std::string Absolute(const std::string &path) {
    if (path.empty() || path.front() == '/')
        return path;
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

bool EndsWithNoCase(const std::string &text, const char *suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && strncasecmp(text.c_str() + text.size() - n, suffix, n) == 0;
}

// "<dir>\<base>.dll" -> "<dir>/lib<base>.so"; "<base>[.dll]" -> "lib<base>.so" for the normal
// library search; a name that already ends in ".so" is used as it is.
// A Linux library file name: "x.so" or a versioned "x.so.72" / "x.so.5.36".
bool IsSharedObjectName(const std::string &name) {
    size_t so = name.rfind(".so");
    while (so != std::string::npos) {
        size_t rest = so + 3;
        bool versioned = true;
        for (size_t i = rest; i < name.size(); ++i) {
            char c = name[i];
            if (!(c == '.' || (c >= '0' && c <= '9')) || (c == '.' && i + 1 == name.size())) {
                versioned = false;
                break;
            }
        }
        if (versioned && (rest == name.size() || name[rest] == '.'))
            return true;
        so = so == 0 ? std::string::npos : name.rfind(".so", so - 1);
    }
    return false;
}

std::string MapLibraryName(const std::string &name) {
    if (IsSharedObjectName(name))
        return name;
    size_t separator = name.find_last_of("/\\");
    std::string base = separator == std::string::npos ? name : name.substr(separator + 1);
    if (EndsWithNoCase(base, ".dll"))
        base.resize(base.size() - 4);
    std::string file = "lib" + base + ".so";
    if (separator == std::string::npos)
        return file;
    std::string directory = name.substr(0, separator);
    for (char &c : directory)
        if (c == '\\')
            c = '/';
    return directory + "/" + file;
}

// The name a module is known by: no directory, no "lib" prefix, no ".so[.version]" or ".dll"
// suffix, case folded.
std::wstring ModuleStem(std::string path) {
    size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos)
        path.erase(0, separator + 1);
    if (EndsWithNoCase(path, ".dll")) {
        path.resize(path.size() - 4);
    } else if (size_t so = path.find(".so");
               so != std::string::npos && (so + 3 == path.size() || path[so + 3] == '.')) {
        path.resize(so);
    }
    if (path.size() > 3 && path.compare(0, 3, "lib") == 0)
        path.erase(0, 3);
    return lumarc::text::FoldCase(lumarc::text::FromUtf8(path));
}

// The folders a dlopen from platwin itself searches: $LD_LIBRARY_PATH, platwin's run path
// ($ORIGIN and the installation's sibling folders) and the system folders, with $ORIGIN
// expanded by the loader. A sanitizer that intercepts dlopen makes the loader believe the
// interceptor called it and skip our run path, so a bare name that the plain search misses is
// looked for here too.
const std::vector<std::string> &SearchFolders() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> result;
        Dl_info info;
        if (!dladdr(reinterpret_cast<const void *>(&SearchFolders), &info) || !info.dli_fname)
            return result;
        void *self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        if (!self)
            return result;
        Dl_serinfo size;
        if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0) {
            std::vector<char> storage(size.dls_size);
            auto *paths = reinterpret_cast<Dl_serinfo *>(storage.data());
            paths->dls_size = size.dls_size;
            paths->dls_cnt = size.dls_cnt;
            if (dlinfo(self, RTLD_DI_SERINFO, paths) == 0)
                for (unsigned i = 0; i < paths->dls_cnt; ++i)
                    if (paths->dls_serpath[i].dls_name && *paths->dls_serpath[i].dls_name)
                        result.push_back(paths->dls_serpath[i].dls_name);
        }
        dlclose(self);
        return result;
    }();
    return folders;
}

void *OpenLibrary(const std::string &path) {
    constexpr int kMode = RTLD_NOW | RTLD_LOCAL;
    void *library = dlopen(path.c_str(), kMode);
    if (library || path.find('/') != std::string::npos)
        return library;
    for (const auto &folder : SearchFolders()) {
        std::string candidate = folder + "/" + path;
        if (access(candidate.c_str(), F_OK) == 0)
            return dlopen(candidate.c_str(), kMode);
    }
    return nullptr;
}

BOOL TakeAttachResult(HMODULE module) {
    auto &table = Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.attachResults.find(module);
    if (found == table.attachResults.end())
        return TRUE; // no entry routine, or the module was already loaded
    BOOL result = found->second;
    table.attachResults.erase(found);
    return result;
}

std::string ModulePath(HMODULE module) {
    if (module == ExecutableModule())
        return ExecutablePath();
    {
        auto &table = Modules();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.loaded.find(module);
        if (found != table.loaded.end())
            return found->second.path;
    }
    Dl_info info;
    if (!dladdr(module, &info) || info.dli_fbase != module || !info.dli_fname)
        return {};
    return Absolute(info.dli_fname);
}

struct LoadedObject {
    std::string name;
    const void *address; // an address inside the object's first loaded segment
};

int CollectObject(dl_phdr_info *info, size_t, void *data) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_LOAD)
            continue;
        auto *objects = static_cast<std::vector<LoadedObject> *>(data);
        objects->push_back(
            {info->dlpi_name ? info->dlpi_name : "",
             reinterpret_cast<const void *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr)});
        break;
    }
    return 0;
}

} // namespace

namespace lumarc::win {

HMODULE ModuleFromAddress(const void *address) { return BaseOfAddress(address); }

void RecordAttachResult(HMODULE module, BOOL result) {
    auto &table = Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.attachResults[module] = result;
}

} // namespace lumarc::win

extern "C" {

HMODULE WINAPI LoadLibraryW(LPCWSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = MapLibraryName(lumarc::text::ToUtf8(fileName));
    void *library = OpenLibrary(path);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    HMODULE module = BaseOfLibrary(library);
    if (!module) {
        dlclose(library);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!TakeAttachResult(module)) {
        dlclose(library);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    Dl_info info;
    std::string loadedPath =
        dladdr(module, &info) && info.dli_fname ? Absolute(info.dli_fname) : Absolute(path);
    auto &table = Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    LoadedModule &entry = table.loaded[module];
    if (entry.references == 0) {
        entry.library = library;
        entry.path = loadedPath;
    }
    ++entry.references;
    return module;
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    void *library = nullptr;
    {
        auto &table = Modules();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.loaded.find(module);
        if (found == table.loaded.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        library = found->second.library;
        if (--found->second.references == 0)
            table.loaded.erase(found);
    }
    // Each LoadLibraryW took one dlopen reference; the last dlclose runs the detach routine.
    dlclose(library);
    return TRUE;
}

void *WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    // Names below 0x10000 are ordinals, which shared objects do not have.
    if (!procName || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (!module)
        module = ExecutableModule();
    void *library = nullptr;
    {
        auto &table = Modules();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.loaded.find(module);
        if (found != table.loaded.end())
            library = found->second.library;
    }
    // A module loaded some other way (linked in, or by a host) is looked up through a temporary
    // reference that never loads anything.
    bool temporary = false;
    if (!library) {
        if (module == ExecutableModule()) {
            library = dlopen(nullptr, RTLD_NOW);
        } else {
            Dl_info info;
            if (dladdr(module, &info) && info.dli_fbase == module && info.dli_fname)
                library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        }
        if (!library) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        temporary = true;
    }
    void *symbol = dlsym(library, procName);
    if (temporary)
        dlclose(library);
    // dlsym also searches the module's dependencies; a module exports only its own functions.
    if (!symbol || BaseOfAddress(symbol) != module) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return symbol;
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
    if (!moduleName)
        return ExecutableModule();
    std::wstring wanted = ModuleStem(lumarc::text::ToUtf8(moduleName));
    std::vector<LoadedObject> objects;
    dl_iterate_phdr(CollectObject, &objects);
    for (size_t i = 0; i < objects.size(); ++i) {
        // The first object is the program itself, which the loader lists without a name.
        std::string path = i == 0 && objects[i].name.empty() ? ExecutablePath() : objects[i].name;
        if (path.empty() || ModuleStem(path) != wanted)
            continue;
        if (HMODULE module = BaseOfAddress(objects[i].address))
            return module;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::string path = ModulePath(module ? module : ExecutableModule());
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wstring wide = lumarc::text::FromUtf8(path);
    if (wide.size() < size) {
        wide.copy(fileName, wide.size());
        fileName[wide.size()] = L'\0';
        return static_cast<DWORD>(wide.size());
    }
    wide.copy(fileName, size - 1);
    fileName[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

UINT WINAPI SetErrorMode(UINT mode) {
    // There are no error dialogs to suppress; the mode is only kept so callers get the old one.
    static std::atomic<UINT> current{0};
    return current.exchange(mode);
}

} // extern "C"
