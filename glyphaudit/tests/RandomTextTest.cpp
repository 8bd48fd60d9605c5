// Findings on random text judged by python3's codecs: every bad character of every value, with
// its UTF-16 position, and the per-symbol totals and row counts of the summary.
#include "GlyphTestSupport.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <lumarc/text.h>

#include <random>
#include <string>

using namespace glyphaudit_test;

namespace {

// Reads "key<US>column<US>value<RS>" records; prints one line per bad character sorted by key,
// column and position, then one summary line per UTF-16 unit: "U+unit total rows".
const char *kExpected = R"py(
import sys
data = sys.stdin.buffer.read().decode('utf-8')
lines, totals, rows = [], {}, {}
row_units = {}
for record in data.split('\x1e'):
    if not record:
        continue
    key, column, value = record.split('\x1f')
    pos = 0
    for ch in value:
        units = ch.encode('utf-16-le')
        try:
            ok = ch.encode('cp1252').decode('cp1252') == ch
        except UnicodeError:
            ok = False
        if not ok:
            lines.append((int(key), column.upper(), pos, ch, 'U+%04x' % ord(ch)))
            for i in range(0, len(units), 2):
                u = int.from_bytes(units[i:i + 2], 'little')
                totals[u] = totals.get(u, 0) + 1
                row_units.setdefault(int(key), set()).add(u)
        pos += len(units) // 2
for units in row_units.values():
    for u in units:
        rows[u] = rows.get(u, 0) + 1
out = ['%d %s %d %s %s' % l for l in sorted(lines)]
out += ['U+%04x %d %d' % (u, totals[u], rows[u]) for u in sorted(totals) if 0 < u < 0xffff]
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)py";

// The same facts as glyphaudit reported them: the XML report and the console summary.
const char *kActual = R"py(
import sys, re
import xml.etree.ElementTree as ET
out = []
for row in ET.parse(sys.argv[1]).getroot().iter('Row'):
    key = int(row.find('Keylist/Key[@name="K"]').get('value'))
    for column in row.findall('Column'):
        for c in column.findall('char'):
            out.append((key, column.get('name'), int(c.get('pos')), c.get('symbol'), c.get('unicode')))
lines = ['%d %s %d %s %s' % l for l in sorted(out)]
summary = sys.stdin.buffer.read().decode('utf-8')
for m in re.finditer(r'^U\+([0-9a-f]{4})\t[^\t]*\t(\d+)\t(\d+)$', summary, re.M):
    lines.append('U+%s %s %s' % m.groups())
sys.stdout.buffer.write(('\n'.join(lines) + '\n').encode('utf-8'))
)py";

TEST(RandomTextTest, FindingsAndSymbolCountsMatchPythonsCodec) {
    UseSampleStore();
    Sql("CREATE TABLE randomtext (k INTEGER PRIMARY KEY, a TEXT, b TEXT)");
    // Plain letters, characters 1252 has beyond ASCII, and characters it lacks in every plane.
    const std::u32string pool = U"abc xyz09\u00e9\u00fc\u00a0\u20ac\u0160\u2122\u03a9\u0416"
                                U"\u2713\u6f22\u3042\uac00\u0100\u0085\u009f\uff21\U0001F600"
                                U"\U00020000\U0001D11E";
    std::mt19937 random(20261214);
    std::string records;
    for (int key = 1; key <= 120; ++key) {
        std::string values[2];
        for (auto &value : values) {
            std::u32string text;
            int length = static_cast<int>(random() % 12);
            for (int i = 0; i < length; ++i)
                text += pool[random() % pool.size()];
            value = lumarc::text::ToUtf8(std::wstring(text.begin(), text.end()));
        }
        Sql("INSERT INTO randomtext VALUES (" + std::to_string(key) + ", ?1, ?2)",
            {values[0], values[1]});
        records += std::to_string(key) +
                   "\x1f"
                   "a\x1f" +
                   values[0] + "\x1e";
        records += std::to_string(key) +
                   "\x1f"
                   "b\x1f" +
                   values[1] + "\x1e";
    }
    std::string report = ReportPath("random.xml");
    Outcome run = RunInProcess(AnalyzeWords("1252", report, {"-xml", "randomtext"}));
    ASSERT_EQ(run.status, 0) << run.out;
    std::string expected = Python(kExpected, {}, records);
    EXPECT_GT(expected.size(), 1000u) << "the random text holds many bad characters";
    EXPECT_EQ(Python(kActual, {report}, run.out), expected);
}

} // namespace
