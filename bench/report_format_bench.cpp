// A report format of many fields, every one a sort key and every tenth a grouping key: reading
// its ".rft" item file, writing it, and laying it out (the printed layout and one row as an
// HTML page), for 100,000 fields and for 10,000 (read ten times, as many fields as the larger).
// Everything takes turns, round after round (Turns), and each figure is the median of the rounds;
// the last line is the median of the rounds' ratios of the read's time per field at 100,000 over
// that at 10,000 (goal: at most 2, room for the logarithm of the name lookups and for caches;
// comparing every name with every other would make it 10).
#include "BenchSupport.h"

#include <ReportEngine.h>
#include <lmcrdoc.h>
#include <lumarc/FormatRow.h>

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

constexpr int kRounds = 9;

void ReadFile(int count) {
    Format read(BuildReportFormat(nullptr, L""));
    read->Import(AdCharset(65001), FilePath(count).c_str(), 1, 0, nullptr);
    if (read->GetFieldCount() != count)
        lumarc::bench::Refuse("report_format_bench", {{"report_format_read_per_field", "<=2"}},
                              "the file of " + std::to_string(count) + " fields read back " +
                                  std::to_string(read->GetFieldCount()));
}

void LayOut(const CReportFormat &format) {
    const lumarc::report::ReportLayout layout = ReportLayoutOf(format);
    lumarc::testing::FormatRow row(format);
    std::ostringstream page;
    lumarc::report::WriteHtml(layout, row, page);
    if (page.tellp() <= 0)
        lumarc::bench::Refuse("report_format_bench", {{"report_format_read_per_field", "<=2"}},
                              "the layout wrote no page");
}

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    WriteFiles();
    const Format many = ManyFields(kMany);
    const std::wstring written = FilePath(kMany) + L".written";
    lumarc::bench::Turns turns;
    const size_t readMany = turns.Add(kMany, [](int) { ReadFile(kMany); });
    // The smaller file read as many times as make the larger one's fields: the two sides of a
    // round then last about as long, and meet the same load.
    const size_t readFew = turns.Add(kMany, [](int) {
        for (int i = 0; i < kMany / kFew; ++i)
            ReadFile(kFew);
    });
    const size_t write =
        turns.Add(1, [&](int) { many->Export(written.c_str(), AdCharset(65001), 0); });
    const size_t layOut = turns.Add(1, [&](int) { LayOut(*many); });
    turns.Run(kRounds);
    const double ratio = turns.Ratio(readMany, readFew);
    std::printf("medians of %d rounds:\n", kRounds);
    std::printf("reading %d fields: %.0f ms, %d fields: %.1f ms\n", kMany,
                turns.Times(readMany).Wall() * kMany / 1000, kFew,
                turns.Times(readFew).Wall() * kFew / 1000);
    std::printf("writing %d fields: %.0f ms, laying them out: %.0f ms\n", kMany,
                turns.Times(write).Wall() / 1000, turns.Times(layOut).Wall() / 1000);
    std::printf(
        "read time per field, %d / %d, the median of the rounds' ratios: %.3f (goal <= 2)\n", kMany,
        kFew, ratio);
    lumarc::bench::PrintResult("report_format_read_per_field", ratio, "<=2");
    return std::isnan(ratio) ? 1 : 0;
}
