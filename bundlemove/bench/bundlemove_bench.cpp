// Benchmark of the record export: makes 100,000 Defects in a private home, then exports the first
// 10,000 and all 100,000 of them (a range of database ids, which both ways read by the key alone,
// so that neither pays for rows it does not write) page by page (page size 500, split pages, with
// their history) two ways in the same run: through
// the exporter, and through a plain SQLite reader of the same rows (the records' columns in one
// statement, each record's history rows through a second prepared statement) that writes the
// same XML text by hand. The plain pages are checked to be the exporter's pages, character for
// character, at both sizes before anything is timed; when they differ no figure is printed.
//
// Printed, as the median of rounds in which both ways at both sizes take turns (Turns; each ratio
// the median of the rounds' own): the time per record of each way at each size (wall clock, and
// processor time beside it), the ratio exporter/plain, the exporter's time per record at 100,000
// over that at 10,000 without the export's fixed start-up (building the exporter, its query and
// connection, the first page: measured as an export of one record in the same rounds and taken off
// both; linear time gives 1, and a cost per record that grows with the export shows above it) and
// the peak resident memory of each export (the high-water mark is reset before each; bounded by the
// page, the two sizes give the same). The last line is the larger of the two exporter/plain ratios.
#include "AdTransport.h"
#include <LumarcXmlNamespaces.h>

#include "BenchSupport.h"
#include "SampleSession.h"
#include "XmlBenchMain.h"

#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdSession.h>
#include <AdUserDataFunctions.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"
#include <lumarc/text.h>

#include <sqlite3.h>
#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using lumarc::bench::Median;

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;
constexpr int kBatch = 1000;
constexpr int kPageSize = 500;
constexpr int kRounds = 5;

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

long StatusKilobytes(const char *key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::char_traits<char>::length(key);
    while (std::getline(status, line)) {
        if (line.compare(0, length, key) == 0)
            return std::stol(line.substr(length));
    }
    return -1;
}

// Starts a new high-water mark of the resident memory, so that one export's peak is not the
// previous one's. (Memory the allocator keeps from the previous export stays resident and counts
// in both sizes alike; giving it back first would charge each export for faulting it in again.)
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

using Pages = std::vector<std::wstring>;
// The database ids of the records an export writes, first and last.
struct Range {
    int64_t first = 0;
    int64_t last = 0;
};
// One export of the records of the range; `keep` receives the pages when given. Gives the number
// of records written.
using ExportWay = std::function<long(const Range &records, Pages *keep)>;

// ---- The exporter.

CString Packet(const Range &range) {
    return CString(L"<configuration><record pagesize=\"") + std::to_wstring(kPageSize).c_str() +
           L"\" splitxml=\"TRUE\"><query record=\"Defect\"><field path=\"id\"/>"
           L"<field path=\"headline\"/><field path=\"severity\"/>"
           L"<field path=\"priority\"/><field path=\"description\"/>"
           L"<field path=\"history\"/><fieldFilter path=\"dbid\">"
           L"<compOp>BETWEEN</compOp><value>" +
           std::to_wstring(range.first).c_str() + L"</value><value>" +
           std::to_wstring(range.last).c_str() +
           L"</value></fieldFilter></query></record></configuration>";
}

// The records of a page: the tag is found by its 'D', a character the page seldom holds, where a
// search for its first character stops at every '<' of the page, which cost the exporter's side
// of the turns a few percent that the plain writer, counting as it writes, does not pay.
long RecordsIn(const CString &page) {
    static constexpr std::wstring_view kTag = L"<Defect>";
    const std::wstring_view text(page.GetString(), static_cast<size_t>(page.GetLength()));
    long records = 0;
    for (size_t at = text.find(L'D', 1); at != std::wstring_view::npos;
         at = text.find(L'D', at + 1))
        if (text.compare(at - 1, kTag.size(), kTag) == 0)
            ++records;
    return records;
}

long ExportThroughExporter(AdSessionPtr session, const Range &range, Pages *keep) {
    AdExporterPtr exporter = AdExporter::BuildAdExporter(Packet(range), session);
    long records = 0;
    for (CString page = exporter->Export(); !page.IsEmpty(); page = exporter->Export()) {
        records += RecordsIn(page);
        if (keep)
            keep->emplace_back(page.GetString());
    }
    return records;
}

// ---- The plain reader and writer.

