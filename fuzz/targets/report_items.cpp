// Fuzz target: lmcrdoc's item files (".rft" report formats, ".rpt" reports) and, behind their
// header, the stored form of the objects they carry. The first byte chooses: its low bit keeps
// the rest as the whole file; otherwise the rest is the stored form, framed by a sound header of
// the kind its second bit names. A format that is read is laid out by the engine over one row.
#include "FuzzSupport.h"

#include <CCReport.h>
#include <CReportFormat.h>
#include <ReportEngine.h>
#include <lmcrdoc.h>

#include "lumarc/FormatRow.h"
#include "lumarc/text.h"

#include <cstdlib>
#include <memory>

namespace {

std::string Framed(bool report, const std::string &body) {
    std::string file = report ? std::string("LMRPT\r\n\x1a", 8) : std::string("LMRFT\r\n\x1a", 8);
    auto put = [&file](unsigned long value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(1, 2);     // version
    put(65001, 4); // UTF-8
    put(body.size(), 4);
    return file + body;
}

// Runs body; the platform's file and archive errors and the library's messages are how the
// readers refuse a file.
template <typename Body> void Refused(Body &&body) {
    try {
        body();
    } catch (CException *refused) {
        refused->Delete();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    lumarc::fuzz::UsePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const std::string rest = lumarc::fuzz::Bytes(data + 1, size - 1);
    const bool whole = (data[0] & 1) != 0;
    const bool report = (data[0] & 2) != 0;
    // Each replay test has a temporary folder of its own: the name is made for every input.
    const std::string name = std::string(std::getenv("TMPDIR")) + "/item";
    lumarc::fuzz::WriteInput(name, whole ? rest : Framed(report, rest));
    const std::wstring path = lumarc::text::FromUtf8(name);
    if (whole || !report) {
        Refused([&] {
            std::unique_ptr<CReportFormat> format(BuildReportFormat(nullptr, L""));
            format->Import(AdCharset::getUTF8Charset(), path.c_str(), 1, 0, nullptr);
            const lumarc::report::ReportLayout layout = ReportLayoutOf(*format);
            lumarc::testing::FormatRow row(*format);
            lumarc::report::ReportPages pages;
            pages.Build(layout, row);
        });
    }
    if (whole || report) {
        Refused([&] {
            CCReport read;
            read.Import(AdSessionPtr(), nullptr, path.c_str(), nullptr, 1, 0, nullptr);
        });
    }
    return 0;
}
