// CReportFormat: what a report prints for one record type (its fields with their headings, the
// sort and grouping keys, the title) and the version of the designer that last laid it out;
// CCrystalReportFormat adds the designer's layout bytes. The stored form (Serialize) is
// described in this library's README; workspace items of type 512 hold it.
#pragma once

#include <AdCharset.h>
#include <AdTypes.h>
#include <afx.h>
#include <afxcoll.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

// One field a report may print.
class CReportFldDscr {
public:
    CReportFldDscr(const wchar_t *name, AdFieldType_t type, int width, const wchar_t *heading);

    CString GetName() const { return m_name; }
    AdFieldType_t GetType() const { return m_type; }
    // Characters the column takes in the layout; 0 lets the report engine choose.
    int GetWidth() const { return m_width; }
    // The column heading; empty means the field's name.
    CString GetHeading() const { return m_heading; }

private:
    CString m_name;
    AdFieldType_t m_type;
    int m_width;
    CString m_heading;
};

class CReportFormat : public CObject {
    DECLARE_SERIAL(CReportFormat)

public:
    // Sort orders of a sort key.
    enum { SortAscending = 1, SortDescending = 2 };

    CReportFormat();
    ~CReportFormat() override;

    CString GetEntityDefName() const { return m_entityDefName; }
    void SetEntityDefName(const wchar_t *name);

    CString GetTitle() const { return m_title; }
    void SetTitle(const wchar_t *title);

    // Fields in the order they were added. Names compare without case (CString::CompareNoCase);
    // finding one by name takes logarithmic time, so reading or laying out a format costs time
    // in proportion to its fields (times that logarithm), not to their square.
    int GetFieldCount() const;
    // Null when `index` is out of range; valid until the field is removed.
    CReportFldDscr *GetFieldDscr(int index) const;
    BOOL FieldExists(const wchar_t *name) const;
    // The index of the field named `name`; -1 when the format has none.
    int FindField(const wchar_t *name) const;
    // 1 when added; 0 for an empty name, one the format already has, or a width beyond the
    // widest column a layout holds (kMaxColumnWidth).
    int AddField(const wchar_t *name, AdFieldType_t type, int width, const wchar_t *heading);
    // 1 when removed (with the sort and grouping keys on it); 0 when there is no such field.
    int RemoveField(const wchar_t *name);

    // Sort keys, most significant first; each names a field of the format once.
    int GetSortCount() const;
    BOOL GetSortField(int index, CString &name, int &order) const;
    // FALSE when the name is not a field of the format, is already a key, or the order is
    // neither SortAscending nor SortDescending.
    BOOL AddSortField(const wchar_t *name, int order);
    void RemoveAllSortFields();

    // Grouping keys, outermost group first; each names a field of the format once.
    int GetGroupCount() const;
    CString GetGroupField(int index) const;
    BOOL AddGroupField(const wchar_t *name);
    void RemoveAllGroupFields();

    // The designer version that last laid the format out; negative when undefined.
    long GetVersion() const { return m_version; }
    void SetVersion(long version) { m_version = version; }
    // The version as text; "" when undefined.
    CString GetVersionString() const;

    // Writes or reads the whole format; an unreadable form throws CArchiveException*.
    void Serialize(CArchive &archive) override;

    // Writes the format to an ".rft" file (README.md), its texts in `charset`. Throws
    // CException* when the file cannot be written; the target is then as it was.
    void Export(const wchar_t *path, const AdCharset &charset, int reserved = 0) const;
    // Replaces the format by the one an ".rft" file holds. Throws CException* when the file
    // cannot be read or is no sound report-format file, and the format is then unchanged. A
    // designed format keeps its layout only in a CCrystalReportFormat (what BuildReportFormat
    // gives); a plain CReportFormat refuses such a file rather than drop the layout. The texts
    // keep the form the file gives them whatever `charset` (the database's) is.
    void Import(const AdCharset &charset, const wchar_t *path, int reserved1 = 1, int reserved2 = 0,
                const AdCharset *fileCharset = nullptr);

    // Makes a new, empty file with a name of its own in `folder` ending in "." `extension`
    // (created exclusively, readable by the person alone) and gives its path. FALSE when no file
    // can be made there.
    BOOL MakeTempFile(const wchar_t *folder, const wchar_t *extension, CString &path) const;

protected:
    // Takes over what `other` (read from a file) holds; `other` keeps the rest.
    virtual void TakeContents(CReportFormat &other);

private:
    // Orders names exactly as CString::CompareNoCase does, so a lookup finds what a comparison
    // with every name would.
    struct NoCaseLess {
        bool operator()(const CString &a, const CString &b) const { return a.CompareNoCase(b) < 0; }
    };
    using NameSet = std::set<CString, NoCaseLess>;

    static int FindName(const CStringArray &names, const wchar_t *name);
    void RemoveAllFields();

    CString m_entityDefName;
    CString m_title;
    std::vector<std::unique_ptr<CReportFldDscr>> m_fields;
    // Beside each list its names, kept in step on every change: each field's index in m_fields,
    // the names of the sort keys and of the grouping keys.
    std::map<CString, size_t, NoCaseLess> m_fieldIndex;
    CStringArray m_sortFields;
    CDWordArray m_sortOrders;
    NameSet m_sortNames;
    CStringArray m_groupFields;
    NameSet m_groupNames;
    long m_version = -1;
};

// A format laid out in the report designer: the layout bytes travel with the format.
class CCrystalReportFormat : public CReportFormat {
    DECLARE_SERIAL(CCrystalReportFormat)

public:
    CCrystalReportFormat();
    ~CCrystalReportFormat() override;

    // Empty until the designer has saved a layout.
    const std::vector<BYTE> &GetLayout() const { return m_layout; }
    void SetLayout(const void *bytes, size_t size);

    void Serialize(CArchive &archive) override;

    // Writes the layout to the report file `path` (the layout's plain form, lmcrptenginelib's
    // ReportLayout.h). FALSE with `error` saying why when the file cannot be written; FALSE with
    // an empty `error` when the format holds no layout yet.
    BOOL WriteReportFile(const wchar_t *path, CString &error) const;
    // Reads the report file the designer saved: a sound layout becomes the format's layout, its
    // bytes as saved (columns on fields the format lacks are kept, and left out when printing).
    // FALSE (the format unchanged) when the file cannot be read, is larger than a layout may be
    // or holds no sound layout.
    BOOL ReadReportFile(const wchar_t *path);
    // Writes the field-definition file: the format's fields as the designer reads them.
    BOOL WriteTtxFile(const wchar_t *path) const;

protected:
    void TakeContents(CReportFormat &other) override;

private:
    std::vector<BYTE> m_layout;
};