class PlainStatement {
public:
    PlainStatement(sqlite3 *db, const char *sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~PlainStatement() { sqlite3_finalize(statement_); }
    PlainStatement(const PlainStatement &) = delete;
    PlainStatement &operator=(const PlainStatement &) = delete;
    sqlite3_stmt *operator*() const { return statement_; }

private:
    sqlite3_stmt *statement_ = nullptr;
};

// A read-only connection for the life of the object.
class PlainDatabase {
public:
    explicit PlainDatabase(const std::string &path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path);
        }
    }
    ~PlainDatabase() { sqlite3_close(db_); }
    PlainDatabase(const PlainDatabase &) = delete;
    PlainDatabase &operator=(const PlainDatabase &) = delete;
    sqlite3 *operator*() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
};

// Each export opens the database anew, as the exporter does (its query opens a connection of
// its own), so that neither starts with the other's page cache.
class PlainExport {
public:
    explicit PlainExport(const std::string &database) : path_(database) {
        PlainDatabase db(path_);
        PlainStatement field(*db, "SELECT f.id FROM fielddef f JOIN entitydef e ON e.id = "
                                  "f.entitydef_id AND e.schema_rev = f.schema_rev WHERE e.name = "
                                  "'Defect' AND f.name = 'description' ORDER BY f.schema_rev DESC");
        if (sqlite3_step(*field) != SQLITE_ROW)
            throw std::runtime_error("no description field");
        descriptionField_ = sqlite3_column_int64(*field, 0);
    }

    // The ids of the first and the last record whose headline starts with the text.
    Range RangeOf(const char *prefix) {
        PlainDatabase db(path_);
        PlainStatement range(*db, "SELECT min(dbid), max(dbid) FROM Defect WHERE headline LIKE ?1");
        const std::string pattern = std::string(prefix) + "%";
        sqlite3_bind_text(*range, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(*range) != SQLITE_ROW)
            throw std::runtime_error("no records");
        return {sqlite3_column_int64(*range, 0), sqlite3_column_int64(*range, 1)};
    }

    long Run(const Range &range, Pages *keep) {
        PlainDatabase db(path_);
        PlainStatement records(
            *db, "SELECT d.id, d.headline, d.severity, d.priority, (SELECT m.text FROM "
                 "multiline_text m WHERE m.entity_dbid = d.dbid AND m.entity_fielddef_id = ?1), "
                 "d.dbid FROM Defect d WHERE d.dbid BETWEEN ?2 AND ?3 ORDER BY d.dbid");
        PlainStatement history(*db, "SELECT history_id, action_timestamp, user_name, action_name, "
                                    "old_state, new_state FROM history WHERE entity_dbid = ?1 "
                                    "ORDER BY history_id");
        sqlite3_bind_int64(*records, 1, descriptionField_);
        sqlite3_bind_int64(*records, 2, range.first);
        sqlite3_bind_int64(*records, 3, range.last);

        static const char *const kColumns[] = {"id", "headline", "severity", "priority",
                                               "description"};
        static const char *const kParts[] = {"history_id",  "action_timestamp", "user_name",
                                             "action_name", "old_state",        "new_state"};
        long written = 0;
        bool first = true;
        bool more = sqlite3_step(*records) == SQLITE_ROW;
        std::wstring page;
        while (more) {
            page.clear();
            if (first)
                page = std::wstring(L"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\" "
                                    L"?>\n<lmr:records xmlns:lmr=\"") +
                       lumarc::xmlns::kRecordNamespaceUri + L"\">\n";
            first = false;
            for (int n = 0; n < kPageSize && more; ++n) {
                page += L"\n  <Defect>\n    <fields>\n";
                for (int c = 0; c < 5; ++c)
                    Element(page, 6, kColumns[c], *records, c, false);
                sqlite3_reset(*history);
                sqlite3_bind_int64(*history, 1, sqlite3_column_int64(*records, 5));
                if (sqlite3_step(*history) != SQLITE_ROW) {
                    page += L"      <history/>\n";
                } else {
                    page += L"      <history>\n";
                    do {
                        page += L"        <event>\n";
                        for (int p = 0; p < 6; ++p)
                            Element(page, 10, kParts[p], *history, p, true);
                        page += L"        </event>\n";
                    } while (sqlite3_step(*history) == SQLITE_ROW);
                    page += L"      </history>\n";
                }
                page += L"    </fields>\n  </Defect>\n";
                ++written;
                more = sqlite3_step(*records) == SQLITE_ROW;
            }
            if (!more)
                page += L"\n</lmr:records>\n";
            if (keep)
                keep->push_back(page);
        }
        return written;
    }

private:
    // <name>text</name> on a line of its own; an empty value is an empty element, or, where
    // the exporter always sets the text (history parts), a start and an end tag.
    static void Element(std::wstring &out, int indent, const char *name, sqlite3_stmt *row,
                        int column, bool alwaysText) {
        out.append(static_cast<size_t>(indent), L' ');
        out += L'<';
        AppendAscii(out, name);
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
        const int bytes = sqlite3_column_bytes(row, column);
        if (bytes == 0 && !alwaysText) {
            out += L"/>\n";
            return;
        }
        out += L'>';
        AppendEscaped(out, text ? text : "", bytes);
        out += L"</";
        AppendAscii(out, name);
        out += L">\n";
    }

