// CPTreeReport: the workspace item of a report (a report format joined to a query). Running it
// opens a report document through the host's report template. A report built at run time (for
// example from rows of a result grid) is held by an item without a tree entry and may not be
// saved in the workspace; a report item outlives its documents.
#pragma once

#include "CPTreeReportLeaf.h"

class CCReport;

class DESKPANES_API CPTreeReport : public CPTreeReportLeaf {
    DECLARE_DYNAMIC(CPTreeReport)

public:
    explicit CPTreeReport(long bucketId);
    // The item takes the report over; a name is made unique among the open items.
    CPTreeReport(CCReport *report, const wchar_t *name, int temporary, int runtime);
    // A copy with its own copy of the report; the copy is never a run-time report.
    CPTreeReport(CPTreeReport &source);

    unsigned long GetType() override { return 256; }
    int IsRuntime() const { return m_runtime; }

    // The report, read from the stored item when none is held (null when it cannot be read).
    CCReport *GetReport();
    // The held report, without reading.
    operator CCReport *() const;

    BOOL Edit(unsigned value) override;
    // Runs the report into a report document; with an owner window (a start-up run) failures
    // before the document opened are shown in a warning box owned by it.
    BOOL Run(long unused, int quiet, HWND owner) override;
    BOOL Save(int saveAs) override;
    // A report built at run time may be marked modified: the stored writable field decides.
    void SetModified(int modified) override;
    AdBucketPtr BuildBucket(CPTreeFolder *folder, CString &name) override;

protected:
    CObject *ReadStored(AdBucketPtr &stored) override;
    void WriteStored(AdBucketPtr &stored) override;
    AdBucketPtr CopyStored(CPBuckets &buckets, AdBucketPtr folder) override;
    CPTreeReportLeaf *MakeItem(long bucketId) override;
    UINT InvalidMessage() const override;
    // A deleted report also leaves the start-up list.
    void ForgetStored(CPBuckets &buckets, long bucketId) override;
    const wchar_t *ExportExtension() const override { return L".rpt"; }
    const wchar_t *ExportFilter() const override;
    UINT ExportTitle() const override;
    void ExportTo(const CString &path) override;
    bool GoesWithDocument() const override { return false; }

    BOOL OnGetQueryDef(void *extra);

    DECLARE_MESSAGE_MAP()

    int m_runtime = 0;

private:
    BOOL SaveAsCopy(int saveAs);
};
