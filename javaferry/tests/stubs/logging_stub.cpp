// A stand-in for any library of the preload list in tests: copied under each row's file name, it
// writes "loaded <its own path>" when the system loads it and "unloaded <its own path>" when the
// system unloads it, so the debugger output shows the order of both.
#include <lumarc/dllentry.h>
#include <winbase.h>

#include <string>

namespace {

std::wstring OwnPath() {
    static const char anchor = 0;
    wchar_t path[1024] = {};
    GetModuleFileNameW(lumarc::win::ModuleFromAddress(&anchor), path, 1024);
    return path;
}

class LoadReporter {
public:
    LoadReporter() : path_(OwnPath()) { OutputDebugStringW((L"loaded " + path_ + L"\n").c_str()); }
    ~LoadReporter() { OutputDebugStringW((L"unloaded " + path_ + L"\n").c_str()); }
    LoadReporter(const LoadReporter &) = delete;
    LoadReporter &operator=(const LoadReporter &) = delete;

private:
    std::wstring path_;
};

const LoadReporter g_reporter;

} // namespace