    static void AppendAscii(std::wstring &out, const char *text) {
        while (*text)
            out += static_cast<wchar_t>(*text++);
    }

    // UTF-8 to wide characters, with the three characters text content escapes. (The benchmark's
    // values hold nothing XML 1.0 cannot carry.)
    static void AppendEscaped(std::wstring &out, const char *text, int bytes) {
        const auto *at = reinterpret_cast<const unsigned char *>(text);
        const auto *end = at + bytes;
        while (at < end) {
            unsigned int c = *at++;
            if (c >= 0x80) {
                const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                c &= 0x3F >> extra;
                for (int i = 0; i < extra && at < end; ++i)
                    c = (c << 6) | (*at++ & 0x3F);
            }
            switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            default:
                out += static_cast<wchar_t>(c);
            }
        }
    }

    std::string path_;
    int64_t descriptionField_ = 0;
};

// The first place where the two ways' pages differ, or "" when they are the same.
std::string FirstDifference(const Pages &exporter, const Pages &plain) {
    if (exporter.size() != plain.size())
        return std::to_string(exporter.size()) + " pages against " + std::to_string(plain.size());
    for (size_t p = 0; p < exporter.size(); ++p) {
        const std::wstring &a = exporter[p];
        const std::wstring &b = plain[p];
        if (a == b)
            continue;
        size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
        size_t from = at > 80 ? at - 80 : 0;
        return "page " + std::to_string(p) + " at " + std::to_string(at) + ":\n" +
               lumarc::text::ToUtf8(a.substr(from, 160)) + "\n---- plain:\n" +
               lumarc::text::ToUtf8(b.substr(from, 160));
    }
    return "";
}

// One way's export of one range, a side of the turns: the high-water mark of the resident memory
// reset before it, its peak and the records it wrote checked after it, outside the clock.
class Export {
public:
    Export(const ExportWay &way, const Range &range, long expected)
        : m_way(way), m_range(range), m_expected(expected) {}

    size_t AddTo(lumarc::bench::Turns &turns) {
        return turns.Add(
            m_expected, [this](int) { m_records = m_way(m_range, nullptr); },
            [](int) { ResetPeak(); },
            [this](int) {
                if (m_records != m_expected)
                    throw std::runtime_error("an export wrote " + std::to_string(m_records) +
                                             " records, not " + std::to_string(m_expected));
                m_peaks.push_back(static_cast<double>(StatusKilobytes("VmHWM:")));
            });
    }

    long PeakKb() const { return static_cast<long>(Median(m_peaks)); }

private:
    const ExportWay &m_way;
    Range m_range;
    long m_expected;
    long m_records = 0;
    std::vector<double> m_peaks;
};

// The time per record of an export of `records` without the start-up: what each record past the
// first adds.
double PerRecordPastStartUp(double perRecord, double startUp, long records) {
    return (perRecord * static_cast<double>(records) - startUp) / static_cast<double>(records - 1);
}

// Both ways at one size: the time per record of each (medians of the rounds) and the median of
// the rounds' exporter / plain ratios.
void Print(long records, const lumarc::bench::Turns &turns, size_t exporter, long exporterPeakKb,
           size_t plain, long plainPeakKb) {
    const lumarc::bench::RoundTimes &ours = turns.Times(exporter);
    const lumarc::bench::RoundTimes &theirs = turns.Times(plain);
    std::printf("%7ld records: exporter %8.2f us/record (%.2f processor, peak %ld kB), plain %7.2f "
                "us/record (%.2f processor, peak %ld kB), exporter/plain %.2f\n",
                records, ours.Wall(), ours.Cpu(), exporterPeakKb, theirs.Wall(), theirs.Cpu(),
                plainPeakKb, turns.Ratio(exporter, plain));
}

