// Trace switches loaded at start and trace output to the debugger and a test recorder.
#include "AdDiagnostic.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

// Turns a registry key and an environment string into a table of 256 trace levels, and writes
// trace lines to the debugger output. A static object runs LoadFlags as the library loads, and
// IsEnabled then tests the table without a lock. Report and TestAndReportV both end in ReportV,
// which formats the text, flattens it to one line, prints it and passes it to the installed
// recorder. The recorder is the state behind the mutex; the level table has none.
const wchar_t kDiagnosticKey[] = L"Software\\Velmora Software\\Lumarc\\Diagnostic";

// HKEY is itself a pointer type, so unique_ptr can own the key once the pointer is stripped, and
// the key is closed on leaving LoadFromRegistry by any path.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct RecorderSlot {
    std::mutex mutex;
    AdDiagnostic::Recorder recorder;
};

// Never destroyed: libraries may still trace while the process ends.
RecorderSlot &TheRecorderSlot() {
    // Created on first use, so a trace or SetRecorder call made from another static initialiser
    // already finds a working mutex.
    static RecorderSlot *slot = new RecorderSlot;
    return *slot;
}

// A whole decimal number in 0..255, or -1.
int ParseCategory(std::wstring_view text) {
    // Three digits at most keep the sum at 999 or below, so it cannot overflow. "58" gives 5 and
    // then 58, "058" also gives 58, and "256" passes the digit test but is turned into -1 at the
    // end.
    if (text.empty() || text.size() > 3)
        return -1;
    int value = 0;
    for (wchar_t ch : text) {
        if (ch < L'0' || ch > L'9')
            return -1;
        value = value * 10 + (ch - L'0');
    }
    return value < AdDiagnostic::kCategoryCount ? value : -1;
}

void LoadFromRegistry(int *flags) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDiagnosticKey, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return;
    const RegistryKey key(opened);
    for (DWORD index = 0;; ++index) {
        wchar_t name[64];
        // The call overwrites nameLength, type and size with what it found, so they are set again
        // on each pass; otherwise a short name would shrink the buffer offered to the next one.
        DWORD nameLength = sizeof name / sizeof name[0];
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof value;
        const LSTATUS status = RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type,
                                             reinterpret_cast<LPBYTE>(&value), &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // A name too long for the buffer or data larger than a DWORD comes back as an error other
        // than the end of the list, so that value is passed over and the enumeration goes on.
        if (status != ERROR_SUCCESS || type != REG_DWORD)
            continue;
        const int category = ParseCategory(std::wstring_view(name, nameLength));
        if (category >= 0)
            flags[category] = static_cast<int>(value);
    }
}

// "58=1,61=4": entries that do not read as category=level are skipped.
void LoadFromEnvironment(int *flags) {
    const char *setting = std::getenv("LUMARC_DIAG");
    if (!setting)
        return;
    std::string_view rest(setting);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // Without a comma, find gives npos and substr takes all that is left, so the last entry
        // needs no special case. "58=1,61=4" yields "58=1" with "61=4" remaining, then "61=4" with
        // nothing remaining.
        const std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::wstring name(entry.begin(), entry.begin() + equals);
        const int category = ParseCategory(name);
        // strtol needs a terminated string, which a string_view into the middle of the setting is
        // not, hence the copy.
        const std::string level(entry.substr(equals + 1));
        char *end = nullptr;
        const long value = std::strtol(level.c_str(), &end, 10);
        // The empty test is needed for "62=": strtol stops at the terminator there and would pass
        // as a valid 0. "61=abc" stops at the "a" and is skipped. When a category is named twice,
        // the later entry wins.
        if (category < 0 || level.empty() || *end != '\0')
            continue;
        flags[category] = static_cast<int>(value);
    }
}

// Its constructor runs during static initialisation. The level table has no initialiser of its
// own, so it is zeroed before that and not reset afterwards.
struct FlagLoader {
    FlagLoader() { AdDiagnostic::LoadFlags(); }
} loadAtStart;

} // namespace

int AdDiagnostic::m_DiagnosticFlags[AdDiagnostic::kCategoryCount];

BOOL AdDiagnostic::IsEnabled(int category) { return IsEnabled(category, 1, 0); }

BOOL AdDiagnostic::IsEnabled(int category, int level, int /*unused*/) {
    if (category < 0 || category >= kCategoryCount)
        return FALSE;
    // The second test keeps a category that is off from passing when the caller asks for level 0
    // or less: with a stored 0, 0 >= 0 holds but 0 > 0 does not. A negative stored level also
    // counts as off.
    return m_DiagnosticFlags[category] >= level && m_DiagnosticFlags[category] > 0 ? TRUE : FALSE;
}

void AdDiagnostic::Report(const wchar_t *source, const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    ReportV(source, format, args);
    va_end(args);
}

void AdDiagnostic::TestAndReportV(int category, const wchar_t *source, const wchar_t *format,
                                  va_list args) {
    // Nothing is formatted for a disabled category. The caller still owns args and must call
    // va_end on it, and must not read from it again afterwards.
    if (IsEnabled(category))
        ReportV(source, format, args);
}

void AdDiagnostic::ReportV(const wchar_t *source, const wchar_t *format, va_list args) {
    try {
        CString text;
        if (format)
            text.FormatV(format, args);
        // A null or empty source drops the ": " as well, so the line is the bare text. A null
        // format leaves the text empty.
        CString line = source && *source ? CString(source) + L": " + text : text;
        // One call, one line: a line end inside the text would split it for readers of the log.
        line.Replace(L"\r\n", L" ");
        // The pair "\r\n" has to be replaced before its single characters, or it would turn into
        // two spaces.
        line.Replace(L"\n", L" ");
        line.Replace(L"\r", L" ");
        OutputDebugStringW(line + L"\n");
        // A copy, so that a recorder may itself trace without deadlocking.
        Recorder recorder;
        {
            // The inner block releases the mutex before the recorder runs; std::mutex is not
            // recursive, so a recorder that traces would otherwise block on its own lock.
            RecorderSlot &slot = TheRecorderSlot();
            std::lock_guard<std::mutex> lock(slot.mutex);
            recorder = slot.recorder;
        }
        if (recorder)
            recorder(line);
    } catch (CException *e) {
        // MFC exceptions are thrown as pointers and must be deleted by whoever catches them; the
        // catch-all below could not do that.
        e->Delete();
    } catch (...) {
    }
}

CString AdDiagnostic::Join_With_ColonColon(const wchar_t *a, const wchar_t *b) {
    CString joined(a ? a : L"");
    // The last two characters are compared, so "A:" still gets a full separator and becomes
    // "A:::b", while an empty or null first part gives "::b".
    if (joined.Right(2) != L"::")
        joined += L"::";
    joined += b ? b : L"";
    return joined;
}

void AdDiagnostic::LoadFlags() {
    // The new levels are built in a local array and copied at the end, so unlocked readers do not
    // see the table cleared while the registry is being read. The environment is applied second,
    // which is what lets it override.
    int flags[kCategoryCount] = {};
    LoadFromRegistry(flags);
    LoadFromEnvironment(flags);
    for (int i = 0; i < kCategoryCount; ++i)
        m_DiagnosticFlags[i] = flags[i];
}

void AdDiagnostic::SetRecorder(Recorder recorder) {
    // A trace already under way on another thread may hold a copy of the previous recorder and
    // call it after this returns.
    RecorderSlot &slot = TheRecorderSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.recorder = std::move(recorder);
}
