// A child program for the platwin tests. It records what it was started with, exits as told,
// or uses the registry from a second process:
//   record ARGS...        writes its arguments, NUL-terminated, to the file $WINTEST_RECORD
//   record-env NAME       writes the value of NAME there
//   record-cwd            writes its current directory there
//   record-argv0          writes the name it was started under there
//   debug TEXT            writes TEXT with OutputDebugStringW
//   exit N                exits with status N
//   kill-self             ends by SIGTERM
//   write-killed TARGET   starts a replacing write of TARGET, prints its temporary's path and is
//                         killed (SIGKILL) half-way, as a writer that never finishes
//   write TARGET TEXT     writes TEXT as TARGET through the replacing writer; on failure prints
//                         the writer's reason and exits 1
//   wait-for FILE         waits until FILE exists, then exits 0
//   reg-set PATH NAME TEXT   sets a REG_SZ value below HKEY_CURRENT_USER
//   reg-fill PATH PREFIX COUNT   sets COUNT values PREFIX0.. below HKEY_CURRENT_USER, one by one
//   reg-get PATH NAME     prints a REG_SZ value (UTF-8) or a REG_DWORD (decimal); status 1 if none
#include "lumarc/ReplacingFile.h"
#include "lumarc/text.h"
#include "windows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

int Record(const std::string &content) {
    const char *path = std::getenv("WINTEST_RECORD");
    if (!path)
        return 3;
    // Written aside and renamed, so that a reader never sees half of it.
    std::string partial = std::string(path) + ".part";
    FILE *file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return 3;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    return std::rename(partial.c_str(), path) == 0 ? 0 : 3;
}

std::wstring Wide(const char *text) { return lumarc::text::FromUtf8(text); }

int RegSet(const char *path, const char *name, const char *text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return 1;
    std::wstring value = Wide(text);
    LSTATUS status = RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE *>(value.c_str()),
                                    static_cast<DWORD>(2 * (value.size() + 1)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : 1;
}

int RegGet(const char *path, const char *name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 1;
    DWORD type = 0, size = 0;
    LSTATUS status = RegQueryValueExW(key, Wide(name).c_str(), nullptr, &type, nullptr, &size);
    std::vector<wchar_t> data(size / 2 + 1);
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExW(key, Wide(name).c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE *>(data.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return 1;
    if (type == REG_DWORD) {
        DWORD number;
        std::memcpy(&number, data.data(), sizeof number);
        std::printf("%u", number);
    } else {
        std::fputs(lumarc::text::ToUtf8(data.data()).c_str(), stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    std::string mode = argv[1];
    if (mode == "record") {
        std::string content;
        for (int i = 2; i < argc; ++i)
            content.append(argv[i]).push_back('\0');
        return Record(content);
    }
    if (mode == "record-env" && argc == 3) {
        const char *value = std::getenv(argv[2]);
        return Record(value ? value : "(unset)");
    }
    if (mode == "record-cwd") {
        char cwd[4096];
        return Record(getcwd(cwd, sizeof cwd) ? cwd : "(unknown)");
    }
    if (mode == "record-argv0")
        return Record(argv[0]);
    if (mode == "debug" && argc == 3) {
        OutputDebugStringW(Wide(argv[2]).c_str());
        return 0;
    }
    if (mode == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (mode == "kill-self") {
        std::raise(SIGTERM);
        return 0;
    }
    if (mode == "write-killed" && argc == 3) {
        lumarc::files::ReplacingFile file(argv[2]);
        if (file.Open() != 0 || file.Write("half", 4) != 0)
            return 3;
        std::fputs(file.Temporary().c_str(), stdout);
        std::fflush(stdout);
        std::raise(SIGKILL);
        return 3;
    }
    if (mode == "write" && argc == 4) {
        const int error = lumarc::files::ReplaceFile(argv[2], argv[3], std::strlen(argv[3]));
        if (error == 0)
            return 0;
        std::fputs(lumarc::files::FailureReason(argv[2], error).c_str(), stdout);
        return 1;
    }
    if (mode == "wait-for" && argc == 3) {
        // Bounded, so a test that never writes the file leaves no helper behind.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        struct stat info;
        while (stat(argv[2], &info) != 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return 3;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    if (mode == "reg-set" && argc == 5)
        return RegSet(argv[2], argv[3], argv[4]);
    if (mode == "reg-fill" && argc == 5) {
        for (int i = 0, count = std::atoi(argv[4]); i < count; ++i) {
            std::string name = argv[3] + std::to_string(i);
            if (RegSet(argv[2], name.c_str(), name.c_str()) != 0)
                return 1;
        }
        return 0;
    }
    if (mode == "reg-get" && argc == 4)
        return RegGet(argv[2], argv[3]);
    return 2;
}
