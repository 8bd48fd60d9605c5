// CPTreeReport: the workspace item of a report (a report format joined to a query). It owns the
// report object it holds - read from the store on first use, or given when the item is made for a
// report without a tree entry (a run-time report, which may not be saved in the workspace).
// Running it opens a report document through the host's report template.
#pragma once

#include "CPTreeNode.h"

class CCReport;

class DESKPANES_API CPTreeReport : public CPTreeLeaf {
    DECLARE_DYNAMIC(CPTreeReport)

public:
    explicit CPTreeReport(long bucketId);
    // The item takes the report over; a name is made unique among the open items.
    CPTreeReport(CCReport *report, const wchar_t *name, int temporary, int runtime);
    // A copy with its own copy of the report; the copy is never a run-time report.
    CPTreeReport(CPTreeReport &source);
    ~CPTreeReport() override;

    unsigned long GetType() override { return 256; }
    int IsTemporary() const { return m_temporary; }
    int IsRuntime() const { return m_runtime; }

    // The report, read from the stored item when none is held (null when it cannot be read).
    CCReport *GetReport();
    // The held report, without reading.
    operator CCReport *() const { return m_report; }

    BOOL Copy(const CPTreeNode *target, CPTreeNode **copy) override;
    BOOL Delete() override;
    BOOL Edit(unsigned value) override;
    BOOL Rename(const CPTreeNode *newParent, CString *newName) override;
    void Revert() override;
    // Runs the report into a report document; with an owner window (a start-up run) failures
    // are shown in a warning box owned by it.
    BOOL Run(long unused, int quiet, HWND owner) override;
    BOOL Save(int saveAs) override;
    void SetItem(HTREEITEM item) override;
    // A report built at run time may be marked modified; the stored writable field decides.
    void SetModified(int modified) override;
    int Export() override;
    int IsRevertable() override;
    // Reports have nothing to re-execute.
    int Requery(int, int) override { return TRUE; }
    AdBucketPtr BuildBucket(CPTreeFolder *folder, CString &name) override;

protected:
    // Frees the held report and holds none.
    void ReleaseReport();

    BOOL OnClose(void *extra);
    BOOL OnGetQueryDef(void *extra);

    DECLARE_MESSAGE_MAP()

    CCReport *m_report = nullptr;
    int m_temporary = 0;
    int m_runtime = 0;

private:
    BOOL SaveAsCopy(int saveAs);
    BOOL SaveStored();

    // Whether the tree label carries the modified mark.
    bool m_labelMarked = false;
};
