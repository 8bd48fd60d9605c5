// The report format and report classes on their own: the field list with its sort and grouping
// keys, the stored form read back through copies, and damaged forms refused; the ".rft" and
// ".rpt" item files written, read back, and refused when damaged.
#include "lmcrdoc.h"

#include <ReportEngine.h>

#include "lumarc/CStringText.h"
#include "lumarc/FormatRow.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

template <class T> using Owned = std::unique_ptr<T>;

std::vector<CString> FieldNames(const CReportFormat &format) {
    std::vector<CString> names;
    for (int i = 0; i < format.GetFieldCount(); ++i)
        names.push_back(format.GetFieldDscr(i)->GetName());
    return names;
}

// A format with every part filled: three fields, two sort keys, a group and a layout.
Owned<CReportFormat> FullFormat() {
    Owned<CReportFormat> format(BuildReportFormat(nullptr, L""));
    format->SetEntityDefName(L"Defect");
    format->SetTitle(L"Open defects \u00e9t\u00e9 \u4e2d");
    format->SetVersion(8);
    EXPECT_EQ(format->AddField(L"id", AD_FIELD_DISPLAY_ID, 13, L"Id"), 1);
    EXPECT_EQ(format->AddField(L"severity", AD_FIELD_TEXT, 0, L""), 1);
    EXPECT_EQ(format->AddField(L"owner.login_name", AD_FIELD_TEXT, 20, L"Owner"), 1);
    EXPECT_TRUE(format->AddSortField(L"severity", CReportFormat::SortDescending));
    EXPECT_TRUE(format->AddSortField(L"ID", CReportFormat::SortAscending));
    EXPECT_TRUE(format->AddGroupField(L"owner.login_name"));
    const BYTE layout[] = {0x00, 0xFF, 0x4C, 0x52, 0x00, 0x0A};
    static_cast<CCrystalReportFormat *>(format.get())->SetLayout(layout, sizeof layout);
    return format;
}

void ExpectSameFormat(const CReportFormat &copy, const CReportFormat &original) {
    EXPECT_EQ(copy.GetRuntimeClass(), original.GetRuntimeClass());
    EXPECT_EQ(copy.GetEntityDefName(), original.GetEntityDefName());
    EXPECT_EQ(copy.GetTitle(), original.GetTitle());
    EXPECT_EQ(copy.GetVersion(), original.GetVersion());
    ASSERT_EQ(copy.GetFieldCount(), original.GetFieldCount());
    for (int i = 0; i < copy.GetFieldCount(); ++i) {
        const CReportFldDscr *a = copy.GetFieldDscr(i);
        const CReportFldDscr *b = original.GetFieldDscr(i);
        EXPECT_EQ(a->GetName(), b->GetName());
        EXPECT_EQ(a->GetType(), b->GetType());
        EXPECT_EQ(a->GetWidth(), b->GetWidth());
        EXPECT_EQ(a->GetHeading(), b->GetHeading());
    }
    ASSERT_EQ(copy.GetSortCount(), original.GetSortCount());
    for (int i = 0; i < copy.GetSortCount(); ++i) {
        CString a, b;
        int orderA = 0, orderB = 0;
        copy.GetSortField(i, a, orderA);
        original.GetSortField(i, b, orderB);
        EXPECT_EQ(a, b);
        EXPECT_EQ(orderA, orderB);
    }
    ASSERT_EQ(copy.GetGroupCount(), original.GetGroupCount());
    for (int i = 0; i < copy.GetGroupCount(); ++i)
        EXPECT_EQ(copy.GetGroupField(i), original.GetGroupField(i));
    auto *crystalCopy = DYNAMIC_DOWNCAST(CCrystalReportFormat, const_cast<CReportFormat *>(&copy));
    auto *crystal = DYNAMIC_DOWNCAST(CCrystalReportFormat, const_cast<CReportFormat *>(&original));
    if (crystal != nullptr && crystalCopy != nullptr) {
        EXPECT_EQ(crystalCopy->GetLayout(), crystal->GetLayout());
    }
}

