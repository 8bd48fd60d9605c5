// The platform's trace switches and trace output.
//
// Each category (0-255) has a level; 0 is off. The levels are read when the library loads, first
// from the DWORD values of HKCU "Software\Velmora Software\Lumarc\Diagnostic" named by category
// number, then from $LUMARC_DIAG ("58=1,61=4"), which wins. Trace lines go to the debugger output
// (OutputDebugStringW), one line each, and to a recorder when one is installed.
#pragma once

#include <afx.h>

#include <cstdarg>
#include <functional>

class AdDiagnostic {
public:
    static constexpr int kCategoryCount = 256;

    // Read without a lock by callers, who test an entry before asking IsEnabled.
    static int m_DiagnosticFlags[kCategoryCount];

    // TRUE when the category's level is at least 1, or at least `level`; `unused` is ignored.
    static BOOL IsEnabled(int category);
    static BOOL IsEnabled(int category, int level, int unused);

    // One trace line "source: text", the text formatted by the Windows wide rules (%s wide,
    // %S narrow). Never throws.
    static void Report(const wchar_t *source, const wchar_t *format, ...);
    // Reports only when the category is enabled.
    static void TestAndReportV(int category, const wchar_t *source, const wchar_t *format,
                               va_list args);

    // a + "::" + b, without doubling the separator when a already ends with "::".
    static CString Join_With_ColonColon(const wchar_t *a, const wchar_t *b);

    // Reads the levels again from the registry and the environment (all others become 0).
    static void LoadFlags();

    // Test hook: while installed, every trace line (without line end) is also handed to the
    // recorder. Installing another replaces it; an empty function removes it.
    using Recorder = std::function<void(const CString &line)>;
    static void SetRecorder(Recorder recorder);

private:
    static void ReportV(const wchar_t *source, const wchar_t *format, va_list args);
};
