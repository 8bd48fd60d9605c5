// The shared part of the binding objects: the instance count that ties the libraries' lifetime to
// the binding objects, and the fatal report of a missing entry point.
#include "lazy_function.h"

namespace javaferry {

int CLazyFunction::s_instanceCount = 0;

CLazyFunction::CLazyFunction() {
    LoadAllLibraries();
    ++s_instanceCount;
}

CLazyFunction::~CLazyFunction() {
    if (--s_instanceCount == 0)
        FreeAllLibraries();
}

void ReportMissingEntryPoint(const std::string &name) {
    ReportFatalError(FatalTextFor(CString(name.c_str())));
}

} // namespace javaferry
