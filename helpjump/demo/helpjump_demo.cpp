// Demo step of helpjump: plays a client program that shows a help page. It registers itself as
// the browser in the registry of $LUMARC_HOME, loads helpjump as clients do and calls GotoURL;
// started as that browser ("--record <file> <arguments>") it writes down what it was given, and
// the host prints it. The second round plays an old system, where helpjump starts the browser
// command itself, with an address that tries to smuggle in arguments of its own.
//
//   helpjump_demo [<path of libhelpjump.so>]   (default: beside the demo folder, as installed)
#include "helpjump/helpjump.h"

#include <lumarc/home.h>
#include <lumarc/text.h>
#include <winbase.h>
#include <winreg.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumarc::text::FromUtf8;
using lumarc::text::ToUtf8;

// The browser side: the file appears whole, so the host never reads half of it.
int Record(const std::string &file, int argc, char **argv) {
    std::string draft = file + ".draft";
    {
        std::ofstream out(draft, std::ios::binary);
        for (int i = 0; i < argc; ++i)
            out << argv[i] << '\n';
        if (!out)
            return 1;
    }
    return std::rename(draft.c_str(), file.c_str()) == 0 ? 0 : 1;
}

bool SetDefaultValue(const std::wstring &key, const std::wstring &value) {
    return RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::vector<std::string> WaitForRecord(const std::string &file) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> arguments;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        arguments.push_back(line);
    return arguments;
}

// One client session: load, show `address`, unload. False when the browser never reported.
bool ShowHelp(const std::string &libraryPath, const std::string &recordFile,
              const std::wstring &address) {
    fs::remove(recordFile);
    HMODULE module = LoadLibraryW(FromUtf8(libraryPath).c_str());
    if (!module) {
        std::fprintf(stderr, "helpjump: cannot load %s (error %u)\n", libraryPath.c_str(),
                     GetLastError());
        return false;
    }
    auto gotoUrl = reinterpret_cast<GotoURLFunction>(GetProcAddress(module, "GotoURL"));
    if (gotoUrl)
        gotoUrl(address.c_str());
    FreeLibrary(module);
    if (!gotoUrl) {
        std::fprintf(stderr, "helpjump: no GotoURL in %s\n", libraryPath.c_str());
        return false;
    }

    std::printf("helpjump: GotoURL(\"%s\")\n", ToUtf8(address).c_str());
    std::vector<std::string> arguments = WaitForRecord(recordFile);
    if (arguments.empty()) {
        std::printf("helpjump: the browser did not start\n");
        return false;
    }
    std::printf("helpjump: the browser was given %zu argument(s):\n", arguments.size());
    for (const std::string &argument : arguments)
        std::printf("helpjump:   [%s]\n", argument.c_str());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && std::string(argv[1]) == "--record")
        return Record(argv[2], argc - 3, argv + 3);

    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string libraryPath =
        argc >= 2 ? std::string(argv[1])
                  : (fs::path(self).parent_path().parent_path() / "libhelpjump.so").string();
    std::string recordFile = lumarc::win::HomeDirectory() + "/helpjump-demo-browser.txt";

    std::wstring browser =
        L"\"" + FromUtf8(self) + L"\" --record \"" + FromUtf8(recordFile) + L"\" \"%1\"";
    if (!SetDefaultValue(L".htm", L"helpjumpdemo.page") ||
        !SetDefaultValue(L"helpjumpdemo.page\\shell\\open\\command", browser) ||
        !SetDefaultValue(L"http\\shell\\open\\command", browser)) {
        std::fprintf(stderr, "helpjump: cannot register the demo browser\n");
        return 1;
    }
    std::printf("helpjump: demo browser registered for .htm pages and http addresses\n");

    std::printf("helpjump: this system opens addresses through the shell\n");
    bool ok = ShowHelp(libraryPath, recordFile, L"http://example.com/help/index.htm#GotoURL");

    setenv("LUMARC_WINVER", "3.51", 1);
    std::printf("helpjump: an old system (3.51), where helpjump starts the browser command\n");
    ok = ShowHelp(libraryPath, recordFile, L"http://example.com/help/a b\" --evil \"c") && ok;
    unsetenv("LUMARC_WINVER");
    return ok ? 0 : 1;
}
