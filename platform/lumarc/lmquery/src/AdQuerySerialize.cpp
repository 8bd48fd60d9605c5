// Storing and loading query definitions: the archive form kept in workspace items, and the
// ".qry" file, which is that archive form behind a short header naming its charset.
#include "AdQueryFunctions.h"

#include "QueryErrors.h"
#include "lumarc/BoundedFile.h"
#include "lumarc/ReplacingFile.h"

#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdMetadataFunctions.h>
#include <AdSession.h>
#include <afx.h>

#include "lumarc/text.h"

#include <cstring>
#include <filesystem>
#include <vector>

using lumarc::query::Fail;

namespace {

constexpr DWORD kMagic = 0x5144444CUL; // "LDDQ" little-endian: a query definition follows
// Version 2 adds the pie cutoff as a decimal after the percentile; version 1 archives keep only
// its whole-number slot, which version 2 still writes (rounded down) for readers of version 1.
constexpr WORD kVersion = 2;
constexpr WORD kFirstVersion = 1;
constexpr WORD kDecimalCutoffVersion = 2;
constexpr BYTE kNoNode = 0;
constexpr BYTE kBoolNode = 1;
constexpr BYTE kComparison = 2;
// What a stored definition may hold. The reader refuses more (as damaged data: it never recurses
// into a tree deeper than this), so the writer refuses to store more, each with its own message:
// a definition stored is a definition that reads back. Depth counts the levels below the top
// node, the top being level 0.
constexpr int kMaxDepth = 200;
constexpr LONG kMaxCount = 1000000;

// The ".qry" header: 8 bytes that no archive starts with, then the charset's code page.
constexpr char kFileMagic[8] = {'L', 'M', 'Q', 'R', 'Y', '\r', '\n', '\x1a'};
constexpr UINT kFileCodePage = 65001;
// The largest ".qry" file read: far beyond any definition a person builds, and bounded like the
// report library's item files.
constexpr size_t kMaxFileSize = 16u * 1024 * 1024;

CString PathText(const AdFieldPath *path) { return path ? path->GetName() : CString(); }

LONG ReadLong(CArchive &archive) {
    LONG value = 0;
    archive >> value;
    return value;
}

CString ReadText(CArchive &archive) {
    CString text;
    archive >> text;
    return text;
}

// The two limits, for the reader and the writer alike.
bool DepthKept(int depth) { return depth <= kMaxDepth; }
bool CountKept(INT_PTR count) { return count >= 0 && count <= kMaxCount; }

LONG ReadCount(CArchive &archive) {
    LONG count = ReadLong(archive);
    if (!CountKept(count))
        Fail(lumarc::query::kDamagedData);
    return count;
}

CString Number(long long value) { return std::to_wstring(value).c_str(); }

void CheckCount(INT_PTR count, const wchar_t *kind) {
    if (!CountKept(count))
        Fail(lumarc::query::kTooManyToStore, {{L"limit", Number(kMaxCount)}, {L"kind", kind}});
}

// Refuses a filter tree that the reader would not take back, before anything is written. The walk
// goes no deeper than the first level too deep, however deep the tree.
void CheckStorable(const AdFilterNode *node, int depth) {
    if (!node)
        return;
    if (!DepthKept(depth))
        // The person counts the top as a level of its own.
        Fail(lumarc::query::kFilterTooDeep, {{L"limit", Number(kMaxDepth + 1)}});
    if (const auto *comparison = dynamic_cast<const AdFieldFilter *>(node)) {
        CheckCount(comparison->GetValues().GetSize(), L"values in one condition");
        return;
    }
    CheckCount(node->NumChildren(), L"conditions in one AND or OR group");
    for (int i = 0; i < node->NumChildren(); ++i)
        CheckStorable(node->GetChild(i), depth + 1);
}

std::filesystem::path FilePath(const wchar_t *path) {
    return std::filesystem::u8path(lumarc::text::ToUtf8(path ? path : L""));
}

} // namespace

