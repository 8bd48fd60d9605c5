// The report format classes and their stored form (see README.md).
#include "CReportFormat.h"

#include "ItemFiles.h"
#include "StoredForm.h"

#include <KeMessage.h>
#include <KeMsgException.h>
#include <ReportLayout.h>

#include <algorithm>
#include <memory>

// Keeps a report's fields, sort keys and group keys in memory and moves them to and from archives
// and item files. Fields stand in order in m_fields, with m_fieldIndex giving the position of each
// name; sort and group keys sit in arrays paired with a set of names, so a change has to touch
// both sides. A key can only be added on a field the format already has, which is why Serialize
// handles fields before keys. Import fills a separate object and takes over its contents through
// TakeContents; CCrystalReportFormat adds layout bytes to both steps.
IMPLEMENT_SERIAL(CReportFormat, CObject, 1)
IMPLEMENT_SERIAL(CCrystalReportFormat, CReportFormat, 1)

namespace {

constexpr DWORD kFormatMagic = 0x5446524C; // "LRFT"
constexpr DWORD kLayoutMagic = 0x5941524C; // "LRAY"
// ReadHeader accepts versions 1 up to this one and does not report which it found, so a changed
// form needs more than a new number here.
constexpr WORD kFormatVersion = 1;
constexpr int kWidthTooLarge = 24014;

// A stored field wider than any layout may hold is refused by name, before any run of the
// report lays lines out that wide.
[[noreturn]] void RefuseWidth(const CString &field, LONG width) {
    KeMessage message(kWidthTooLarge);
    CString number;
    // The cast makes the argument match %ld whatever type LONG is.
    number.Format(L"%ld", static_cast<long>(width));
    CString limit;
    limit.Format(L"%d", lumarc::report::kMaxColumnWidth);
    message.Param(L"field", field);
    message.Param(L"width", number);
    message.Param(L"limit", limit);
    message.Type(3);
    ThrowKeMsgException(message);
}

} // namespace

CReportFldDscr::CReportFldDscr(const wchar_t *name, AdFieldType_t type, int width,
                               const wchar_t *heading)
    : m_name(name), m_type(type), m_width(width), m_heading(heading) {}

CReportFormat::CReportFormat() = default;
CReportFormat::~CReportFormat() = default;

void CReportFormat::SetEntityDefName(const wchar_t *name) { m_entityDefName = name; }

void CReportFormat::SetTitle(const wchar_t *title) { m_title = title; }

int CReportFormat::GetFieldCount() const { return static_cast<int>(m_fields.size()); }

// The format keeps ownership. The pointer survives later AddField calls, because the vector moves
// only its unique_ptrs, but not the removal of the field.
CReportFldDscr *CReportFormat::GetFieldDscr(int index) const {
    if (index < 0 || index >= GetFieldCount())
        return nullptr;
    return m_fields[static_cast<size_t>(index)].get();
}

// Gives a position GetFieldDscr accepts, or -1 for a null or unknown name.
int CReportFormat::FindField(const wchar_t *name) const {
    if (name == nullptr)
        return -1;
    const auto found = m_fieldIndex.find(CString(name));
    return found == m_fieldIndex.end() ? -1 : static_cast<int>(found->second);
}

// Both containers go together, or the index would hold positions past the end of m_fields. Sort
// and group keys stay; Serialize clears them separately.
void CReportFormat::RemoveAllFields() {
    m_fields.clear();
    m_fieldIndex.clear();
}

