// The reference trace of LMSmartPtr, kept out of line so every instantiation reports alike.
#include "LMSmartPtr.h"

#include <AdDiagnostic.h>

#include <cstdarg>
#include <cstdint>

namespace {

constexpr int kRefsCategory = 36;

void Trace(const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    AdDiagnostic::TestAndReportV(kRefsCategory, L"Refs", format, args);
    va_end(args);
}

} // namespace

void LMSmartPtrTrace(const char *typeName, const void *object, bool added, long newCount) {
    if (!AdDiagnostic::IsEnabled(kRefsCategory))
        return;
    // "%08x" shows the low 32 bits of the address; nobody parses it.
    Trace(L"%S@0x%08x %s%ld", typeName,
          static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object)), added ? L"+" : L"-",
          newCount);
}
