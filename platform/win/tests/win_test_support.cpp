// Shared pieces of the platwin tests.
#include "win_test_support.h"

#include "lumarc/text.h"
#include "testing/test_support.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace wintest {

std::string HelperPath() { return WINTEST_HELPER; }
std::string LibraryDir() { return WINTEST_LIB_DIR; }
std::wstring Wide(const std::string &utf8) { return lumarc::text::FromUtf8(utf8); }

std::string Hex(const std::string &bytes) {
    std::string hex;
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    return hex;
}

std::optional<std::string> AwaitFile(const std::string &path) {
    // A generous limit: it only stops a test whose child never writes, it measures nothing.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    struct stat info;
    while (stat(path.c_str(), &info) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lumarc::testing::ReadFile(path);
}

std::vector<std::string> Fields(const std::string &record) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = record.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(record.substr(start, end - start));
    return fields;
}

} // namespace wintest
