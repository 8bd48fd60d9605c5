// A program linked with two libraries that both define DllMain: prints "ok" when each library's
// entry routine ran for that library (the routines write "attach a" and "attach b" to the
// debugger output).
#include "windef.h"

#include <cstdio>

extern "C" BOOL WinTestLinkedSelf_a();
extern "C" BOOL WinTestLinkedSelf_b();

int main() {
    bool ok = WinTestLinkedSelf_a() && WinTestLinkedSelf_b();
    std::puts(ok ? "ok" : "mixed up");
    return ok ? 0 : 1;
}