int Run() {
    lumarc::bench::PrivateHome home;
    AdSessionPtr session =
        lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::With, L"EXPORTBENCH");
    auto start = std::chrono::steady_clock::now();
    MakeRecords(session);
    std::printf("made %d records in %.1f s\n", kLarge,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    PlainExport plainExport(lumarc::metadata::EngineOf(session.get()).Data().Path().string());
    ExportWay exporter = [&](const Range &range, Pages *keep) {
        return ExportThroughExporter(session, range, keep);
    };
    ExportWay plain = [&](const Range &range, Pages *keep) { return plainExport.Run(range, keep); };
    const Range small = plainExport.RangeOf("SMALL-");
    const Range large{small.first, plainExport.RangeOf("LARGE-").last};

    // The check doubles as the warm-up: the store's files were just written, and the first
    // reader of them pays for the page cache and the write-ahead log alone.
    for (const auto &[size, range] : {std::pair<long, Range>{kSmall, small}, {kLarge, large}}) {
        Pages ours, theirs;
        exporter(range, &ours);
        plain(range, &theirs);
        const std::string difference = FirstDifference(ours, theirs);
        if (!difference.empty()) {
            std::fprintf(stderr,
                         "bundlemove_bench: the plain pages of %ld records are not the exporter's: "
                         "%s\n",
                         size, difference.c_str());
            return 1;
        }
        std::printf("%ld records: the plain writer's %zu pages are the exporter's, character for "
                    "character\n",
                    size, ours.size());
    }

    // Both ways at both sizes, and the exporter over one record (the export's fixed start-up),
    // take turns round after round, so that each figure and each ratio between them meets the
    // same load of the machine.
    Export single(exporter, {small.first, small.first}, 1);
    Export smallExporter(exporter, small, kSmall), smallPlain(plain, small, kSmall);
    Export largeExporter(exporter, large, kLarge), largePlain(plain, large, kLarge);
    lumarc::bench::Turns turns;
    const size_t startUp = single.AddTo(turns);
    const size_t smallOurs = smallExporter.AddTo(turns);
    const size_t smallTheirs = smallPlain.AddTo(turns);
    const size_t largeOurs = largeExporter.AddTo(turns);
    const size_t largeTheirs = largePlain.AddTo(turns);
    turns.Run(kRounds);

    Print(kSmall, turns, smallOurs, smallExporter.PeakKb(), smallTheirs, smallPlain.PeakKb());
    Print(kLarge, turns, largeOurs, largeExporter.PeakKb(), largeTheirs, largePlain.PeakKb());
    std::printf("exporter start-up (an export of one record): %.2f ms (%.2f processor)\n",
                turns.Times(startUp).Wall() / 1000, turns.Times(startUp).Cpu() / 1000);
    // The growth of each round, from that round's own start-up.
    auto growth = [&](const std::vector<double> &startUps, const std::vector<double> &smalls,
                      const std::vector<double> &larges) {
        std::vector<double> pastStartUp, smallPastStartUp;
        for (size_t r = 0; r < startUps.size(); ++r) {
            pastStartUp.push_back(PerRecordPastStartUp(larges[r], startUps[r], kLarge));
            smallPastStartUp.push_back(PerRecordPastStartUp(smalls[r], startUps[r], kSmall));
        }
        return lumarc::bench::MedianRatio(pastStartUp, smallPastStartUp);
    };
    std::printf(
        "exporter time per record without the start-up, 100,000 / 10,000: %.3f "
        "(processor time %.3f; goal: within 15%%)\n",
        growth(turns.Times(startUp).wall, turns.Times(smallOurs).wall, turns.Times(largeOurs).wall),
        growth(turns.Times(startUp).cpu, turns.Times(smallOurs).cpu, turns.Times(largeOurs).cpu));
    std::printf("exporter time per record with the start-up, 100,000 / 10,000:    %.3f\n",
                turns.Ratio(largeOurs, smallOurs));
    std::printf("exporter peak memory, 100,000 / 10,000:     %.3f (goal: within 10%%)\n",
                static_cast<double>(largeExporter.PeakKb()) /
                    static_cast<double>(smallExporter.PeakKb()));
    std::printf("medians of %d rounds of each way at each size; ratios the medians of the rounds' "
                "own\n",
                kRounds);
    const double smallRatio = turns.Ratio(smallOurs, smallTheirs);
    const double largeRatio = turns.Ratio(largeOurs, largeTheirs);
    const double ratio = std::isnan(smallRatio) || std::isnan(largeRatio)
                             ? std::nan("")
                             : std::max(smallRatio, largeRatio);
    lumarc::bench::PrintResult("bundlemove_export", ratio, "<=2.5");
    if (std::isnan(ratio))
        return 1;
    return 0;
}

} // namespace

int main() {
    return lumarc::bench::RunXmlBenchmark("bundlemove_bench", "bundlemove_export", "<=2.5", Run);
}