void AdChartDef::Serialize(CArchive &archive) {
    int cutoff = static_cast<int>(Cutoff);
    int *numbers[] = {&ChartType,
                      &ShowHeader,
                      &ShowFooter,
                      &HeaderBorder,
                      &Orientation,
                      &Transpose,
                      &b3D,
                      &Color,
                      &Depth,
                      &Inclination,
                      &Rotation,
                      &ShowXGrid,
                      &ShowYGrid,
                      &ClusterWidth,
                      &ClusterOverlap,
                      &Threshold,
                      &cutoff,
                      &PieOrder,
                      &Marker,
                      &MarkerType,
                      &LegendPlacement,
                      &ShowAnnotations,
                      &RotateXLabels,
                      &ChartBorder,
                      &BorderWidth,
                      &Cumulative};
    DWORD *colours[] = {&BGColor, &GraphBGColor, &DataAreaColor};
    CString *texts[] = {&Title,        &Footer,     &XField,     &YField,   &Legend1Field,
                        &Legend2Field, &XAxisLabel, &YAxisLabel, &StartText};
    if (archive.IsStoring()) {
        for (int *number : numbers)
            archive << static_cast<LONG>(*number);
        for (DWORD *colour : colours)
            archive << *colour;
        for (CString *text : texts)
            archive << *text;
        archive << Percentile << Cutoff;
    } else {
        // The query's archive tells its version as the object schema; a chart part read on its
        // own is in the current form.
        const UINT schema = archive.GetObjectSchema();
        const bool decimalCutoff =
            schema == static_cast<UINT>(-1) || schema >= kDecimalCutoffVersion;
        for (int *number : numbers)
            *number = static_cast<int>(ReadLong(archive));
        for (DWORD *colour : colours)
            archive >> *colour;
        for (CString *text : texts)
            archive >> *text;
        archive >> Percentile;
        if (decimalCutoff)
            archive >> Cutoff;
        else
            Cutoff = cutoff;
    }
}

void AdQueryDef::StoreNode(CArchive &archive, const AdFilterNode *node) const {
    if (!node) {
        archive << kNoNode;
        return;
    }
    if (const auto *comparison = dynamic_cast<const AdFieldFilter *>(node)) {
        archive << kComparison << PathText(comparison->m_path)
                << static_cast<LONG>(comparison->m_compOp) << comparison->m_prompt
                << static_cast<LONG>(comparison->m_useExpressionEditor)
                << static_cast<BYTE>(comparison == m_trendFilter ? 1 : 0);
        archive << static_cast<LONG>(comparison->m_values.GetSize());
        for (INT_PTR i = 0; i < comparison->m_values.GetSize(); ++i)
            archive << comparison->m_values[i];
        return;
    }
    archive << kBoolNode << static_cast<LONG>(node->m_boolOp)
            << static_cast<LONG>(node->m_children.size());
    for (const AdFilterNode *child : node->m_children)
        StoreNode(archive, child);
}

AdFilterNode *AdQueryDef::LoadNode(CArchive &archive, int depth) {
    if (!DepthKept(depth))
        Fail(lumarc::query::kDamagedData);
    BYTE kind = 0;
    archive >> kind;
    if (kind == kNoNode)
        return nullptr;
    if (kind == kComparison) {
        CString path = ReadText(archive);
        AdCompOp_t op = ReadLong(archive);
        auto filter = std::make_unique<AdFieldFilter>(this, PathOf(path), op);
        filter->m_prompt = ReadText(archive);
        filter->m_useExpressionEditor = ReadLong(archive);
        BYTE trend = 0;
        archive >> trend;
        for (LONG i = 0, count = ReadCount(archive); i < count; ++i)
            filter->m_values.Add(ReadText(archive));
        AdFieldFilter *made = filter.get();
        m_nodes.push_back(std::move(filter));
        if (trend)
            m_trendFilter = made;
        return made;
    }
    if (kind != kBoolNode)
        Fail(lumarc::query::kDamagedData);
    AdBoolOp_t op = ReadLong(archive);
    auto node = std::make_unique<AdFilterNode>(this, op);
    AdFilterNode *made = node.get();
    m_nodes.push_back(std::move(node));
    for (LONG i = 0, count = ReadCount(archive); i < count; ++i)
        if (AdFilterNode *child = LoadNode(archive, depth + 1))
            child->SetParent(made);
    return made;
}

