// The one file writer (lumarc/ReplacingFile.h) beside many files: 1,000 new files written into a
// folder of 50,000 others and 1,000 into one that starts empty, in one run of a private home. The
// two take turns batch by batch (Turns: a round writes one batch into each folder), and the last
// line is the median of the rounds' full / empty ratios (goal: at most 1.2): what a write costs
// must not grow with the files beside it.
#include "BenchSupport.h"

#include "lumarc/ReplacingFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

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

// Writes one batch of new files into `folder`; a failed write refuses the run.
void WriteBatch(const fs::path &folder, int batch, const std::string &content) {
    for (int index = 0; index < kPerBatch; ++index) {
        const std::string path = (folder / WrittenName(batch, index)).string();
        if (const int error = lumarc::files::ReplaceFile(path, content.data(), content.size()))
            Refuse("writing " + path + ": " + std::strerror(error));
    }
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
    lumarc::bench::Turns turns;
    const size_t inFull =
        turns.Add(kPerBatch, [&](int batch) { WriteBatch(full, batch, content); });
    const size_t inEmpty =
        turns.Add(kPerBatch, [&](int batch) { WriteBatch(empty, batch, content); });
    turns.Run(kBatches);

    // Both sides did the same work: every file written, nothing else left beside them.
    const long written = static_cast<long>(kBatches) * kPerBatch;
    if (CountFiles(full) != kOthers + written || CountFiles(empty) != written)
        Refuse("a folder holds other files than the writes made");
    for (const fs::path &folder : {full, empty})
        for (int batch = 0; batch < kBatches; ++batch)
            for (int index = 0; index < kPerBatch; ++index)
                if (fs::file_size(folder / WrittenName(batch, index)) != content.size())
                    Refuse("a written file is not whole: " + WrittenName(batch, index));

    const double ratio = turns.Ratio(inFull, inEmpty);
    std::printf("%d rounds of %d writes a side, medians of the rounds:\n", kBatches, kPerBatch);
    turns.Times(inFull).Print("a write beside 50,000 files");
    turns.Times(inEmpty).Print("a write in a folder that started empty");
    std::printf("full / empty, median of the rounds' ratios: %.3f (processor time %.3f; goal "
                "<= 1.2)\n",
                ratio, turns.CpuRatio(inFull, inEmpty));
    lumarc::bench::PrintResult(kResult, ratio, kGoal);
    return std::isnan(ratio) ? 1 : 0;
}