// Walks the array ignoring case and gives the first match, or -1.
int CReportFormat::FindName(const CStringArray &names, const wchar_t *name) {
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        if (names[i].CompareNoCase(name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

BOOL CReportFormat::FieldExists(const wchar_t *name) const { return FindField(name) >= 0; }

// Returns 1 when the field was added and 0 when it was refused: null, empty or known name, or a
// width over the limit. A negative width is not refused but becomes 0, and a null heading becomes
// empty.
int CReportFormat::AddField(const wchar_t *name, AdFieldType_t type, int width,
                            const wchar_t *heading) {
    if (name == nullptr || *name == L'\0' || FieldExists(name) ||
        width > lumarc::report::kMaxColumnWidth)
        return 0;
    m_fields.push_back(std::make_unique<CReportFldDscr>(name, type, std::max(width, 0),
                                                        heading == nullptr ? L"" : heading));
    // The new field is last, so its position is the size less one: the third field gets 2.
    m_fieldIndex.emplace(m_fields.back()->GetName(), m_fields.size() - 1);
    return 1;
}

int CReportFormat::RemoveField(const wchar_t *name) {
    int index = FindField(name);
    if (index < 0)
        return 0;
    // The index entry goes first, because its key is read from the descriptor that the next line
    // destroys.
    m_fieldIndex.erase(m_fields[static_cast<size_t>(index)]->GetName());
    m_fields.erase(m_fields.begin() + index);
    // Fields behind the gap move down by one. Removing B from A=0, B=1, C=2 leaves A=0 and C=1.
    for (auto &entry : m_fieldIndex) {
        if (entry.second > static_cast<size_t>(index))
            --entry.second;
    }
    // A key on a field the report no longer has would leave the engine nothing to sort by.
    if (m_sortNames.erase(CString(name)) != 0) {
        // AddSortField fills the set and the arrays together, so a name just erased from the set
        // has an entry here. Names and orders share positions and must lose the same one.
        const int key = FindName(m_sortFields, name);
        m_sortFields.RemoveAt(key);
        m_sortOrders.RemoveAt(key);
    }
    if (m_groupNames.erase(CString(name)) != 0)
        m_groupFields.RemoveAt(FindName(m_groupFields, name));
    return 1;
}

int CReportFormat::GetSortCount() const { return static_cast<int>(m_sortFields.GetSize()); }

// On FALSE, name and order keep the values the caller gave them.
BOOL CReportFormat::GetSortField(int index, CString &name, int &order) const {
    if (index < 0 || index >= GetSortCount())
        return FALSE;
    name = m_sortFields[index];
    order = static_cast<int>(m_sortOrders[index]);
    return TRUE;
}

// Keys rank in the order they are added. An unknown order, an unknown field or a field already
// used as a key gives FALSE and changes nothing.
BOOL CReportFormat::AddSortField(const wchar_t *name, int order) {
    if (order != SortAscending && order != SortDescending)
        return FALSE;
    int field = FindField(name);
    if (field < 0)
        return FALSE;
    // The key takes the field's own spelling, not the caller's, so it agrees with the field list.
    const CString &spelled = m_fields[static_cast<size_t>(field)]->GetName();
    if (!m_sortNames.insert(spelled).second)
        return FALSE;
    m_sortFields.Add(spelled);
    m_sortOrders.Add(static_cast<DWORD>(order));
    return TRUE;
}

// A name left in m_sortNames would make AddSortField refuse that field later.
void CReportFormat::RemoveAllSortFields() {
    m_sortFields.RemoveAll();
    m_sortOrders.RemoveAll();
    m_sortNames.clear();
}

int CReportFormat::GetGroupCount() const { return static_cast<int>(m_groupFields.GetSize()); }

CString CReportFormat::GetGroupField(int index) const {
    if (index < 0 || index >= GetGroupCount())
        return CString();
    return m_groupFields[index];
}

// Follows the same rules as AddSortField, without an order: the field must exist and can be a
// group only once.
BOOL CReportFormat::AddGroupField(const wchar_t *name) {
    int field = FindField(name);
    if (field < 0)
        return FALSE;
    const CString &spelled = m_fields[static_cast<size_t>(field)]->GetName();
    if (!m_groupNames.insert(spelled).second)
        return FALSE;
    m_groupFields.Add(spelled);
    return TRUE;
}

void CReportFormat::RemoveAllGroupFields() {
    m_groupFields.RemoveAll();
    m_groupNames.clear();
}

// A negative version means none and gives an empty text; 0 gives "0".
CString CReportFormat::GetVersionString() const {
    if (m_version < 0)
        return CString();
    CString text;
    text.Format(L"%ld", m_version);
    return text;
}

// The storing and loading halves must agree on the order and the width of every value, since
// nothing in the data names them.
void CReportFormat::Serialize(CArchive &archive) {
    if (archive.IsStoring()) {
        archive << kFormatMagic << kFormatVersion;
        archive << m_entityDefName << m_title << static_cast<LONG>(m_version);
        archive << static_cast<DWORD>(m_fields.size());
        for (const auto &field : m_fields) {
            archive << field->GetName() << static_cast<LONG>(field->GetType())
                    << static_cast<LONG>(field->GetWidth()) << field->GetHeading();
        }
        archive << static_cast<DWORD>(m_sortFields.GetSize());
        for (INT_PTR i = 0; i < m_sortFields.GetSize(); ++i)
            archive << m_sortFields[i] << static_cast<BYTE>(m_sortOrders[i]);
        archive << static_cast<DWORD>(m_groupFields.GetSize());
        for (INT_PTR i = 0; i < m_groupFields.GetSize(); ++i)
            archive << m_groupFields[i];
        return;
    }

    // Objects are read fresh (CArchive::ReadObject); a form that fails to read throws and the
    // half-read object is dropped with it.
    lumarc::crdoc::ReadHeader(archive, kFormatMagic, kFormatVersion);
    // The object is emptied first because AddField refuses known names: a leftover field would
    // make a sound form fail.
    RemoveAllFields();
    RemoveAllSortFields();
    RemoveAllGroupFields();
    LONG version = 0;
    archive >> m_entityDefName >> m_title >> version;
    m_version = version;
    // Counts come from the data: every entry reads bytes, so a wrong count ends in an
    // end-of-file error rather than in a huge allocation.
    DWORD count = 0;
    archive >> count;
    for (DWORD i = 0; i < count; ++i) {
        CString name, heading;
        LONG type = 0, width = 0;
        archive >> name >> type >> width >> heading;
        // Tested ahead of AddField, whose plain 0 would end in the general unreadable error
        // instead of one naming the field and the limit.
        if (width > lumarc::report::kMaxColumnWidth)
            RefuseWidth(name, width);
        // An empty or repeated name also makes the whole form unreadable.
        if (!AddField(name, type, width, heading))
            lumarc::crdoc::ThrowUnreadable(archive);
    }
    archive >> count;
    for (DWORD i = 0; i < count; ++i) {
        CString name;
        BYTE order = 0;
        archive >> name >> order;
        // The fields are in place by now, so a key on a field the form lacks is refused here.
        if (!AddSortField(name, order))
            lumarc::crdoc::ThrowUnreadable(archive);
    }
    archive >> count;
    for (DWORD i = 0; i < count; ++i) {
        CString name;
        archive >> name;
        if (!AddGroupField(name))
            lumarc::crdoc::ThrowUnreadable(archive);
    }
}

void CReportFormat::Export(const wchar_t *path, const AdCharset &charset, int) const {
    lumarc::crdoc::WriteItemFile(path, lumarc::crdoc::kReportFormatFile, *this, charset);
}

// The charset arguments go unused, as the file's header names its code page. Everything is read
// into a new object first, so a failed read throws while this one is still unchanged.
void CReportFormat::Import(const AdCharset &, const wchar_t *path, int, int, const AdCharset *) {
    std::unique_ptr<CReportFormat> read(static_cast<CReportFormat *>(
        lumarc::crdoc::ReadItemFile(path, lumarc::crdoc::kReportFormatFile)));
    // A plain format has nowhere to keep a layout, so the file is refused rather than its layout
    // silently dropped. With an empty layout nothing is lost and the import goes on.
    const auto *designed = dynamic_cast<const CCrystalReportFormat *>(read.get());
    if (designed != nullptr && !designed->GetLayout().empty() &&
        dynamic_cast<CCrystalReportFormat *>(this) == nullptr)
        AfxThrowArchiveException(CArchiveException::badClass, path);
    TakeContents(*read);
}

// Fields and index are swapped as a pair, since the descriptors have single owners and the
// positions must match them. The other object is left with this one's old fields.
void CReportFormat::TakeContents(CReportFormat &other) {
    m_entityDefName = other.m_entityDefName;
    m_title = other.m_title;
    m_fields.swap(other.m_fields);
    m_fieldIndex.swap(other.m_fieldIndex);
    m_sortFields.Copy(other.m_sortFields);
    m_sortOrders.Copy(other.m_sortOrders);
    m_sortNames = other.m_sortNames;
    m_groupFields.Copy(other.m_groupFields);
    m_groupNames = other.m_groupNames;
    m_version = other.m_version;
}

CCrystalReportFormat::CCrystalReportFormat() = default;
CCrystalReportFormat::~CCrystalReportFormat() = default;

// A null pointer empties the layout, whatever size says.
void CCrystalReportFormat::SetLayout(const void *bytes, size_t size) {
    const auto *begin = static_cast<const BYTE *>(bytes);
    m_layout.assign(begin, begin + (begin == nullptr ? 0 : size));
}

void CCrystalReportFormat::TakeContents(CReportFormat &other) {
    CReportFormat::TakeContents(other);
    // A plain source brings no layout. The old one is then cleared, as it was made for the fields
    // just replaced.
    auto *designed = dynamic_cast<CCrystalReportFormat *>(&other);
    if (designed != nullptr)
        m_layout.swap(designed->m_layout);
    else
        m_layout.clear();
}

// The base part comes first in both directions, then a marker, the size and the bytes. An empty
// layout is stored as size 0.
void CCrystalReportFormat::Serialize(CArchive &archive) {
    CReportFormat::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kLayoutMagic << static_cast<DWORD>(m_layout.size());
        if (!m_layout.empty())
            archive.Write(m_layout.data(), static_cast<UINT>(m_layout.size()));
        return;
    }
    DWORD magic = 0, size = 0;
    archive >> magic;
    // A wrong marker shows that the base part did not end where the layout should begin.
    if (magic != kLayoutMagic)
        lumarc::crdoc::ThrowUnreadable(archive);
    archive >> size;
    // ReadBytes grows in pieces of at most 64 KB, so a false size ends in an end-of-file error
    // before much memory is taken.
    m_layout = lumarc::crdoc::ReadBytes(archive, size);
}