void AdQueryDef::Serialize(AdArchive &archive) {
    if (archive.IsStoring()) {
        CheckCount(GetFieldCount(), L"fields");
        CheckStorable(m_top, 0);
        archive << kMagic << kVersion;
        archive << (m_primary ? m_primary->GetName() : CString());
        archive << static_cast<LONG>(m_queryType) << static_cast<LONG>(m_filterStyle)
                << static_cast<LONG>(m_translateReferences) << static_cast<LONG>(m_dbIdFirst);
        archive << m_declaredSql;
        archive << static_cast<LONG>(m_fields.size());
        for (const auto &field : m_fields)
            archive << PathText(field->m_path) << static_cast<LONG>(field->m_shown)
                    << field->m_label << static_cast<LONG>(field->m_sortType)
                    << static_cast<LONG>(field->m_sortOrder)
                    << static_cast<LONG>(field->m_aggregate) << static_cast<LONG>(field->m_groupBy)
                    << static_cast<LONG>(field->m_function);
        StoreNode(archive, m_top);
        archive << static_cast<LONG>(m_trendType) << m_trendStart << m_trendEnd
                << static_cast<LONG>(m_trendFunction) << static_cast<LONG>(m_trendSize)
                << static_cast<LONG>(m_trendCount) << static_cast<LONG>(m_trendNumber)
                << PathText(m_trendField);
        archive << static_cast<BYTE>(m_chart ? 1 : 0);
        if (m_chart)
            m_chart->Serialize(archive);
        return;
    }
    try {
        DWORD magic = 0;
        WORD version = 0;
        archive >> magic >> version;
        if (magic != kMagic || version < kFirstVersion || version > kVersion)
            Fail(lumarc::query::kDamagedData);
        Clear();
        CString primary = ReadText(archive);
        m_primary = nullptr;
        if (!primary.IsEmpty()) {
            m_primary = LookupEntityDefOrFamily(GetSession(), primary);
            if (!m_primary)
                m_primary = GetEntityDef(GetSession(), primary); // throws the platform's message
        }
        m_queryType = ReadLong(archive);
        m_filterStyle = ReadLong(archive);
        m_translateReferences = ReadLong(archive);
        m_dbIdFirst = ReadLong(archive);
        m_declaredSql = ReadText(archive);
        for (LONG i = 0, count = ReadCount(archive); i < count; ++i) {
            CString path = ReadText(archive);
            AdQueryFieldDef *field = BuildField(path.IsEmpty() ? nullptr : PathOf(path), 0);
            field->m_shown = ReadLong(archive) ? 1 : 0;
            field->m_label = ReadText(archive);
            field->m_sortType = ReadLong(archive);
            field->m_sortOrder = ReadLong(archive);
            field->m_aggregate = ReadLong(archive);
            field->m_groupBy = ReadLong(archive) ? 1 : 0;
            field->m_function = ReadLong(archive);
        }
        m_top = LoadNode(archive, 0);
        m_trendType = ReadLong(archive);
        m_trendStart = ReadText(archive);
        m_trendEnd = ReadText(archive);
        m_trendFunction = ReadLong(archive);
        m_trendSize = ReadLong(archive);
        m_trendCount = ReadLong(archive);
        m_trendNumber = ReadLong(archive);
        CString trendField = ReadText(archive);
        m_trendField = trendField.IsEmpty() ? nullptr : PathOf(trendField);
        BYTE chart = 0;
        archive >> chart;
        if (chart) {
            archive.SetObjectSchema(version);
            BuildChartDef()->Serialize(archive);
        }
        Touch();
    } catch (CArchiveException *failure) {
        failure->Delete();
        Clear();
        Fail(lumarc::query::kDamagedData);
    }
}

