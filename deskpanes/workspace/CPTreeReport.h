// CPTreeReport: the workspace item of a report (a report format joined to a query). It owns the
// report object it holds - read from the store on first use, or given when the item is made for a
// report without a tree entry (a run-time report, which may not be saved in the workspace).
#pragma once

#include "CPTreeNode.h"

class CCReport;

class DESKPANES_API CPTreeReport : public CPTreeLeaf {
    DECLARE_DYNAMIC(CPTreeReport)

public:
    explicit CPTreeReport(long bucketId);
    // The item takes the report over; a name is made unique among the open items.
    CPTreeReport(CCReport *report, const wchar_t *name, int temporary, int runtime);
    ~CPTreeReport() override;

    unsigned long GetType() override { return 256; }
    int IsTemporary() const { return m_temporary; }
    int IsRuntime() const { return m_runtime; }

    // The report, read from the stored item when none is held (null when it cannot be read).
    CCReport *GetReport();
    // The held report, without reading.
    operator CCReport *() const { return m_report; }

    // A report built at run time may be marked modified; the stored writable field decides.
    void SetModified(int modified) override;
    // Reports have nothing to re-execute.
    int Requery(int, int) override { return TRUE; }

    // Running, editing and saving a report drive its report document, which this installation
    // does not have yet: each refuses (string 1916) and answers FALSE.
    BOOL Run(long unused, int quiet, HWND owner) override;
    BOOL Edit(unsigned value) override;
    BOOL Save(int saveAs) override;

protected:
    // Frees the held report and holds none.
    void ReleaseReport();

    BOOL OnClose(void *extra);
    BOOL OnGetQueryDef(void *extra);
    BOOL OnRequery(void *extra);

    DECLARE_MESSAGE_MAP()

    CCReport *m_report = nullptr;
    int m_temporary = 0;
    int m_runtime = 0;
};
