// Benchmark of the record export: makes 100,000 Defects (the first 10,000 marked apart), then
// exports 10,000 and 100,000 of them page by page (page size 500, with their history through a
// sub-query per record) and prints, for each, the time per record and the peak resident memory
// of the export (the high-water mark is reset before each; the fastest and the highest of a few
// passes), and the ratios of the two. Linear time and memory bounded by the page give ratios
// near 1.
#include "AdTransport.h"

#include "lumarc/store/SampleInstallation.h"

#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdSession.h>
#include <AdUserDataFunctions.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"
#include <lumarc/text.h>

#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace sample = lumarc::store::sample;

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;
constexpr int kBatch = 1000;

// Record ids are reserved before the transaction that commits a batch opens.
void MakeRecords(AdSessionPtr session) {
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    for (int first = 0; first < kLarge; first += kBatch) {
        std::vector<AdEntityPtr> batch;
        for (int i = first; i < first + kBatch; ++i) {
            AdEntityPtr record = BuildEntity(session, defect);
            wchar_t headline[32];
            std::swprintf(headline, 32, L"%ls-%06d", i < kSmall ? L"SMALL" : L"LARGE", i);
            record->SetFieldValue(L"headline", headline);
            record->SetFieldValue(L"severity", i % 2 ? L"2-Major" : L"3-Average");
            record->SetFieldValue(L"priority", std::to_wstring(i % 5).c_str());
            record->SetFieldValue(L"description", L"Benchmark record\nwith two lines");
            batch.push_back(record);
        }
        lumarc::store::Transaction transaction(lumarc::metadata::EngineOf(session.get()).DataDb());
        for (AdEntityPtr &record : batch) {
            record->Validate();
            record->Commit();
        }
        transaction.Commit();
    }
}

long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Result {
    long records = 0;
    double microsPerRecord = 0;
    long peakKb = 0;
};

Result Export(AdSessionPtr session, const wchar_t *contains) {
    CString packet = CString(L"<configuration><record pagesize=\"500\" splitxml=\"TRUE\">"
                             L"<query record=\"Defect\"><field path=\"id\"/>"
                             L"<field path=\"headline\"/><field path=\"severity\"/>"
                             L"<field path=\"priority\"/><field path=\"description\"/>"
                             L"<field path=\"history\"/><fieldFilter path=\"headline\">"
                             L"<compOp>LIKE</compOp><value>") +
                     contains + L"</value></fieldFilter></query></record></configuration>";
    ResetPeak();
    long before = PeakKilobytes();
    auto start = std::chrono::steady_clock::now();
    AdExporterPtr exporter = AdExporter::BuildAdExporter(packet, session);
    Result result;
    for (CString page = exporter->Export(); !page.IsEmpty(); page = exporter->Export()) {
        for (int at = page.Find(L"<Defect>"); at >= 0; at = page.Find(L"<Defect>", at + 1))
            ++result.records;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.microsPerRecord = seconds * 1e6 / static_cast<double>(result.records);
    result.peakKb = PeakKilobytes();
    std::printf("  (peak before the export: %ld kB)\n", before);
    return result;
}

Result Best(AdSessionPtr session, const wchar_t *contains, int passes) {
    Result best = Export(session, contains);
    for (int pass = 1; pass < passes; ++pass) {
        Result next = Export(session, contains);
        if (next.microsPerRecord < best.microsPerRecord)
            best.microsPerRecord = next.microsPerRecord;
        if (next.peakKb > best.peakKb)
            best.peakKb = next.peakKb;
    }
    return best;
}

} // namespace

int main() {
    xercesc::XMLPlatformUtils::Initialize();
    xalanc::XPathEvaluator::initialize();
    int status = 0;
    try {
        sample::SampleOptions options;
        options.connectionSet = L"EXPORTBENCH";
        sample::BuildSampleInstallation(options);
        AdSessionPtr session =
            AdSessionMgr::UserLogon(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(),
                                    sample::kDatabase, 1, L"EXPORTBENCH", 3, 0);
        auto start = std::chrono::steady_clock::now();
        MakeRecords(session);
        std::printf(
            "made %d records in %.1f s\n", kLarge,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // One unmeasured pass first: the store's files were just written, and the first reader
        // of them pays for the page cache and the write-ahead log alone.
        Result warm = Export(session, L"SMALL-");
        std::printf("warm-up %ld records: %.1f us/record\n", warm.records, warm.microsPerRecord);
        // The machine may be shared: the fastest of several passes is the export's own cost.
        Result small = Best(session, L"SMALL-", 3);
        std::printf("%7ld records: %8.1f us/record, peak %ld kB\n", small.records,
                    small.microsPerRecord, small.peakKb);
        Result large = Best(session, L"-0", 2);
        std::printf("%7ld records: %8.1f us/record, peak %ld kB\n", large.records,
                    large.microsPerRecord, large.peakKb);
        std::printf("time per record ratio (large/small): %.3f\n",
                    large.microsPerRecord / small.microsPerRecord);
        std::printf("peak memory ratio (large/small):     %.3f\n",
                    static_cast<double>(large.peakKb) / static_cast<double>(small.peakKb));
    } catch (CException *failure) {
        wchar_t text[4096] = {};
        failure->GetErrorMessage(text, 4096);
        failure->Delete();
        std::fprintf(stderr, "bundlemove_bench: %s\n", lumarc::text::ToUtf8(text).c_str());
        status = 1;
    }
    xalanc::XPathEvaluator::terminate();
    xercesc::XMLPlatformUtils::Terminate();
    return status;
}
