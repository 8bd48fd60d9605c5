// CPTreeReportFormat: the workspace item of a report format (what a report prints for one record
// type). It owns the format it holds - read from the store on first use and freed when the
// document that used it closes. Running a report format means editing it, which only the site
// that masters it may do.
#pragma once

#include "CPTreeNode.h"

class CReportFormat;

class DESKPANES_API CPTreeReportFormat : public CPTreeLeaf {
    DECLARE_DYNAMIC(CPTreeReportFormat)

public:
    explicit CPTreeReportFormat(long bucketId);
    // The item takes the format over; a name is made unique among the open items.
    CPTreeReportFormat(CReportFormat *format, const wchar_t *name, int temporary);
    // A copy with its own deep copy of the format, in the database's charset.
    CPTreeReportFormat(CPTreeReportFormat &source);
    ~CPTreeReportFormat() override;

    unsigned long GetType() override { return 512; }
    int IsTemporary() const { return m_temporary; }

    // The format, read from the stored item when none is held (null when it cannot be read).
    CReportFormat *GetReportFormat();
    // The held format, without reading.
    operator CReportFormat *() const { return m_format; }

    BOOL Copy(const CPTreeNode *target, CPTreeNode **copy) override;
    BOOL Delete() override;
    BOOL Edit(unsigned value) override;
    BOOL Rename(const CPTreeNode *newParent, CString *newName) override;
    void Revert() override;
    // Edits the format when this site masters it; otherwise names the master site (1738).
    BOOL Run(long unused, int quiet, HWND owner) override;
    BOOL Save(int saveAs) override;
    void SetItem(HTREEITEM item) override;
    void SetModified(int modified) override;
    int Export() override;
    int IsRevertable() override;
    // A format has nothing to re-execute.
    int Requery(int, int) override { return TRUE; }
    AdBucketPtr BuildBucket(CPTreeFolder *folder, CString &name) override;

protected:
    // Frees the held format and holds none.
    void ReleaseFormat();

    BOOL OnClose(void *extra);
    BOOL OnGetQueryDef(void *extra);

    DECLARE_MESSAGE_MAP()

    CReportFormat *m_format = nullptr;
    int m_temporary = 0;

private:
    BOOL SaveAsCopy(int saveAs);
    BOOL SaveStored();

    // Whether the tree label carries the modified mark.
    bool m_labelMarked = false;
};