TEST(ReportFormat, EveryDesignerTextGivesADesignerFormatWithoutVersion) {
    for (const wchar_t *designer : {L"", L"Crystal Reports", L"anything"}) {
        Owned<CReportFormat> format(BuildReportFormat(nullptr, designer));
        EXPECT_TRUE(format->IsKindOf(RUNTIME_CLASS(CCrystalReportFormat)));
        EXPECT_EQ(format->GetFieldCount(), 0);
        EXPECT_LT(format->GetVersion(), 0);
        EXPECT_EQ(format->GetVersionString(), CString());
    }
}

TEST(ReportFormat, FieldNamesAreUniqueWithoutCaseAndKeepTheirOrder) {
    CReportFormat format;
    EXPECT_EQ(format.AddField(L"headline", AD_FIELD_TEXT, 40, L"Headline"), 1);
    EXPECT_EQ(format.AddField(L"ID", AD_FIELD_DISPLAY_ID, 0, nullptr), 1);
    EXPECT_EQ(format.AddField(L"Headline", AD_FIELD_TEXT, 10, L"again"), 0);
    EXPECT_EQ(format.AddField(L"", AD_FIELD_TEXT, 10, L""), 0);
    EXPECT_EQ(format.AddField(nullptr, AD_FIELD_TEXT, 10, L""), 0);
    EXPECT_EQ(FieldNames(format), (std::vector<CString>{L"headline", L"ID"}));
    EXPECT_TRUE(format.FieldExists(L"id"));
    EXPECT_FALSE(format.FieldExists(L"state"));
    EXPECT_EQ(format.GetFieldDscr(0)->GetWidth(), 40);
    EXPECT_EQ(format.GetFieldDscr(2), nullptr);
    EXPECT_EQ(format.GetFieldDscr(-1), nullptr);

    EXPECT_EQ(format.RemoveField(L"HEADLINE"), 1);
    EXPECT_EQ(format.RemoveField(L"headline"), 0);
    EXPECT_EQ(FieldNames(format), (std::vector<CString>{L"ID"}));
}

// Fields are found by name through a lookup kept beside the ordered list: it stays in step
// through removals (the fields after a removed one move up) and keys added and removed, and
// holds names equal exactly as CString::CompareNoCase finds them (simple case folding).
TEST(ReportFormat, FindingAFieldByNameStaysInStepWithTheOrderedFields) {
    CReportFormat format;
    for (const wchar_t *name : {L"a", L"B", L"c", L"D", L"e"})
        ASSERT_EQ(format.AddField(name, AD_FIELD_TEXT, 0, L""), 1);
    ASSERT_EQ(format.RemoveField(L"b"), 1);
    EXPECT_EQ(format.FindField(L"d"), 2);
    EXPECT_EQ(format.FindField(L"E"), 3);
    EXPECT_EQ(format.FindField(L"b"), -1);
    EXPECT_EQ(format.FindField(nullptr), -1);
    ASSERT_TRUE(format.AddSortField(L"d", CReportFormat::SortAscending));
    ASSERT_TRUE(format.AddGroupField(L"E"));
    ASSERT_EQ(format.RemoveField(L"A"), 1);
    EXPECT_EQ(format.FindField(L"c"), 0);
    EXPECT_EQ(format.FindField(L"d"), 1);
    // A name given back goes last, and the others keep theirs.
    EXPECT_EQ(format.AddField(L"b", AD_FIELD_TEXT, 0, L""), 1);
    EXPECT_EQ(format.AddField(L"C", AD_FIELD_TEXT, 0, L""), 0);
    EXPECT_EQ(FieldNames(format), (std::vector<CString>{L"c", L"D", L"e", L"b"}));
    EXPECT_EQ(format.FindField(L"B"), 3);
    EXPECT_EQ(format.GetFieldDscr(format.FindField(L"e"))->GetName(), CString(L"e"));

    // Keys go with their field, and the field given back may be a key again.
    ASSERT_EQ(format.RemoveField(L"d"), 1);
    EXPECT_EQ(format.GetSortCount(), 0);
    EXPECT_FALSE(format.AddSortField(L"D", CReportFormat::SortAscending));
    ASSERT_EQ(format.AddField(L"D", AD_FIELD_TEXT, 0, L""), 1);
    EXPECT_TRUE(format.AddSortField(L"d", CReportFormat::SortDescending));
    EXPECT_FALSE(format.AddSortField(L"D", CReportFormat::SortAscending));
    format.RemoveAllSortFields();
    EXPECT_TRUE(format.AddSortField(L"D", CReportFormat::SortAscending));
    EXPECT_FALSE(format.AddGroupField(L"e"));
    format.RemoveAllGroupFields();
    EXPECT_TRUE(format.AddGroupField(L"e"));
    ASSERT_EQ(format.RemoveField(L"E"), 1);
    EXPECT_EQ(format.GetGroupCount(), 0);
    EXPECT_EQ(format.GetSortCount(), 1);

    const struct {
        const wchar_t *first;
        const wchar_t *second;
        bool same;
    } names[] = {
        {L"k", L"\u212a", true},                    // the Kelvin sign folds to k
        {L"\u03c3", L"\u03c2", true},               // final sigma
        {L"\u00c9t\u00e9", L"\u00e9T\u00c9", true}, // accented letters
        {L"stra\u00dfe", L"STRASSE", false},        // sharp s folds to "ss" only in full folding
        {L"\u0130", L"i", false},                   // dotted capital I has no simple folding
        {L"ab", L"a", false},
    };
    for (const auto &pair : names) {
        SCOPED_TRACE(lumarc::text::ToUtf8(pair.second));
        EXPECT_EQ(CString(pair.first).CompareNoCase(pair.second) == 0, pair.same);
        CReportFormat cased;
        ASSERT_EQ(cased.AddField(pair.first, AD_FIELD_TEXT, 0, L""), 1);
        EXPECT_EQ(cased.AddField(pair.second, AD_FIELD_TEXT, 0, L""), pair.same ? 0 : 1);
        EXPECT_EQ(cased.FindField(pair.second), pair.same ? 0 : 1);
        EXPECT_EQ(cased.RemoveField(pair.second), 1);
        EXPECT_EQ(cased.GetFieldCount(), pair.same ? 0 : 1);
    }
}

