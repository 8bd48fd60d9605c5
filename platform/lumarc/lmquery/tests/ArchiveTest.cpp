// The archive forms: strings in a charset's bytes, the text forms of the enumerations, and query
// definitions stored into and read back from archives and ".qry" files.
#include "QueryFixture.h"

#include <AdArchive.h>

#include "lumarc/text.h"
#include "testing/test_support.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace lumarc::query::testing {
namespace {

std::vector<BYTE> Store(const AdCharset &charset, const CString &text) {
    CMemFile memory;
    {
        CMbcsArchive archive(&memory, CArchive::store, 4096, charset);
        archive << text;
        archive.Close();
    }
    return TakeBytes(memory);
}

CString Load(const AdCharset &charset, std::vector<BYTE> bytes) {
    CMemFile memory(bytes.data(), static_cast<UINT>(bytes.size()));
    CMbcsArchive archive(&memory, CArchive::load, 4096, charset);
    CString text;
    archive >> text;
    return text;
}

TEST(MbcsArchiveTest, StringsAreCharsetBytesAndFallBackToUnicodeWhenTheCharsetLacksOne) {
    AdCharset latin(1252);
    // "é" is one byte in 1252: length byte 2, then 0x63 0xE9, no Unicode marker.
    EXPECT_EQ(Store(latin, L"c\u00e9"), (std::vector<BYTE>{2, 0x63, 0xE9}));
    EXPECT_EQ(Load(latin, Store(latin, L"c\u00e9")), CString(L"c\u00e9"));

    // Japanese is not in 1252: the Unicode form keeps it whole.
    std::vector<BYTE> wide = Store(latin, L"\u65e5\u672c");
    ASSERT_GE(wide.size(), 3u);
    EXPECT_EQ(wide[0], 0xFF);
    EXPECT_EQ(Load(latin, wide), CString(L"\u65e5\u672c"));

    // The same text in a charset that holds it stays narrow.
    AdCharset japanese(932);
    std::vector<BYTE> narrow = Store(japanese, L"\u65e5\u672c");
    EXPECT_EQ(narrow.size(), 5u);
    EXPECT_EQ(Load(japanese, narrow), CString(L"\u65e5\u672c"));
    EXPECT_EQ(Load(latin, Store(latin, L"")), CString());
}

TEST(MbcsArchiveTest, StringArraysGoThroughTheCharsetToo) {
    AdCharset latin(1252);
    CMemFile memory;
    CStringArray written;
    written.Add(L"owner.login");
    written.Add(L"na\u00efve");
    {
        AdArchive archive(&memory, CArchive::store, 4096, latin);
        written.Serialize(archive);
        archive.Close();
    }
    memory.SeekToBegin();
    AdArchive archive(&memory, CArchive::load, 4096, latin);
    CStringArray read;
    read.Serialize(archive);
    ASSERT_EQ(read.GetSize(), 2);
    EXPECT_EQ(read[1], CString(L"na\u00efve"));
}

TEST(QueryTextTest, EveryTextFormReadsBackAndUnknownTextsThrow) {
    struct Pair {
        CString (*write)(int);
        int (*read)(const wchar_t *);
        std::vector<int> values;
    };
    const Pair pairs[] = {
        {AdCompOpToString, AdStringToCompOp, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {AdBoolOpToString, AdStringToBoolOp, {1, 2}},
        {AdSortToString, AdStringToSort, {0, 1, 2}},
        {AdDbFunctionToString, AdStringToDbFunction, {0, 1, 2, 3, 4}},
        {AdDbAggregateToString, AdStringToDbAggregate, {0, 1, 2, 3, 4, 5}},
        {AdTrendTypeToString, AdStringToTrendType, {0, 1, 2, 3}},
    };
    for (const Pair &pair : pairs) {
        std::vector<CString> seen;
        for (int value : pair.values) {
            CString text = pair.write(value);
            ASSERT_FALSE(text.IsEmpty()) << value;
            for (const CString &other : seen)
                EXPECT_NE(text, other) << "two values share a text";
            seen.push_back(text);
            EXPECT_EQ(pair.read(text), value) << Narrow(text.GetString());
            CString lower = text;
            lower.MakeLower();
            EXPECT_EQ(pair.read(lower), value);
        }
        EXPECT_EQ(MessageOf([&] { pair.read(L"no such word"); }), kUnknownText);
        EXPECT_EQ(pair.write(99), CString());
    }
    EXPECT_EQ(AdStringToCompOp(AdCompOpToString(AD_COMP_OP_IN)), AD_COMP_OP_IN);
}

class QuerySerialisationTest : public QueryTest {
protected:
    // A definition that uses every part: fields with every setting, a nested filter tree with a
    // prompted comparison, trend settings with the trend filter, and a chart part.
    AdQueryDefPtr FullQuery() {
        AdQueryDefPtr query = BuildQueryDef(session_, defects_, 1);
        AdQueryFieldDef *id = query->BuildField(L"id");
        id->SetSortType(AD_SORT_DESC);
        id->SetSortOrder(2);
        AdQueryFieldDef *owner = query->BuildField(L"owner.login");
        owner->SetLabel(L"Besitzer \u00fc\u65e5");
        owner->SetIsShown(0);
        AdQueryFieldDef *due = query->BuildField(L"due_date");
        due->SetIsGroupBy(1);
        due->SetFunction(AD_FUNCTION_YEAR);
        query->BuildField(L"priority")->SetAggregate(AD_AGGREGATE_AVERAGE);
        AdFilterNode *top = query->BuildFilter(nullptr, AD_BOOL_OP_OR, 0);
        query->BuildFilter(top, L"severity", AD_COMP_OP_IN, L"1-Critical")->AddValue(L"2-Major");
        AdFilterNode *inner = query->BuildFilter(top, AD_BOOL_OP_AND, 0);
        AdFieldFilter *prompted = query->BuildFilter(inner, L"headline", AD_COMP_OP_LIKE, nullptr);
        prompted->SetPrompt(L"Words?");
        prompted->SetUseExpressionEditor(1);
        query->SetTrendType(AD_TREND_AGING);
        query->SetTrendStartDate(L"2024-01-01");
        query->SetTrendIntervalFunc(AD_FUNCTION_WEEK);
        query->SetTrendIntervalCount(6);
        query->BuildTrendField(defects_->GetFieldPath(L"State", 0));
        query->BuildTrendFilter(nullptr, defects_->GetFieldPath(L"State", 0), AD_COMP_OP_IN,
                                L"Opened");
        AdChartDef *chart = query->GetChartDef();
        chart->ChartType = 3;
        chart->Title = L"Open by severity";
        chart->Threshold = 1;
        chart->Percentile = 12.5;
        chart->Cutoff = 37.25;
        chart->DataAreaColor = 0x00112233;
        chart->XField = L"severity";
        query->SetDeclaredSQL(L"");
        query->SetDbIdFirst(1);
        return query;
    }

    // What a definition says, as one text, so two definitions compare whole.
    static std::wstring Describe(const AdQueryDefPtr &query) {
        std::wstring text = query->GetPrimaryEntity()->GetName().GetString();
        for (int i = 1; i <= query->GetFieldCount(); ++i) {
            AdQueryFieldDef *field = query->GetField(i);
            text += L"|" + std::wstring(field->GetFieldPath()->GetName()) + L"," +
                    std::wstring(field->GetLabelValue()) + L"," +
                    std::to_wstring(field->GetIsShown()) + std::to_wstring(field->GetSortType()) +
                    std::to_wstring(field->GetSortOrder()) +
                    std::to_wstring(field->GetAggregate()) + std::to_wstring(field->IsGroupBy()) +
                    std::to_wstring(field->GetFunction());
        }
        std::function<void(const AdFilterNode *)> node = [&](const AdFilterNode *n) {
            if (!n) {
                text += L"-";
                return;
            }
            if (auto *f = dynamic_cast<const AdFieldFilter *>(n)) {
                text += L"[" + std::wstring(f->GetFieldPath()->GetName()) + L" " +
                        std::wstring(AdCompOpToString(f->GetCompOp())) + L" p=" +
                        std::wstring(f->GetPrompt()) + L" e=" +
                        std::to_wstring(f->GetUseExpressionEditor()) +
                        (f == query->GetTrendFilter() ? L" trend" : L"");
                for (INT_PTR v = 0; v < f->GetValues().GetSize(); ++v)
                    text += L" '" + std::wstring(f->GetValues()[v]) + L"'";
                text += L"]";
                return;
            }
            // Appended in place: the widest definitions have a million groups.
            const CString op = AdBoolOpToString(n->GetBoolOp());
            text += L'(';
            text.append(op.GetString(), static_cast<size_t>(op.GetLength()));
            for (int c = 0; c < n->NumChildren(); ++c)
                node(n->GetChild(c));
            text += L")";
        };
        node(query->GetTopFilterNode());
        text += L"|trend " + std::to_wstring(query->GetTrendType()) + L" " +
                std::wstring(query->GetTrendStartDate()) + L" " +
                std::to_wstring(query->GetTrendIntervalFunc()) + L" " +
                std::to_wstring(query->GetTrendIntervalCount()) + L" " +
                (query->GetTrendField() ? std::wstring(query->GetTrendField()->GetName()) : L"");
        text += L"|dbidfirst " + std::to_wstring(query->GetDbIdFirst());
        if (AdChartDef *chart = query->GetChartDef())
            text += L"|chart " + std::to_wstring(chart->ChartType) + L" " +
                    std::wstring(chart->Title) + L" " + std::to_wstring(chart->Threshold) + L" " +
                    std::to_wstring(chart->Percentile) + L" " + std::to_wstring(chart->Cutoff) +
                    L" " + std::to_wstring(chart->DataAreaColor) + L" " +
                    std::wstring(chart->XField);
        return text;
    }

    // How the writer treats a definition (defined with the limits below).
    void ExpectKeptOrRefused(const AdQueryDefPtr &query, const std::string &file, int refusal,
                             const char *filter);

    AdQueryDefPtr LoadFromArchive(std::vector<BYTE> bytes) {
        CMemFile memory(bytes.data(), static_cast<UINT>(bytes.size()));
        AdArchive archive(&memory, CArchive::load, 4096, session_->GetDataCharset());
        return OpenQueryDef(session_, archive);
    }
};

TEST_F(QuerySerialisationTest, ArchiveRoundTripKeepsEveryPart) {
    AdQueryDefPtr query = FullQuery();
    AdQueryDefPtr loaded = LoadFromArchive(StoreInArchive(query));
    ASSERT_TRUE(loaded != nullptr);
    EXPECT_EQ(Describe(loaded), Describe(query));
    EXPECT_TRUE(loaded->IsChart());
    EXPECT_TRUE(loaded->HasPromptedFilters());
    // The loaded definition runs like the original.
    EXPECT_EQ(loaded->GetSQL(), query->GetSQL());
}

TEST_F(QuerySerialisationTest, QryFileRoundTripAndRefusals) {
    std::string folder = lumarc::testing::MakeScratchDir("qry");
    std::wstring path = std::wstring(folder.begin(), folder.end()) + L"/saved.qry";
    AdQueryDefPtr query = FullQuery();
    query->Export(path.c_str(), 0);
    AdQueryDefPtr loaded = OpenQueryDef(session_, path.c_str(), 0, nullptr, 1, nullptr);
    ASSERT_TRUE(loaded != nullptr);
    EXPECT_EQ(Describe(loaded), Describe(query));

    std::string content = lumarc::testing::ReadFile(folder + "/saved.qry");
    ASSERT_GT(content.size(), 12u);
    EXPECT_EQ(content.substr(0, 5), "LMQRY");

    lumarc::testing::WriteFile(folder + "/text.qry", "SELECT 1");
    std::wstring text = std::wstring(folder.begin(), folder.end()) + L"/text.qry";
    EXPECT_EQ(MessageOf([&] { OpenQueryDef(session_, text.c_str()); }), kNotAQueryFile);
    // A file cut short is damaged data, not a crash.
    lumarc::testing::WriteFile(folder + "/cut.qry", content.substr(0, content.size() / 2));
    std::wstring cut = std::wstring(folder.begin(), folder.end()) + L"/cut.qry";
    EXPECT_EQ(MessageOf([&] { OpenQueryDef(session_, cut.c_str()); }), kDamagedData);

    // What cannot be read as a file is the platform's file error (archive error for one larger
    // than any definition); only a regular file is read, without waiting on a FIFO nor spinning
    // on a file that answers "try again" (the kernel log: refused on opening unless run as the
    // super user, who reads what is there and is then told to wait).
    namespace fs = std::filesystem;
    fs::create_directory(folder + "/folder.qry");
    ASSERT_EQ(::mkfifo((folder + "/fifo.qry").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", folder + "/endless.qry");
    fs::create_symlink("/proc/kmsg", folder + "/kernel-log.qry");
    lumarc::testing::WriteFile(folder + "/huge.qry", content);
    fs::resize_file(folder + "/huge.qry", 300u * 1024 * 1024);
    struct Case {
        const char *file;
        CRuntimeClass *kind;
        int cause;
    };
    const Case cases[] = {
        {"none.qry", RUNTIME_CLASS(CFileException), CFileException::fileNotFound},
        {"folder.qry", RUNTIME_CLASS(CFileException), CFileException::accessDenied},
        {"fifo.qry", RUNTIME_CLASS(CFileException), CFileException::accessDenied},
        {"endless.qry", RUNTIME_CLASS(CFileException), CFileException::accessDenied},
        {"kernel-log.qry", RUNTIME_CLASS(CFileException), CFileException::accessDenied},
        {"huge.qry", RUNTIME_CLASS(CArchiveException), CArchiveException::bufferFull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = folder + "/" + c.file;
        try {
            OpenQueryDef(session_, lumarc::text::FromUtf8(file).c_str());
            ADD_FAILURE() << "read";
        } catch (CException *caught) {
            EXPECT_EQ(caught->GetRuntimeClass(), c.kind);
            if (auto *fileError = dynamic_cast<CFileException *>(caught)) {
                EXPECT_EQ(fileError->m_cause, c.cause);
                EXPECT_EQ(fileError->m_strFileName, CString(lumarc::text::FromUtf8(file).c_str()));
            } else if (auto *archiveError = dynamic_cast<CArchiveException *>(caught)) {
                EXPECT_EQ(archiveError->m_cause, c.cause);
            }
            caught->Delete();
        }
    }
}

// The levels of filter a stored definition keeps: a top node and 200 below it.
constexpr int kDeepestFilter = 201;
// The most a definition holds of fields, of conditions in one group and of values in one
// condition.
constexpr int kMostOfEach = 1000000;

// Groups nested `levels` deep, each the only child of the one above, AND and OR in turn from
// `top` down; the deepest is a comparison, or an empty group when `comparison` is false.
void Nest(AdQueryDef &query, int levels, AdBoolOp_t top, bool comparison = true) {
    AdFilterNode *node = nullptr;
    const AdBoolOp_t other = top == AD_BOOL_OP_AND ? AD_BOOL_OP_OR : AD_BOOL_OP_AND;
    for (int level = 1; level < levels; ++level)
        node = query.BuildFilter(node, level % 2 ? top : other, 0);
    if (comparison)
        query.BuildFilter(node, L"severity", AD_COMP_OP_EQ, L"1-Critical");
    else
        query.BuildFilter(node, top, 0);
}

// What the outside reader says of the file's filter: its levels and its comparisons.
std::string FilterOfFile(const std::string &file) {
    const lumarc::testing::ProcessResult read =
        lumarc::testing::RunProcess({lumarc::testing::Python(), QUERY_READER, file});
    EXPECT_EQ(read.status, 0) << read.err;
    const size_t at = read.out.find("filter\t");
    return at == std::string::npos ? "" : read.out.substr(at, read.out.find('\n', at) - at);
}

// How the writer treats a definition: one it keeps is stored into an archive and exported to
// `file`, and both read back whole, the outside reader finding `filter` in the file; one it refuses
// is refused with `refusal`'s message before anything is written, so the archive stays empty, the
// file at the path keeps its bytes and no temporary is left in its folder.
void QuerySerialisationTest::ExpectKeptOrRefused(const AdQueryDefPtr &query,
                                                 const std::string &file, int refusal,
                                                 const char *filter) {
    const std::wstring path = lumarc::text::FromUtf8(file);
    const std::string earlier = lumarc::testing::ReadFile(file);
    CMemFile memory(1024 * 1024); // grown in large steps: the widest rows take megabytes
    EXPECT_EQ(MessageOf([&] {
                  AdArchive archive(&memory, CArchive::store, 4096, session_->GetDataCharset());
                  query->Serialize(archive);
                  archive.Close();
              }),
              refusal);
    EXPECT_EQ(MessageOf([&] { query->Export(path.c_str(), 0); }), refusal);
    if (refusal != 0) {
        EXPECT_EQ(memory.GetLength(), 0u) << "nothing written";
        EXPECT_TRUE(lumarc::testing::ReadFile(file) == earlier) << "the earlier file kept";
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  1)
            << "no temporary left";
        return;
    }
    const std::wstring described = Describe(query);
    AdQueryDefPtr loaded = LoadFromArchive(TakeBytes(memory));
    ASSERT_TRUE(loaded != nullptr);
    EXPECT_TRUE(Describe(loaded) == described);
    loaded = nullptr;
    EXPECT_EQ(FilterOfFile(file), filter);
    AdQueryDefPtr opened = OpenQueryDef(session_, path.c_str());
    ASSERT_TRUE(opened != nullptr);
    EXPECT_TRUE(Describe(opened) == described);
}

// A definition is written only in a shape its reader takes back: the deepest filter is stored and
// read back whole, from an archive and from a ".qry" file; one level more is refused with its own
// message before anything is written. The reader refuses the same level.
TEST_F(QuerySerialisationTest, ADefinitionIsStoredOnlyInAShapeItsReaderTakesBack) {
    const std::string folder = lumarc::testing::MakeScratchDir("limits");
    const std::string file = folder + "/item.qry";
    const std::wstring path = lumarc::text::FromUtf8(file);

    struct Shape {
        const char *name;
        std::function<void(AdQueryDef &)> build;
        int refusal;        // 0: kept
        const char *filter; // what the outside reader finds in the file of a kept definition
    };
    const Shape shapes[] = {
        {"the deepest filter", [](AdQueryDef &q) { Nest(q, kDeepestFilter, AD_BOOL_OP_AND); }, 0,
         "filter\t201\t1"},
        {"a filter a level deeper",
         [](AdQueryDef &q) { Nest(q, kDeepestFilter + 1, AD_BOOL_OP_AND); }, kFilterTooDeep, ""},
        {"the deepest filter ending in an empty group",
         [](AdQueryDef &q) { Nest(q, kDeepestFilter, AD_BOOL_OP_OR, false); }, 0, "filter\t201\t0"},
        {"an empty group a level deeper",
         [](AdQueryDef &q) { Nest(q, kDeepestFilter + 1, AD_BOOL_OP_OR, false); }, kFilterTooDeep,
         ""},
        // The trend filter needs an AND top: over an OR top it adds one, a level more.
        {"the trend filter's new top over a filter a level less deep",
         [this](AdQueryDef &q) {
             Nest(q, kDeepestFilter - 1, AD_BOOL_OP_OR);
             q.BuildTrendFilter(nullptr, defects_->GetFieldPath(L"State", 0), AD_COMP_OP_IN,
                                L"Opened");
         },
         0, "filter\t201\t2"},
        {"the trend filter's new top over the deepest filter",
         [this](AdQueryDef &q) {
             Nest(q, kDeepestFilter, AD_BOOL_OP_OR);
             q.BuildTrendFilter(nullptr, defects_->GetFieldPath(L"State", 0), AD_COMP_OP_IN,
                                L"Opened");
         },
         kFilterTooDeep, ""},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Each row finds a small definition's file at the path.
        DefectQuery({L"id"})->Export(path.c_str(), 0);
        AdQueryDefPtr query = DefectQuery({L"headline"});
        shape.build(*query);
        ExpectKeptOrRefused(query, file, shape.refusal, shape.filter);
    }

    // The reader stops at the same level: the deepest filter's archive with one group more
    // spliced in above it (where the two archives first differ, the shallower one has its
    // comparison) is refused as damaged.
    auto archived = [&](int levels) {
        AdQueryDefPtr query = DefectQuery({L"headline"});
        Nest(*query, levels, AD_BOOL_OP_AND);
        return StoreInArchive(query);
    };
    const std::vector<BYTE> shallower = archived(kDeepestFilter - 1);
    std::vector<BYTE> deeper = archived(kDeepestFilter);
    const auto differ = std::mismatch(shallower.begin(), shallower.end(), deeper.begin());
    const size_t at = static_cast<size_t>(differ.first - shallower.begin());
    const size_t group = deeper.size() - shallower.size();
    ASSERT_LT(at + group, deeper.size());
    ASSERT_TRUE(LoadFromArchive(deeper) != nullptr);
    const std::vector<BYTE> record(deeper.begin() + static_cast<long>(at),
                                   deeper.begin() + static_cast<long>(at + group));
    deeper.insert(deeper.begin() + static_cast<long>(at), record.begin(), record.end());
    EXPECT_EQ(MessageOf([&] { LoadFromArchive(deeper); }), kDamagedData);
}

// The widest group the reader counts: a million members, each an empty group. The definition is
// made, stored into an archive and exported to a ".qry" file once for the suite; its cases read
// what was written.
class WidestGroupTest : public QuerySerialisationTest {
protected:
    struct Written {
        std::vector<BYTE> archive; // empty when the writer refused it
        std::string file;          // the ".qry" file's bytes
        std::wstring described;
        int archiveRefusal = 0;
        int fileRefusal = 0;
    };

    static void SetUpTestSuite() {
        store::testing::SampleStore();
        AdSessionPtr session = metadata::testing::LogOn(sample::kAlice);
        AdQueryDefPtr query = BuildQueryDef(session, GetEntityDef(session, L"Defect"), 0);
        query->BuildField(L"headline");
        AdFilterNode *any = query->BuildFilter(nullptr, AD_BOOL_OP_OR, 0);
        for (int i = 0; i < kMostOfEach; ++i)
            query->BuildFilter(any, AD_BOOL_OP_AND, 0);
        auto written = std::make_unique<Written>();
        CMemFile memory(1024 * 1024); // grown in large steps: the archive takes megabytes
        written->archiveRefusal = MessageOf([&] {
            AdArchive archive(&memory, CArchive::store, 4096, session->GetDataCharset());
            query->Serialize(archive);
            archive.Close();
        });
        written->archive = TakeBytes(memory);
        const std::string file = lumarc::testing::MakeScratchDir("widest") + "/widest.qry";
        written->fileRefusal =
            MessageOf([&] { query->Export(lumarc::text::FromUtf8(file).c_str(), 0); });
        written->file = lumarc::testing::ReadFile(file);
        written->described = Describe(query);
        written_ = std::move(written);
    }
    static void TearDownTestSuite() { written_.reset(); }

    void SetUp() override {
        QuerySerialisationTest::SetUp();
        ASSERT_NE(written_, nullptr);
        ASSERT_EQ(written_->archiveRefusal, 0);
        ASSERT_EQ(written_->fileRefusal, 0);
    }

    // The suite's file, written again into the case's own folder; its path.
    std::string FileOfTheSuite() {
        const std::string file = lumarc::testing::MakeScratchDir("widest") + "/widest.qry";
        lumarc::testing::WriteFile(file, written_->file);
        return file;
    }

    static inline std::unique_ptr<Written> written_;
};

// The archive and the file hold the same definition: the file is the archive behind its header
// (the definition's texts are ASCII, the same bytes in either charset); the outside reader finds
// one group below the top and no comparison.
TEST_F(WidestGroupTest, IsStoredAsItsOutsideReaderReadsIt) {
    const std::vector<BYTE> &archive = written_->archive;
    const std::string &file = written_->file;
    ASSERT_GT(archive.size(), static_cast<size_t>(kMostOfEach));
    ASSERT_GT(file.size(), archive.size());
    EXPECT_TRUE(std::equal(archive.begin(), archive.end(),
                           file.end() - static_cast<long>(archive.size()),
                           [](BYTE a, char b) { return a == static_cast<BYTE>(b); }))
        << "the file holds the archive";
    EXPECT_EQ(FilterOfFile(FileOfTheSuite()), "filter\t2\t0");
}

// The reader takes the million members back whole, from the archive and from the file.
TEST_F(WidestGroupTest, IsReadBackWholeFromTheArchive) {
    AdQueryDefPtr loaded = LoadFromArchive(written_->archive);
    ASSERT_TRUE(loaded != nullptr);
    EXPECT_TRUE(Describe(loaded) == written_->described);
}

TEST_F(WidestGroupTest, IsReadBackWholeFromTheFile) {
    AdQueryDefPtr opened = OpenQueryDef(session_, lumarc::text::FromUtf8(FileOfTheSuite()).c_str());
    ASSERT_TRUE(opened != nullptr);
    EXPECT_TRUE(Describe(opened) == written_->described);
}

// One member more is refused before anything is written.
TEST_F(WidestGroupTest, AGroupWithAMemberMoreIsRefused) {
    const std::string file = FileOfTheSuite();
    AdQueryDefPtr query = DefectQuery({L"headline"});
    AdFilterNode *any = query->BuildFilter(nullptr, AD_BOOL_OP_OR, 0);
    for (int i = 0; i <= kMostOfEach; ++i)
        query->BuildFilter(any, AD_BOOL_OP_AND, 0);
    ExpectKeptOrRefused(query, file, kTooManyToStore, "");
}

// A condition with a value more, or a definition with a field more, than the reader counts is
// refused before anything is written.
TEST_F(QuerySerialisationTest, AValueOrAFieldMoreThanTheReaderCountsIsRefused) {
    const std::string folder = lumarc::testing::MakeScratchDir("most");
    const std::string file = folder + "/item.qry";
    DefectQuery({L"id"})->Export(lumarc::text::FromUtf8(file).c_str(), 0);
    {
        SCOPED_TRACE("a condition with a value more");
        AdQueryDefPtr query = DefectQuery({L"headline"});
        AdFieldFilter *in = query->BuildFilter(nullptr, L"id", AD_COMP_OP_IN, nullptr);
        for (int i = 0; i <= kMostOfEach; ++i)
            in->AddValue(L"7");
        ExpectKeptOrRefused(query, file, kTooManyToStore, "");
    }
    SCOPED_TRACE("a field more");
    AdQueryDefPtr query = DefectQuery({L"headline"});
    AdFieldPath *id = query->PathOf(L"id");
    while (query->GetFieldCount() <= kMostOfEach)
        query->BuildField(id);
    ExpectKeptOrRefused(query, file, kTooManyToStore, "");
}

// The refusals say what a person can change, with the limit as a person counts it.
TEST_F(QuerySerialisationTest, TheRefusalsNameTheLimit) {
    AdQueryDefPtr deep = DefectQuery({L"headline"});
    Nest(*deep, kDeepestFilter + 1, AD_BOOL_OP_AND);
    EXPECT_EQ(Narrow(FailureOf([&] { StoreInArchive(deep); })),
              "The query cannot be stored: its filter nests more than 201 levels deep. Move some "
              "conditions out of their AND and OR groups.");
    AdQueryDefPtr wide = DefectQuery({L"headline"});
    AdFieldFilter *in = wide->BuildFilter(nullptr, L"id", AD_COMP_OP_IN, nullptr);
    for (int i = 0; i <= kMostOfEach; ++i)
        in->AddValue(L"7");
    EXPECT_EQ(Narrow(FailureOf([&] { StoreInArchive(wide); })),
              "The query cannot be stored: it has more than 1000000 values in one condition.");
}

// A ".qry" file is read up to 16 MiB: the export writes a definition whose file is exactly that
// long, and refuses one a byte longer, keeping the file at the path, with a message naming it.
// The file's length is counted in bytes, not characters: the values are made of characters that
// take three bytes each in the file's UTF-8, so that a third as many characters fill it.
TEST_F(QuerySerialisationTest, AQueryFileIsWrittenOnlyAsLongAsItsReaderTakes) {
    const std::string folder = lumarc::testing::MakeScratchDir("qry");
    const std::string file = folder + "/long.qry";
    const std::wstring path = lumarc::text::FromUtf8(file);
    constexpr size_t kLongest = 16u * 1024 * 1024;
    // Values of 255 to 65533 bytes take three bytes of length in front of their text.
    constexpr size_t kValue = 60000;
    constexpr size_t kLengthBytes = 3;
    constexpr size_t kShortest = 0xFF;
    constexpr wchar_t kThreeBytes = L'\u3042';
    constexpr size_t kCharacterBytes = 3;

    AdQueryDefPtr query = DefectQuery({L"headline"});
    AdFieldFilter *in = query->BuildFilter(nullptr, L"headline", AD_COMP_OP_IN, nullptr);
    query->Export(path.c_str(), 0);
    const size_t empty = lumarc::testing::ReadFile(file).size();
    // A value of `bytes` bytes in the file: three-byte characters, then up to two ASCII ones.
    auto value = [&](size_t bytes) {
        return CString(kThreeBytes, static_cast<int>(bytes / kCharacterBytes)) +
               CString(L'y', static_cast<int>(bytes % kCharacterBytes));
    };
    // Values that fill the file to `size`: whole ones, then one of kShortest or more.
    const CString whole = value(kValue);
    auto fill = [&](size_t size) {
        in->ClearValues();
        size_t left = size - empty;
        for (; left >= (kLengthBytes + kValue) + (kLengthBytes + kShortest);
             left -= kLengthBytes + kValue)
            in->AddValue(whole);
        in->AddValue(value(left - kLengthBytes));
    };

    fill(kLongest);
    query->Export(path.c_str(), 0);
    const std::string longest = lumarc::testing::ReadFile(file);
    EXPECT_EQ(longest.size(), kLongest);
    AdQueryDefPtr read = OpenQueryDef(session_, path.c_str());
    ASSERT_TRUE(read != nullptr);
    const auto *readIn = dynamic_cast<AdFieldFilter *>(read->GetTopFilterNode());
    ASSERT_NE(readIn, nullptr);
    ASSERT_EQ(readIn->GetValues().GetSize(), in->GetValues().GetSize());
    for (INT_PTR i = 0; i < in->GetValues().GetSize(); ++i)
        ASSERT_TRUE(readIn->GetValues()[i] == in->GetValues()[i]) << i;

    fill(kLongest + 1);
    EXPECT_EQ(Narrow(FailureOf([&] { query->Export(path.c_str(), 0); })),
              "The query cannot be written to \"" + file +
                  "\": a query file holds at most 16777216 bytes.");
    EXPECT_TRUE(lumarc::testing::ReadFile(file) == longest) << "the earlier file kept";
}

TEST_F(QuerySerialisationTest, EmptyArchiveGivesNullAndDamagedBytesThrow) {
    EXPECT_TRUE(LoadFromArchive({}) == nullptr);
    std::vector<BYTE> bytes = StoreInArchive(FullQuery());
    bytes[0] ^= 0xFF;
    EXPECT_EQ(MessageOf([&] { LoadFromArchive(bytes); }), kDamagedData);
    // A field path the schema does not know is refused with its name.
    AdQueryDefPtr query = DefectQuery({L"headline"});
    std::vector<BYTE> stored = StoreInArchive(query);
    std::string raw(stored.begin(), stored.end());
    size_t at = raw.find("headline");
    ASSERT_NE(at, std::string::npos);
    stored[at] = 'X';
    std::wstring failure = FailureOf([&] { LoadFromArchive(stored); });
    EXPECT_NE(failure.find(L"Xeadline"), std::wstring::npos) << Narrow(failure);
}

// The form archives had before the pie cutoff became a decimal: version 1, and the chart part ends
// with the percentile (the cutoff only in its whole-number slot). The chart part ends the archive,
// so the current form without its last decimal and with version 1 is exactly that form.
std::vector<BYTE> FirstVersionOf(std::vector<BYTE> bytes) {
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 2) << "the current archive version";
    bytes[4] = 1;
    bytes[5] = 0;
    bytes.resize(bytes.size() - sizeof(double));
    return bytes;
}

TEST_F(QuerySerialisationTest, DecimalCutoffAndPercentileRoundTripAndOldWholeNumberFormsStillRead) {
    std::string folder = lumarc::testing::MakeScratchDir("qry");
    const std::wstring path = std::wstring(folder.begin(), folder.end()) + L"/old.qry";
    struct Case {
        double cutoff;
        double percentile;
        double oldCutoff; // what an archive of the first version holds in the whole-number slot
    };
    const Case cases[] = {{12.5, 0.25, 12}, {0, 100, 0}, {99.99, 33.3, 99}, {100, 0, 100}};
    for (const Case &c : cases) {
        AdQueryDefPtr query = FullQuery();
        query->GetChartDef()->Cutoff = c.cutoff;
        query->GetChartDef()->Percentile = c.percentile;
        const std::vector<BYTE> bytes = StoreInArchive(query);
        AdQueryDefPtr loaded = LoadFromArchive(bytes);
        ASSERT_TRUE(loaded != nullptr);
        EXPECT_EQ(loaded->GetChartDef()->Cutoff, c.cutoff);
        EXPECT_EQ(loaded->GetChartDef()->Percentile, c.percentile);
        EXPECT_EQ(Describe(loaded), Describe(query));

        // Written before: the whole-number cutoff is taken as it is, the rest reads the same.
        const std::vector<BYTE> old = FirstVersionOf(bytes);
        AdQueryDefPtr fromOld = LoadFromArchive(old);
        ASSERT_TRUE(fromOld != nullptr);
        EXPECT_EQ(fromOld->GetChartDef()->Cutoff, c.oldCutoff);
        EXPECT_EQ(fromOld->GetChartDef()->Percentile, c.percentile);
        query->GetChartDef()->Cutoff = c.oldCutoff;
        EXPECT_EQ(Describe(fromOld), Describe(query));

        // A ".qry" file written before: its header (8 bytes and the code page), then the archive.
        query->GetChartDef()->Cutoff = c.cutoff;
        query->Export(path.c_str(), 0);
        query->GetChartDef()->Cutoff = c.oldCutoff;
        const std::string written = lumarc::testing::ReadFile(folder + "/old.qry");
        const size_t header = 12;
        ASSERT_GT(written.size(), header);
        const std::vector<BYTE> archived(written.begin() + header, written.end());
        const std::vector<BYTE> oldArchive = FirstVersionOf(archived);
        std::string file = written.substr(0, header);
        file.append(oldArchive.begin(), oldArchive.end());
        lumarc::testing::WriteFile(folder + "/old.qry", file);
        AdQueryDefPtr fromFile = OpenQueryDef(session_, path.c_str(), 0, nullptr, 1, nullptr);
        ASSERT_TRUE(fromFile != nullptr);
        EXPECT_EQ(Describe(fromFile), Describe(query));
    }
    // A version this program does not know yet is damaged data, not a guess.
    std::vector<BYTE> future = StoreInArchive(FullQuery());
    future[4] = 3;
    EXPECT_EQ(MessageOf([&] { LoadFromArchive(future); }), kDamagedData);
    future[4] = 0;
    EXPECT_EQ(MessageOf([&] { LoadFromArchive(future); }), kDamagedData);
}

// Peak resident memory of the process so far, in MiB.
long PeakResidentMiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

TEST_F(QuerySerialisationTest, AStringLengthBeyondTheBytesCostsOnlyTheBytes) {
    std::vector<BYTE> stored = StoreInArchive(DefectQuery({L"headline"}));
    std::string raw(stored.begin(), stored.end());
    const size_t at = raw.find("headline");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(stored[at - 1], 8); // the one-byte length in front of the text
    // The length now claims 2 GiB - 16 bytes: 0xFF, then 0xFFFF, then the four-byte length.
    const BYTE claim[] = {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F};
    stored.erase(stored.begin() + static_cast<long>(at) - 1);
    stored.insert(stored.begin() + static_cast<long>(at) - 1, std::begin(claim), std::end(claim));
    const long before = PeakResidentMiB();
    EXPECT_NE(FailureOf([&] { LoadFromArchive(stored); }), L"");
    EXPECT_LT(PeakResidentMiB() - before, 64);
}

} // namespace
} // namespace lumarc::query::testing
