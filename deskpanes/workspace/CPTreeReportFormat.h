// CPTreeReportFormat: the workspace item of a report format (what a report prints for one record
// type). Running a report format means editing it, which only the site that masters it may do.
// A format without a stored item or a tree entry goes when the document that used it closes.
#pragma once

#include "CPTreeReportLeaf.h"

class CReportFormat;

class DESKPANES_API CPTreeReportFormat : public CPTreeReportLeaf {
    DECLARE_DYNAMIC(CPTreeReportFormat)

public:
    explicit CPTreeReportFormat(long bucketId);
    // The item takes the format over; a name is made unique among the open items.
    CPTreeReportFormat(CReportFormat *format, const wchar_t *name, int temporary);
    // A copy with its own deep copy of the format, in the database's charset.
    CPTreeReportFormat(CPTreeReportFormat &source);

    unsigned long GetType() override { return 512; }

    // The format, read from the stored item when none is held (null when it cannot be read).
    CReportFormat *GetReportFormat();
    // The held format, without reading.
    operator CReportFormat *() const;

    BOOL Edit(unsigned value) override;
    // Edits the format when this site masters it; otherwise names the master site (1738).
    BOOL Run(long unused, int quiet, HWND owner) override;
    BOOL Save(int saveAs) override;
    // Temporary items and items whose folder may not be written are left alone.
    void SetModified(int modified) override;
    AdBucketPtr BuildBucket(CPTreeFolder *folder, CString &name) override;

protected:
    CObject *ReadStored(AdBucketPtr &stored) override;
    void WriteStored(AdBucketPtr &stored) override;
    AdBucketPtr CopyStored(CPBuckets &buckets, AdBucketPtr folder) override;
    CPTreeReportLeaf *MakeItem(long bucketId) override;
    UINT InvalidMessage() const override;
    const wchar_t *ExportExtension() const override { return L".rft"; }
    const wchar_t *ExportFilter() const override;
    UINT ExportTitle() const override;
    void ExportTo(const CString &path) override;
    bool GoesWithDocument() const override { return true; }

    BOOL OnGetQueryDef(void *extra);

    DECLARE_MESSAGE_MAP()

private:
    BOOL SaveAsCopy(int saveAs);
};