TEST(ReportFormat, KeysNameFieldsOfTheFormatAndGoWithThem) {
    Owned<CReportFormat> format = FullFormat();
    EXPECT_FALSE(format->AddSortField(L"state", CReportFormat::SortAscending));    // no such field
    EXPECT_FALSE(format->AddSortField(L"Severity", CReportFormat::SortAscending)); // a key already
    EXPECT_FALSE(format->AddSortField(L"owner.login_name", 0));                    // no order
    EXPECT_FALSE(format->AddGroupField(L"OWNER.login_name"));
    EXPECT_FALSE(format->AddGroupField(L"state"));

    CString name;
    int order = 0;
    ASSERT_TRUE(format->GetSortField(1, name, order));
    EXPECT_EQ(name, CString(L"id")) << "a key keeps the field's own spelling";
    EXPECT_EQ(order, CReportFormat::SortAscending);
    EXPECT_FALSE(format->GetSortField(2, name, order));

    ASSERT_EQ(format->RemoveField(L"severity"), 1);
    ASSERT_EQ(format->GetSortCount(), 1);
    ASSERT_TRUE(format->GetSortField(0, name, order));
    EXPECT_EQ(name, CString(L"id"));
    ASSERT_EQ(format->RemoveField(L"owner.login_name"), 1);
    EXPECT_EQ(format->GetGroupCount(), 0);
}

TEST(ReportFormat, ACopyIsDeepAndKeepsTheClass) {
    Owned<CReportFormat> original = FullFormat();
    Owned<CReportFormat> copy(CopyReportFormat(original.get(), AdCharset::getUTF8Charset()));
    ASSERT_NE(copy, nullptr);
    ExpectSameFormat(*copy, *original);

    copy->RemoveField(L"id");
    copy->SetTitle(L"changed");
    EXPECT_EQ(original->GetFieldCount(), 3);
    EXPECT_EQ(original->GetSortCount(), 2);
    EXPECT_EQ(original->GetTitle().Left(4), CString(L"Open"));

    CReportFormat plain;
    plain.AddField(L"headline", AD_FIELD_TEXT, 0, L"");
    Owned<CReportFormat> plainCopy(CopyReportFormat(&plain, AdCharset(1252)));
    EXPECT_EQ(plainCopy->GetRuntimeClass(), RUNTIME_CLASS(CReportFormat));
    EXPECT_EQ(CopyReportFormat(nullptr, AdCharset(1252)), nullptr);
}

