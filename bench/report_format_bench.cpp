// A report format of many fields, every one a sort key and every tenth a grouping key: reading
// its ".rft" item file, writing it, and laying it out (the printed layout and one row as an
// HTML page), for 100,000 fields and for 10,000. Each figure is the median of repetitions; the
// last line is the read's time per field at 100,000 over that at 10,000 (goal: at most 2, room
// for the logarithm of the name lookups and for caches; comparing every name with every other
// would make it 10).
#include "BenchSupport.h"
#include "TimeRecorder.h"

#include <ReportEngine.h>
#include <lmcrdoc.h>
#include <lumarc/FormatRow.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr int kMany = 100000;
constexpr int kFew = 10000;

struct Deleter {
    void operator()(CObject *object) const { delete object; }
};
using Format = std::unique_ptr<CReportFormat, Deleter>;

Format ManyFields(int count) {
    Format format(BuildReportFormat(nullptr, L""));
    format->SetEntityDefName(L"Defect");
    for (int i = 0; i < count; ++i) {
        CString name;
        name.Format(L"Field_%06d", i);
        format->AddField(name, AD_FIELD_TEXT, i % 20, L"");
    }
    for (int i = 0; i < count; ++i)
        format->AddSortField(format->GetFieldDscr(i)->GetName(), CReportFormat::SortAscending);
    for (int i = 0; i < count; i += 10)
        format->AddGroupField(format->GetFieldDscr(i)->GetName());
    return format;
}

// In the private home's temporary folder (TMPDIR).
std::wstring FilePath(int count) {
    const std::string path =
        std::string(std::getenv("TMPDIR")) + "/fields-" + std::to_string(count) + ".rft";
    return std::wstring(path.begin(), path.end());
}

// The files are written once, before anything is measured.
void WriteFiles() {
    for (int count : {kMany, kFew})
        ManyFields(count)->Export(FilePath(count).c_str(), AdCharset(65001), 0);
}

void ReadFile(benchmark::State &state) {
    const int count = static_cast<int>(state.range(0));
    const std::wstring path = FilePath(count);
    for (auto _ : state) {
        Format read(BuildReportFormat(nullptr, L""));
        read->Import(AdCharset(65001), path.c_str(), 1, 0, nullptr);
        if (read->GetFieldCount() != count)
            state.SkipWithError("the file did not read back whole");
    }
    state.counters["fields"] = count;
}

void WriteFile(benchmark::State &state) {
    const int count = static_cast<int>(state.range(0));
    const Format format = ManyFields(count);
    const std::wstring path = FilePath(count) + L".written";
    for (auto _ : state)
        format->Export(path.c_str(), AdCharset(65001), 0);
}

void LayOut(benchmark::State &state) {
    const int count = static_cast<int>(state.range(0));
    const Format format = ManyFields(count);
    for (auto _ : state) {
        const lumarc::report::ReportLayout layout = ReportLayoutOf(*format);
        lumarc::testing::FormatRow row(*format);
        std::ostringstream page;
        lumarc::report::WriteHtml(layout, row, page);
        benchmark::DoNotOptimize(page.tellp());
    }
}

BENCHMARK(ReadFile)
    ->Arg(kMany)
    ->Arg(kFew)
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WriteFile)->Arg(kMany)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(
    benchmark::kMillisecond);
BENCHMARK(LayOut)->Arg(kMany)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(
    benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    lumarc::bench::PrivateHome home;
    WriteFiles();
    benchmark::Initialize(&argc, argv);
    TimeRecorder reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double many = reporter.TimeOf("ReadFile/" + std::to_string(kMany));
    const double few = reporter.TimeOf("ReadFile/" + std::to_string(kFew));
    const double ratio = many > 0 && few > 0 ? (many / kMany) / (few / kFew) : std::nan("");
    std::printf("reading %d fields: %.0f ms, %d fields: %.1f ms\n", kMany, many, kFew, few);
    lumarc::bench::PrintResult("report_format_read_per_field", ratio, "<=2");
    return std::isnan(ratio) ? 1 : 0;
}