void AdQueryDef::Export(const wchar_t *path, int) const {
    // The memory file grows by a fixed step, copying what it holds at each: a step of 1 MiB
    // copies the largest file the reader takes 16 times rather than thousands.
    CMemFile memory(1024 * 1024);
    {
        AdArchive archive(&memory, CArchive::store, 4096, AdCharset(kFileCodePage));
        const_cast<AdQueryDef *>(this)->Serialize(archive);
        archive.Close();
    }
    ULONGLONG size = memory.GetLength();
    BYTE *bytes = memory.Detach();
    std::vector<char> content(kFileMagic, kFileMagic + sizeof kFileMagic);
    for (int shift = 0; shift < 32; shift += 8)
        content.push_back(static_cast<char>((kFileCodePage >> shift) & 0xFF));
    content.insert(content.end(), reinterpret_cast<char *>(bytes),
                   reinterpret_cast<char *>(bytes) + size);
    free(bytes);
    // The reader takes no larger file; the person hears why rather than finding the file refused
    // when it is opened.
    if (content.size() > kMaxFileSize)
        Fail(lumarc::query::kQueryFileTooLarge,
             {{L"path", path ? path : L""}, {L"limit", Number(kMaxFileSize)}});

    const std::string target = FilePath(path).string();
    if (const int error = lumarc::files::ReplaceFile(target, content.data(), content.size()))
        Fail(lumarc::query::kCannotWrite,
             {{L"path", path ? path : L""},
              {L"reason",
               CString(lumarc::text::FromUtf8(lumarc::files::FailureReason(target, error))
                           .c_str())}});
}

AdQueryDefPtr OpenQueryDef(AdSessionPtr session, AdArchive &archive) {
    CFile *file = archive.GetFile();
    if (file && archive.IsBufferEmpty() && file->GetPosition() >= file->GetLength())
        return nullptr;
    AdQueryDefPtr queryDef(new AdQueryDef(session, nullptr, 0));
    queryDef->Serialize(archive);
    return queryDef;
}

AdQueryDefPtr OpenQueryDef(AdSessionPtr session, const wchar_t *path, int, void *, int, void *) {
    // A file that cannot be read (missing, a folder, a FIFO) or is larger than any definition is
    // the platform's file error; one that is read but holds no definition is this library's
    // refusal.
    std::vector<char> content;
    if (const int error =
            lumarc::files::ReadBoundedFile(FilePath(path).string(), kMaxFileSize, content)) {
        if (error == EFBIG)
            AfxThrowArchiveException(CArchiveException::bufferFull, path ? path : L"");
        CFileException::ThrowErrno(error, path ? path : L"");
    }
    const size_t header = sizeof kFileMagic + 4;
    if (content.size() < header || std::memcmp(content.data(), kFileMagic, sizeof kFileMagic) != 0)
        Fail(lumarc::query::kNotAQueryFile, {{L"path", path ? path : L""}});
    UINT codePage = 0;
    for (int i = 0; i < 4; ++i)
        codePage |= static_cast<UINT>(static_cast<unsigned char>(content[sizeof kFileMagic + i]))
                    << (8 * i);
    AdCharset charset(codePage);
    if (!charset.isValid())
        Fail(lumarc::query::kNotAQueryFile, {{L"path", path ? path : L""}});
    CMemFile memory(reinterpret_cast<BYTE *>(content.data()) + header,
                    static_cast<UINT>(content.size() - header));
    AdArchive archive(&memory, CArchive::load, 4096, charset);
    AdQueryDefPtr queryDef = OpenQueryDef(session, archive);
    archive.Close();
    return queryDef;
}