TEST(ReportFormat, ACopyThroughANarrowCharsetLosesNoText) {
    Owned<CReportFormat> original = FullFormat();
    for (UINT codePage : {1252u, 932u, 20127u}) {
        SCOPED_TRACE(codePage);
        Owned<CReportFormat> copy(CopyReportFormat(original.get(), AdCharset(codePage)));
        ExpectSameFormat(*copy, *original);
    }
}

TEST(Report, InitializeSetsNameAndIdsAndACopyKeepsEverything) {
    CCReport report;
    report.SetEntityDefName(L"Defect");
    report.SetReportFormatPath(L"Public Queries\\Formats\\Defects");
    report.SetQueryDefPath(L"Public Queries\\All Defects");
    report.Initialize(L"Runtime Report", 77, 0);
    EXPECT_EQ(report.GetReportName(), CString(L"Runtime Report"));
    EXPECT_EQ(report.GetReportFormatID(), 77);
    EXPECT_EQ(report.GetQueryDefID(), 0);
    EXPECT_EQ(report.GetEntityDefName(), CString(L"Defect"));
    EXPECT_EQ(report.GetQueryDef(nullptr), AdQueryDefPtr());

    report.SetQueryDefID(0x7FFFFFFE);
    Owned<CCReport> copy(CopyReport(&report));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(CCReport));
    EXPECT_EQ(copy->GetReportName(), report.GetReportName());
    EXPECT_EQ(copy->GetEntityDefName(), report.GetEntityDefName());
    EXPECT_EQ(copy->GetReportFormatID(), 77);
    EXPECT_EQ(copy->GetReportFormatPath(), report.GetReportFormatPath());
    EXPECT_EQ(copy->GetQueryDefID(), 0x7FFFFFFE);
    EXPECT_EQ(copy->GetQueryDefPath(), report.GetQueryDefPath());
    copy->SetReportName(L"other");
    EXPECT_EQ(report.GetReportName(), CString(L"Runtime Report"));
    EXPECT_EQ(CopyReport(nullptr), nullptr);
}

// The stored form of a format, as a builder writes it into an item.
std::vector<BYTE> Block(const CObject &object) {
    CMemFile memory;
    {
        CArchive archive(&memory, CArchive::store);
        archive.WriteObject(&object);
        archive.Close();
    }
    std::vector<BYTE> block(static_cast<size_t>(memory.GetLength()));
    memory.SeekToBegin();
    memory.Read(block.data(), static_cast<UINT>(block.size()));
    return block;
}

// Any cause of CArchiveException will do.
constexpr int kRefused = -2;

// Reads a block back as an item reader does; the exception's cause, or -1 when it read.
int CauseOfReading(std::vector<BYTE> block) {
    CMemFile memory(block.data(), static_cast<UINT>(block.size()));
    CArchive archive(&memory, CArchive::load);
    try {
        Owned<CObject> object(archive.ReadObject(RUNTIME_CLASS(CReportFormat)));
        return -1;
    } catch (CArchiveException *exception) {
        int cause = exception->m_cause;
        exception->Delete();
        return cause;
    } catch (CException *exception) {
        // A value out of bounds is refused with a message naming it.
        exception->Delete();
        return kRefused;
    }
}

