// The one file writer (lumarc/ReplacingFile.h) beside many files: 1,000 new files written into a
// folder of 50,000 others and 1,000 into one that starts empty, the two sides taking turns batch
// by batch (A, B, A, B) in one run, so that a busy machine slows both alike. Each batch's time in
// the full folder over its pair's in the empty one; the median of those ratios is the result,
// and what a write costs must not grow with the files beside it.
#include "BenchSupport.h"

#include "lumarc/ReplacingFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kOthers = 50000;
constexpr int kBatches = 20;
constexpr int kPerBatch = 50; // kBatches * kPerBatch = 1,000 files a side
constexpr const char *kProgram = "file_writer_bench";
constexpr const char *kResult = "file_writer_full_folder";
constexpr const char *kGoal = "<=1.2";

[[noreturn]] void Refuse(const std::string &why) {
    lumarc::bench::Refuse(kProgram, {{kResult, kGoal}}, why);
}

// The file names a side holds after its writes, besides the others: nothing else, no temporary.
std::string WrittenName(int batch, int index) {
    return "export-" + std::to_string(batch) + "-" + std::to_string(index) + ".csv";
}

// Seconds to write one batch of new files into `folder`; a failed write refuses the run.
double WriteBatch(const fs::path &folder, int batch, const std::string &content) {
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < kPerBatch; ++index) {
        const std::string path = (folder / WrittenName(batch, index)).string();
        if (const int error = lumarc::files::ReplaceFile(path, content.data(), content.size()))
            Refuse("writing " + path + ": " + std::strerror(error));
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

long CountFiles(const fs::path &folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    const fs::path full = home.Scratch() / "full";
    const fs::path empty = home.Scratch() / "empty";
    fs::create_directories(full);
    fs::create_directories(empty);
    for (int i = 0; i < kOthers; ++i) {
        const std::string path = (full / ("other-" + std::to_string(i) + ".dat")).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            Refuse("making " + path + ": " + std::strerror(errno));
        ::close(fd);
    }
    ::sync();

    const std::string content(1024, 'x');
    std::vector<double> ratios;
    std::vector<double> fullTimes;
    std::vector<double> emptyTimes;
    for (int batch = 0; batch < kBatches; ++batch) {
        const double inFull = WriteBatch(full, batch, content);
        const double inEmpty = WriteBatch(empty, batch, content);
        fullTimes.push_back(inFull);
        emptyTimes.push_back(inEmpty);
        ratios.push_back(inFull / inEmpty);
    }

    // Both sides did the same work: every file written, nothing else left beside them.
    const long written = static_cast<long>(kBatches) * kPerBatch;
    if (CountFiles(full) != kOthers + written || CountFiles(empty) != written)
        Refuse("a folder holds other files than the writes made");
    for (const fs::path &folder : {full, empty})
        for (int batch = 0; batch < kBatches; ++batch)
            for (int index = 0; index < kPerBatch; ++index)
                if (fs::file_size(folder / WrittenName(batch, index)) != content.size())
                    Refuse("a written file is not whole: " + WrittenName(batch, index));

    std::printf("%-44s %9.1f us a write (median of %d batches of %d)\n", "beside 50,000 files",
                1e6 * lumarc::bench::Median(fullTimes) / kPerBatch, kBatches, kPerBatch);
    std::printf("%-44s %9.1f us a write\n", "in an empty folder",
                1e6 * lumarc::bench::Median(emptyTimes) / kPerBatch);
    lumarc::bench::PrintResult(kResult, lumarc::bench::Median(ratios), kGoal);
    return 0;
}
