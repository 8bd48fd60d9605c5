// A program that only loads lmdiag and prints a few levels, so a test can see what the library
// read when it was loaded.
#include "AdDiagnostic.h"

#include <cstdio>

int main() {
    std::printf("58=%d 61=%d 203=%d\n", AdDiagnostic::m_DiagnosticFlags[58],
                AdDiagnostic::m_DiagnosticFlags[61], AdDiagnostic::m_DiagnosticFlags[203]);
    return 0;
}