TEST(ReportFormat, ADamagedStoredFormIsRefused) {
    Owned<CReportFormat> format = FullFormat();
    const std::vector<BYTE> good = Block(*format);
    ASSERT_EQ(CauseOfReading(good), -1);
    // The class tag: 0xFFFF, schema WORD, name length WORD, "CCrystalReportFormat".
    const size_t body = 2 + 2 + 2 + 20;

    std::vector<BYTE> truncated(good.begin(), good.end() - 3);
    std::vector<BYTE> badMagic = good;
    badMagic[body] ^= 0xFF;
    std::vector<BYTE> laterVersion = good;
    laterVersion[body + 4] = 2;
    // The field count claims four billion entries: the reader refuses what follows (a field of
    // no name, or the end of the data) rather than making room for them.
    std::vector<BYTE> hugeCount = good;
    size_t countAt = body + 6;
    for (int skip = 0; skip < 2; ++skip) { // record type and title, short Unicode strings
        EXPECT_EQ(good[countAt], 0xFF);
        EXPECT_EQ(good[countAt + 1], 0xFE);
        countAt += 4 + 2 * good[countAt + 3];
    }
    countAt += 4; // version
    for (int i = 0; i < 4; ++i)
        hugeCount[countAt + i] = 0xFF;
    // The layout size claims more bytes than follow.
    std::vector<BYTE> longLayout = good;
    longLayout[good.size() - 6 - 4 + 3] = 0x7F;
    CCReport report;
    const std::vector<BYTE> aReport = Block(report);

    struct Case {
        const char *what;
        const std::vector<BYTE> &block;
        int cause;
    } cases[] = {
        {"truncated", truncated, CArchiveException::endOfFile},
        {"bad magic", badMagic, CArchiveException::badSchema},
        {"later version", laterVersion, CArchiveException::badSchema},
        {"huge field count", hugeCount, kRefused},
        {"layout longer than the data", longLayout, CArchiveException::endOfFile},
        {"a report", aReport, CArchiveException::badClass},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int cause = CauseOfReading(c.block);
        if (c.cause == kRefused)
            EXPECT_NE(cause, -1);
        else
            EXPECT_EQ(cause, c.cause);
    }
}

// A field's width is read within the widest column a layout holds; beyond it the stored form is
// refused with a message naming the field, and a builder is refused too.
TEST(ReportFormat, AWidthBeyondTheWidestColumnIsRefusedNamingTheField) {
    struct Case {
        long width;
        bool read;
    };
    for (const Case &c : {Case{0, true}, Case{lumarc::report::kMaxColumnWidth, true},
                          Case{lumarc::report::kMaxColumnWidth + 1L, false},
                          Case{2000000000L, false}, Case{0x7FFFFFFFL, false}}) {
        SCOPED_TRACE(c.width);
        Owned<CReportFormat> built(BuildReportFormat(nullptr, L""));
        EXPECT_EQ(built->AddField(L"other", AD_FIELD_TEXT, static_cast<int>(c.width), L""),
                  c.read ? 1 : 0);
        // The stored form of a width the builder allows, changed to the case's.
        Owned<CReportFormat> format(BuildReportFormat(nullptr, L""));
        ASSERT_EQ(format->AddField(L"headline", AD_FIELD_TEXT, 4321, L"Headline"), 1);
        std::vector<BYTE> block = Block(*format);
        const BYTE stored[] = {0xE1, 0x10, 0, 0}; // 4321
        auto at = std::search(block.begin(), block.end(), std::begin(stored), std::end(stored));
        ASSERT_NE(at, block.end());
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<BYTE>((static_cast<unsigned long>(c.width) >> (8 * i)) & 0xFF);
        CMemFile memory(block.data(), static_cast<UINT>(block.size()));
        CArchive archive(&memory, CArchive::load);
        CString refusal;
        try {
            Owned<CObject> read(archive.ReadObject(RUNTIME_CLASS(CReportFormat)));
            auto *readFormat = dynamic_cast<CReportFormat *>(read.get());
            ASSERT_NE(readFormat, nullptr);
            EXPECT_EQ(readFormat->GetFieldDscr(0)->GetWidth(), c.width);
        } catch (CException *exception) {
            wchar_t text[512] = {};
            exception->GetErrorMessage(text, 512);
            refusal = text;
            exception->Delete();
        }
        EXPECT_EQ(refusal.IsEmpty(), c.read) << lumarc::text::ToUtf8(refusal.GetString());
        if (!c.read) {
            EXPECT_NE(refusal.Find(L"\"headline\""), -1);
            EXPECT_NE(refusal.Find(CString(std::to_wstring(c.width).c_str())), -1);
        }
    }
}

// ---- Item files ----

