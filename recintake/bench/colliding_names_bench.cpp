// Benchmark of one record's import when its field names are made to share one hash: a record of
// the ten usual fields and N more names (empty, so the importer reads, keeps and drops them and
// the record is stored), the N names all with one 32-bit FNV-1a hash against N names of the same
// lengths with ordinary hashes. Both packets are made before the clock starts; the two imports
// take turns round after round (Turns), each figure is the median of the rounds and the result
// the median of the rounds' ratios. The result compares processor time, which a busy machine's
// scheduler and disk do not add to; the wall-clock figures are printed beside it.
//
// Usage: recintake_colliding_names_bench [N] (default 40,000). The last line is
// "result recintake_colliding_names <colliding time / distinct time> <=2".
#include "AdImporter.h"

#include "BenchSupport.h"
#include "SampleSession.h"
#include "testing/colliding_names.h"

#include <AdSession.h>

#include <lumarc/text.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 9;

std::wstring Packet(int serial, const std::vector<std::wstring> &names) {
    std::wstring out = L"<records><record>";
    const std::wstring n = std::to_wstring(serial);
    const std::pair<const wchar_t *, std::wstring> fields[] = {
        {L"headline", L"COLLIDE-" + n},
        {L"description", L"Description of record " + n},
        {L"problem_description", L"Problem " + n},
        {L"severity", L"2-Major"},
        {L"priority", L"1"},
        {L"resolution", L"none"},
        {L"platform", L"Linux"},
        {L"due_date", L"2024-01-01 10:00:00"},
        {L"owner", L"bob"},
        {L"customer", L"Acme Corp"}};
    for (const auto &field : fields)
        out += std::wstring(L"<f name=\"") + field.first + L"\">" + field.second + L"</f>";
    for (const std::wstring &name : names)
        out += L"<f name=\"" + name + L"\"></f>";
    return out + L"</record></records>";
}

[[noreturn]] void Refuse(const std::string &why) {
    lumarc::bench::Refuse("recintake_colliding_names_bench", {{"recintake_colliding_names", "<=2"}},
                          why);
}

// Imports `packet`; a refusal ends the program.
void Import(AdImporter &importer, const std::wstring &packet) {
    const CString answer = importer.Import(packet.c_str());
    if (!answer.IsEmpty()) {
        Refuse("import refused: " + lumarc::text::ToUtf8(answer.GetString()));
    }
}

} // namespace

int main(int argc, char **argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 40000;
    if (count < 1) {
        std::fprintf(stderr, "usage: %s [names per record]\n", argv[0]);
        return 2;
    }
    lumarc::bench::PrivateHome home;
    AdSessionPtr session =
        lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::With, L"BENCH");
    AdImporter importer;
    importer.SetSession(session);
    if (!importer
             .Import(L"<configuration><record_type name=\"Defect\"/>"
                     L"<original_id name=\"headline\"/><import_data name=\"record\"/>"
                     L"</configuration>")
             .IsEmpty()) {
        std::fprintf(stderr, "the configuration packet was refused\n");
        return 1;
    }

    const std::vector<std::wstring> colliding =
        lumarc::testing::NamesWithOneHash(static_cast<size_t>(count));
    const std::vector<std::wstring> distinct =
        lumarc::testing::NamesOfTheSameLength(static_cast<size_t>(count));
    // What is measured must be what it claims: different names, one hash against many.
    std::set<uint32_t> collidingHashes, distinctHashes;
    for (const std::wstring &name : colliding)
        collidingHashes.insert(lumarc::testing::Fnv1a(name));
    for (const std::wstring &name : distinct)
        distinctHashes.insert(lumarc::testing::Fnv1a(name));
    if (std::set<std::wstring>(colliding.begin(), colliding.end()).size() != colliding.size() ||
        collidingHashes.size() != 1 || distinctHashes.size() < distinct.size() / 2) {
        Refuse("the names are not what this benchmark needs");
    }
    std::vector<std::wstring> collidingPackets, distinctPackets;
    for (int round = 0; round <= kRounds; ++round) {
        collidingPackets.push_back(Packet(2 * round, colliding));
        distinctPackets.push_back(Packet(2 * round + 1, distinct));
    }
    std::printf("%ld names a record; packets of %zu and %zu characters\n", count,
                collidingPackets[0].size(), distinctPackets[0].size());

    // A first pair unmeasured: the store's statements and the importer's storage are made once.
    Import(importer, distinctPackets[kRounds]);
    Import(importer, collidingPackets[kRounds]);
    lumarc::bench::Turns turns;
    const size_t distinctImport =
        turns.Add(1, [&](int round) { Import(importer, distinctPackets[round]); });
    const size_t collidingImport =
        turns.Add(1, [&](int round) { Import(importer, collidingPackets[round]); });
    turns.Run(kRounds);
    turns.Times(collidingImport).Print("one record, names with one hash");
    turns.Times(distinctImport).Print("one record, names with their own hashes");
    std::printf("wall clock, names with one hash / names with their own: %.3f (the median of the "
                "rounds' ratios)\n",
                turns.Ratio(collidingImport, distinctImport));
    const double ratio = turns.CpuRatio(collidingImport, distinctImport);
    if (std::isnan(ratio))
        Refuse("nothing was measured");
    lumarc::bench::PrintResult("recintake_colliding_names", ratio, "<=2");
    return 0;
}
