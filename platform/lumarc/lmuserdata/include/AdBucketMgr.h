// AdBucketMgr, the item operations of a session that go by path, type name, favourite and
// start-up list; and AdWorkspaceMgr, the session's item and folder lookups.
#pragma once

#include "AdFolder.h"

#include <afxcoll.h>

class CCReport;
class CReportFormat;

class AdBucketMgr {
public:
    explicit AdBucketMgr(AdSessionPtr session);
    ~AdBucketMgr();

    AdBucketPtr GetBucket(long id) const;
    // The item of that kind ("AD_BUCKET_QUERY", "AD_BUCKET_CHART", "AD_BUCKET_REPORT_FMT" ...)
    // at the path below the owner's top level, of the record type when one is named; null when
    // none.
    AdBucketPtr GetBucketFromPath(const wchar_t *path, const wchar_t *typeName,
                                  const wchar_t *recordTypeName, long owner) const;
    // Builds the item at the path, with the folders it lacks. The path's top-level folder is the
    // session user's when the user has one of that name, else the public one of that name; a new
    // top-level folder is public when named as the public folder, else the user's.
    AdBucketPtr BuildBucketFromPath(const wchar_t *path, const wchar_t *typeName,
                                    const wchar_t *recordTypeName, int subtype, const void *data,
                                    long size, int reserved, const void *charset);
    // A new report-format item (512) or report item (256) in the folder (0: top level), its data
    // block the object's stored form in the session's data charset. Defined by lmcrdoc, which
    // owns the two classes; callers link lmcrdoc.
    AdBucketPtr BuildRptFmtBucket(long folderId, const wchar_t *name, AdEntityDef *entityDef,
                                  CReportFormat *format, long owner);
    AdBucketPtr BuildReportBucket(long folderId, const wchar_t *name, AdEntityDef *entityDef,
                                  CCReport *report, long owner);
    static CString GetBucketTypeName(int type);
    // The type of a type name; throws for an unknown one.
    static int GetBucketTypeFromName(const wchar_t *typeName);
    void DeleteBucket(AdBucketPtr item);

    // The owner's first top-level setting item (type 16) of the record type with that subtype.
    AdBucketPtr GetFavoritesBucket(AdEntityDef *entityDef, long owner, int subtype) const;
    // The owner's first preference item (type 64) with that subtype (and record type if given).
    AdBucketPtr GetUserPrefereceBucket(AdEntityDef *entityDef, long owner, int subtype) const;
    // The ids of the session user's start-up list (empty without one), in its order.
    void GetStartUpBucketIds(CDWordArray &ids, int reserved = 0) const;
    // Stores the ids as the user's start-up list, making the list item when there is none.
    void UpdateStartUpArrayBucket(const CDWordArray &ids);

    // A name as one segment of a "/" path: "%", "/" and "\" escaped as %25, %2F and %5C.
    static CString QuoteName(const wchar_t *name);
    // The names of a path ("/" or "\" separated), unquoted.
    static void BucketPathToStringArray(const wchar_t *path, CStringArray &names);

private:
    AdSessionPtr m_session;
};

class AdWorkspaceMgr {
public:
    explicit AdWorkspaceMgr(AdSession *owner);
    ~AdWorkspaceMgr();

    // The session's manager (the same object as GetWorkspaceMgr gives).
    static AdWorkspaceMgr *Get(AdSessionPtr session);

    // Fresh objects of the stored item; null when none.
    AdBucketPtr LookupBucket(long id) const;
    AdFolderPtr LookupFolder(long id) const;
    // The item at a path, looked for among the user's items, then the public ones.
    AdBucketPtr LookupBucketByPathName(long userId, const wchar_t *path) const;

private:
    AdSession *m_owner;
};