using lumarc::testing::MakeScratchDir;
using lumarc::testing::ReadFile;
using lumarc::testing::Wide;
using lumarc::testing::WriteFile;

// The files of a folder, by name.
std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The exception an item-file operation threw, freed; null text when none was thrown.
template <class Body> std::pair<CRuntimeClass *, CString> FailureOf(Body &&body) {
    try {
        body();
    } catch (CException *exception) {
        wchar_t text[512] = {};
        exception->GetErrorMessage(text, 512);
        CRuntimeClass *kind = exception->GetRuntimeClass();
        exception->Delete();
        return {kind, text};
    }
    return {nullptr, CString()};
}

TEST(ItemFiles, AFormatFileCarriesItsHeaderAndReadsBackWhole) {
    Owned<CReportFormat> format = FullFormat();
    const std::string folder = MakeScratchDir("rft");
    // The database's charset decides the form of the texts; a text it cannot hold stays whole.
    for (UINT codePage : {65001u, 1252u}) {
        SCOPED_TRACE(codePage);
        const std::string path = folder + "/defects " + std::to_string(codePage) + ".rft";
        format->Export(Wide(path), AdCharset(codePage), 0);
        const std::string bytes = ReadFile(path);
        ASSERT_GT(bytes.size(), 18u);
        EXPECT_EQ(bytes.substr(0, 8), std::string("LMRFT\r\n\x1a", 8));
        EXPECT_EQ(bytes.substr(8, 2), std::string("\x01\x00", 2));
        const UINT written =
            static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
        EXPECT_EQ(written, codePage);
        EXPECT_EQ(bytes.size() - 18, static_cast<unsigned char>(bytes[14]) |
                                         static_cast<unsigned char>(bytes[15]) << 8 |
                                         static_cast<unsigned char>(bytes[16]) << 16);

        Owned<CReportFormat> read(BuildReportFormat(nullptr, L""));
        read->Import(AdCharset(65001), Wide(path), 1, 0, nullptr);
        ExpectSameFormat(*read, *format);
    }
    // Only the written files are left: no temporary file stays behind.
    EXPECT_EQ(FilesIn(folder).size(), 2u);
}

TEST(ItemFiles, AReportFileReadsBackAndDropsAHeldDefinition) {
    CCReport report;
    report.Initialize(L"Weekly \u00e9t\u00e9", 41, 42);
    report.SetEntityDefName(L"Defect");
    report.SetReportFormatPath(L"Public Queries\\Formats\\Weekly");
    report.SetQueryDefPath(L"Public Queries\\Open");
    const std::string path = MakeScratchDir("rpt") + "/weekly.rpt";
    report.Export(Wide(path), AdSessionPtr());
    EXPECT_EQ(ReadFile(path).substr(0, 8), std::string("LMRPT\r\n\x1a", 8));

    CCReport read;
    read.Initialize(L"before", 1, 2);
    read.Import(AdSessionPtr(), nullptr, Wide(path), nullptr, 1, 0, nullptr);
    EXPECT_EQ(read.GetReportName(), report.GetReportName());
    EXPECT_EQ(read.GetEntityDefName(), report.GetEntityDefName());
    EXPECT_EQ(read.GetReportFormatID(), 41);
    EXPECT_EQ(read.GetReportFormatPath(), report.GetReportFormatPath());
    EXPECT_EQ(read.GetQueryDefID(), 42);
    EXPECT_EQ(read.GetQueryDefPath(), report.GetQueryDefPath());
    EXPECT_EQ(read.GetHeldQueryDef(), AdQueryDefPtr());
}

TEST(ItemFiles, AFailedWriteLeavesNoFileAndTheTargetAsItWas) {
    Owned<CReportFormat> format = FullFormat();
    const std::string folder = MakeScratchDir("failed");
    // A folder in the way of the file: the rename fails after the bytes were written.
    const std::string blocked = folder + "/blocked.rft";
    std::filesystem::create_directory(blocked);
    WriteFile(blocked + "/inside", "kept");
    struct Case {
        const char *what;
        std::string path;
    } cases[] = {
        {"folder missing", folder + "/missing/defects.rft"},
        {"a folder in the way", blocked},
        {"no path", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto failure = FailureOf([&] { format->Export(Wide(c.path), AdCharset(65001), 0); });
        EXPECT_EQ(failure.first, RUNTIME_CLASS(CFileException));
        EXPECT_FALSE(failure.second.IsEmpty());
    }
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"blocked.rft"});
    EXPECT_EQ(ReadFile(blocked + "/inside"), "kept");
}

