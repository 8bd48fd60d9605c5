// The replay of a fuzz target's kept corpus in the ordinary test build: every file in the
// target's corpus folder becomes one test that hands it to LLVMFuzzerTestOneInput, so what a
// fuzzing run once found (a crash, a hang, growing memory) is checked by every `make test`,
// under the same sanitizers, without libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

// The replay program's corpus folder and its test suite's name, from a source of its own.
extern const char kFuzzCorpusDir[];
extern const char kFuzzTargetName[];

namespace {

// A fuzzing run hands every input to one process with one home; so does the replay. The test
// main gives each case a place of its own, and puts the environment back after it; the inputs are
// handed over in the program's place instead, where the target's set-up (the sample installation,
// for one) was made and stays until the program ends.
class ProgramPlace : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char *name : {"LUMARC_HOME", "TMPDIR", "TEMP"})
            if (const char *value = std::getenv(name))
                place_.emplace_back(name, value);
        // The private home is made; the target's set-up must not make another.
        setenv("LUMARC_FUZZ_HOME_SET", "1", 1);
        if (LLVMFuzzerInitialize) {
            int argc = 0;
            char **argv = nullptr;
            LLVMFuzzerInitialize(&argc, &argv);
        }
    }

    static void Enter() {
        for (const auto &[name, value] : place_)
            setenv(name.c_str(), value.c_str(), 1);
    }

private:
    static inline std::vector<std::pair<std::string, std::string>> place_;
};

class ReplayCorpusFile : public ::testing::Test {
public:
    explicit ReplayCorpusFile(std::filesystem::path file) : file_(std::move(file)) {}
    void TestBody() override {
        std::ifstream in(file_, std::ios::binary);
        ASSERT_TRUE(in) << file_;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        ProgramPlace::Enter();
        // A copy of exactly the file's size, so reading past the input is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), bytes.size()), 0);
    }

private:
    std::filesystem::path file_;
};

// Test names are the file names, which libFuzzer makes from letters, digits and '-'.
std::string TestName(const std::filesystem::path &file) {
    std::string name = file.filename().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

const bool registered = [] {
    ::testing::AddGlobalTestEnvironment(new ProgramPlace);
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(kFuzzCorpusDir))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path &file : files)
        ::testing::RegisterTest(
            kFuzzTargetName, TestName(file).c_str(), nullptr, nullptr, __FILE__, __LINE__,
            [file]() -> ::testing::Test * { return new ReplayCorpusFile(file); });
    return true;
}();

} // namespace
