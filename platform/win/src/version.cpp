// The system version the callers see: 6.1 build 7601, NT. $LUMARC_WINVER ("major.minor" or
// "major.minor.build") replaces it, so tests can play an older system.
#include "winbase.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

struct Version {
    DWORD major = 6;
    DWORD minor = 1;
    DWORD build = 7601;
    bool overridden = false;
};

Version CurrentVersion() {
    Version version;
    const char *text = std::getenv("LUMARC_WINVER");
    if (!text || !*text)
        return version;
    unsigned major = 0, minor = 0, build = 0;
    int end = 0;
    int fields = std::sscanf(text, "%3u.%3u%n.%5u%n", &major, &minor, &end, &build, &end);
    if (fields < 2 || text[end] != '\0' || major > 255 || minor > 255 || build > 0xFFFF)
        return version; // not a version: keep the default rather than guess
    version.major = major;
    version.minor = minor;
    if (fields == 3)
        version.build = build;
    version.overridden = true;
    return version;
}

} // namespace

extern "C" {

DWORD WINAPI GetVersion() {
    Version version = CurrentVersion();
    // Low byte major, next byte minor, high word the build; bit 31 clear means NT.
    return (version.build & 0x7FFF) << 16 | version.minor << 8 | version.major;
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Version version = CurrentVersion();
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwBuildNumber = version.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::wcscpy(info->szCSDVersion, version.overridden ? L"" : L"Service Pack 1");
    return TRUE;
}

} // extern "C"