// Writes `bytes` to a fresh file and imports it into a format that already holds `original`.
std::pair<CRuntimeClass *, CString> ImportFormat(const std::string &path, const std::string &bytes,
                                                 CReportFormat &target) {
    WriteFile(path, bytes);
    return FailureOf([&] { target.Import(AdCharset(65001), Wide(path), 1, 0, nullptr); });
}

TEST(ItemFiles, ADamagedFileIsRefusedAndTheTargetKeepsWhatItHad) {
    Owned<CReportFormat> format = FullFormat();
    const std::string folder = MakeScratchDir("damaged");
    const std::string goodPath = folder + "/good.rft";
    format->Export(Wide(goodPath), AdCharset(65001), 0);
    const std::string good = ReadFile(goodPath);
    CCReport report;
    const std::string reportPath = folder + "/report.rpt";
    report.Export(Wide(reportPath), AdSessionPtr());
    std::string aReport = ReadFile(reportPath);

    auto with = [&](size_t at, const std::string &replacement) {
        std::string bytes = good;
        bytes.replace(at, replacement.size(), replacement);
        return bytes;
    };
    // The body of a report file under a report format's magic: another class inside.
    std::string reportInFormat = aReport;
    reportInFormat.replace(0, 8, good.substr(0, 8));
    // A body size far beyond what a format file may carry, with that many bytes behind it.
    std::string oversized = with(14, std::string("\x00\x00\x00\x02", 4));
    oversized.resize(18 + 0x02000000 + 1, 'x');
    std::string trailing = good + "x";

    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header cut short", good.substr(0, 12)},
        {"a report file", aReport},
        {"a report inside", reportInFormat},
        {"later file version", with(8, std::string("\x02\x00", 2))},
        {"file version 0", with(8, std::string("\x00\x00", 2))},
        {"unknown code page", with(10, std::string("\x39\x30\x00\x00", 4))},
        {"body cut short", good.substr(0, good.size() - 5)},
        {"bytes after the body", trailing},
        {"body size beyond the limit", with(14, std::string("\xff\xff\xff\xff", 4))},
        {"file beyond the limit", oversized},
        {"damaged body", with(18 + 26, std::string("\x00", 1))},
    };
    Owned<CReportFormat> target(BuildReportFormat(nullptr, L""));
    target->SetTitle(L"kept");
    ASSERT_TRUE(target->AddField(L"kept", AD_FIELD_TEXT, 3, L""));
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/case" + std::to_string(index++) + ".rft";
        auto failure = ImportFormat(path, c.bytes, *target);
        EXPECT_EQ(failure.first, RUNTIME_CLASS(CArchiveException));
        // The person is told which file could not be read.
        EXPECT_NE(failure.second.Find(Wide(path)), -1)
            << lumarc::text::ToUtf8(failure.second.GetString());
        EXPECT_EQ(target->GetTitle(), CString(L"kept"));
        ASSERT_EQ(target->GetFieldCount(), 1);
        EXPECT_EQ(target->GetFieldDscr(0)->GetName(), CString(L"kept"));
    }
    // A missing file is a file error, not a damaged one.
    auto missing = FailureOf([&] { target->Import(AdCharset(65001), Wide(folder + "/none.rft")); });
    EXPECT_EQ(missing.first, RUNTIME_CLASS(CFileException));

    // A report reader refuses a format file the same way.
    CCReport reader;
    reader.Initialize(L"kept", 5, 6);
    auto refused = FailureOf([&] { reader.Import(AdSessionPtr(), nullptr, Wide(goodPath)); });
    EXPECT_EQ(refused.first, RUNTIME_CLASS(CArchiveException));
    EXPECT_EQ(reader.GetReportName(), CString(L"kept"));
    EXPECT_EQ(reader.GetReportFormatID(), 5);
}

