// Loads one extension library in a process that never had it and says what the load did to the
// module state current then, one "name value" line each:
//   mapped-before  1 when the library was in the process before the load (it must not be);
//   joined         the entries of the library in the current state's chain of libraries;
//   own-resources  1 when its entry finds resources in the library itself (no language set).
// The start-up suite runs it: in a test program, an earlier case may keep the library mapped,
// so a load there need not run the library's entry at all.
//
//   lmextensionstartup_load_probe <library>
#include <afxwin.h>

#include "lumarc/text.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <library>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    void *before = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    std::printf("mapped-before %d\n", before != nullptr ? 1 : 0);
    if (before != nullptr)
        dlclose(before);
    HMODULE module = LoadLibraryW(lumarc::text::FromUtf8(path).c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return 1;
    }
    int joined = 0;
    bool ownResources = false;
    for (CDynLinkLibrary *library = AfxGetModuleState()->m_libraryList.GetHead();
         library != nullptr; library = library->m_pNextDLL) {
        if (library->m_hModule != module)
            continue;
        ++joined;
        ownResources = library->m_hResource == module;
    }
    std::printf("joined %d\nown-resources %d\n", joined, ownResources ? 1 : 0);
    FreeLibrary(module);
    return 0;
}
