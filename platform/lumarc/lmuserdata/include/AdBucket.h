// AdBucket, a workspace item: a saved query, chart, folder, report, report format, per-record-type
// setting, preference, input template or start-up list, with its owner (0 = public), its place
// in the tree and its content (a data block or a text). Changes stay in the object until Update.
#pragma once

#include <AdEntityDef.h>
#include <AdObject.h>
#include <AdQueryDef.h>
#include <AdSchema.h>
#include <AdSets.h>

#include <memory>

namespace lumarc::store {
struct BucketRow;
}

class AdBucket;
typedef AdSmartPtr<AdBucket> AdBucketPtr;
typedef AdObjectSet<AdBucket> AdBucketSet;
typedef AdSmartPtr<AdBucketSet> AdBucketSetPtr;

// Item types (bits, so that listings take masks).
constexpr int AD_BUCKET_TYPE_QUERY = 1;
constexpr int AD_BUCKET_TYPE_CHART = 2;
constexpr int AD_BUCKET_TYPE_FOLDER = 4;
constexpr int AD_BUCKET_TYPE_ENTITYDEF_SETTING = 16;
constexpr int AD_BUCKET_TYPE_PREFERENCE = 64;
constexpr int AD_BUCKET_TYPE_INPUT_TEMPLATE = 128;
constexpr int AD_BUCKET_TYPE_REPORT = 256;
constexpr int AD_BUCKET_TYPE_REPORT_FORMAT = 512;
constexpr int AD_BUCKET_TYPE_STARTUP = 1024;
// Subtype bit of a favourite item.
constexpr int AD_BUCKET_SUBTYPE_FAVORITE = 1;

class AdBucket : public AdDataObject {
    DECLARE_DYNAMIC(AdBucket)

public:
    // The object of a stored item: an AdFolder for a folder. The row is taken over, so a row
    // read for the object is not copied with its data.
    static AdBucketPtr Make(AdSessionPtr session, lumarc::store::BucketRow row);
    ~AdBucket() override;

    CString GetName() const override;
    // Whether this site masters the item (only then may it be changed here).
    virtual BOOL IsMasteredHere() const;
    AdReplica *GetMastership() const override;
    void SetMastership(AdReplica *replica);

    int GetType() const;
    int GetSubType() const;
    void SetSubType(int subtype);
    long GetUserId() const;
    void SetUserId(long owner);
    // The folder that holds the item; null at top level.
    AdBucketPtr GetParent() const;
    void SetParent(AdBucketPtr parent);
    // Throws when the name could not be part of a path.
    void SetName(const wchar_t *name);
    AdEntityDef *GetEntityDef() const;
    void SetEntityDef(AdEntityDef *entityDef);

    // The query definition of the data block, a fresh copy each time; null when the block is
    // empty. Throws for a block that holds no definition.
    AdQueryDefPtr GetQueryDef() const;
    // Replaces the data block by the definition, in the session's data charset.
    void PutQueryDef(AdQueryDefPtr queryDef);

    // The data block (null and 0 when empty); the block stays valid until the item changes.
    long GetDataSize() const;
    const void *GetData() const;
    void SetData(const void *data, long size);
    CString GetString() const;
    void SetString(const wchar_t *text);

    // Writes the changes; throws when the name is taken or the item has gone meanwhile.
    void Update();
    // Makes the item the session user's own (not a package's).
    void SetPackageOwnershipToUser();
    BOOL DeletedOrUnloaded() const;
    // Throws when the item has been deleted.
    void AssertNotDeletedOrUnloaded() const;

    const lumarc::store::BucketRow &Row() const { return *m_row; }

protected:
    AdBucket(AdSessionPtr session, lumarc::store::BucketRow row);
    lumarc::store::BucketRow &MutableRow() { return *m_row; }

private:
    std::unique_ptr<lumarc::store::BucketRow> m_row;
};