TEST(ItemFiles, APlainFormatRefusesADesignedLayoutRatherThanDropIt) {
    Owned<CReportFormat> format = FullFormat();
    const std::string path = MakeScratchDir("plain") + "/designed.rft";
    format->Export(Wide(path), AdCharset(65001), 0);
    CReportFormat plain;
    auto failure = FailureOf([&] { plain.Import(AdCharset(65001), Wide(path)); });
    EXPECT_EQ(failure.first, RUNTIME_CLASS(CArchiveException));
    EXPECT_EQ(plain.GetFieldCount(), 0);

    // Without a layout the plain format takes the file.
    static_cast<CCrystalReportFormat *>(format.get())->SetLayout(nullptr, 0);
    format->Export(Wide(path), AdCharset(65001), 0);
    plain.Import(AdCharset(65001), Wide(path));
    EXPECT_EQ(plain.GetFieldCount(), format->GetFieldCount());
}

// A format of many fields, every one a sort key and every tenth a grouping key, is built,
// written to and read from an item file (its stored form) and laid out: every field, key and
// column comes back in its place, found by name in any case. How the time grows with the fields
// is measured by bench/report_format_bench.cpp, not here.
TEST(ItemFiles, AFormatOfManyFieldsAndKeysReadsBackWholeAndLaysOutEveryColumn) {
    constexpr int kFields = 30000;
    Owned<CReportFormat> format(BuildReportFormat(nullptr, L""));
    format->SetEntityDefName(L"Defect");
    for (int i = 0; i < kFields; ++i) {
        CString name;
        name.Format(i % 2 == 0 ? L"Field_%05d" : L"FIELD_%05d", i);
        ASSERT_EQ(format->AddField(name, AD_FIELD_TEXT, i % 7, L""), 1);
    }
    // Each name again in another case is refused.
    EXPECT_EQ(format->AddField(L"field_00001", AD_FIELD_TEXT, 0, L""), 0);
    for (int i = kFields - 1; i >= 0; --i)
        ASSERT_TRUE(format->AddSortField(format->GetFieldDscr(i)->GetName().MakeLower(),
                                         i % 3 == 0 ? CReportFormat::SortDescending
                                                    : CReportFormat::SortAscending));
    for (int i = 0; i < kFields; i += 10)
        ASSERT_TRUE(format->AddGroupField(format->GetFieldDscr(i)->GetName()));

    const std::string path = MakeScratchDir("many") + "/many.rft";
    format->Export(Wide(path), AdCharset(65001), 0);
    Owned<CReportFormat> read(BuildReportFormat(nullptr, L""));
    ASSERT_EQ(read->AddField(L"Field_00000", AD_FIELD_INTEGER, 3, L"before"), 1);
    read->Import(AdCharset(65001), Wide(path), 1, 0, nullptr);
    ExpectSameFormat(*read, *format);
    // What the import took over is found by name, what was there before is gone.
    EXPECT_EQ(read->FindField(L"field_29999"), kFields - 1);
    EXPECT_EQ(read->GetFieldDscr(0)->GetType(), AD_FIELD_TEXT);
    EXPECT_EQ(read->AddField(L"FIELD_00000", AD_FIELD_TEXT, 0, L""), 0);

    const lumarc::report::ReportLayout layout = ReportLayoutOf(*read);
    EXPECT_EQ(layout.columns.size(), static_cast<size_t>(kFields));
    EXPECT_EQ(layout.sorts.size(), static_cast<size_t>(kFields));
    EXPECT_EQ(layout.groups.size(), static_cast<size_t>(kFields / 10));
    lumarc::testing::FormatRow row(*read);
    std::ostringstream page;
    EXPECT_EQ(lumarc::report::WriteHtml(layout, row, page).records, 1u);
    const std::string html = page.str();
    EXPECT_NE(html.find("<h2 class=\"group\">Field_00000: 0</h2>"), std::string::npos);
    EXPECT_NE(html.find("<h6 class=\"group\">Field_29990: 29990</h6>"), std::string::npos);
    EXPECT_NE(html.find("<td>29998</td><td>29999</td></tr>"), std::string::npos);
}

} // namespace
