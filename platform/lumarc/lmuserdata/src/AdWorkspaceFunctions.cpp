// The free functions over workspace items, and the session's workspace manager.
#include "AdWorkspaceFunctions.h"

#include <AdSession.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/Workspace.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

namespace {

// The labels of the two top-level folders; their stored names are the same texts, so that the
// tree's label paths and the stored paths agree.
constexpr wchar_t kPublicFolderName[] = L"Public Queries";
constexpr wchar_t kPersonalFolderName[] = L"Personal Queries";

// Ties a workspace manager to the session's state, so the manager that AdWorkspaceMgr::Get hands
// out lives as long as this extension does.
struct WorkspaceExtension : lumarc::metadata::SessionExtension {
    explicit WorkspaceExtension(AdSession *session) : manager(session) {}
    AdWorkspaceMgr manager;
};

// Only the address matters: it is the key that tells this extension from others in the session
// state. The value is not read.
const char kWorkspaceKey = 0;

// Replaces whatever ids held. Dbids travel through the array as DWORD, so readers cast them back
// to long, as GetPublicTopFolder does.
void Fill(CDWordArray &ids, const std::vector<long> &found) {
    ids.RemoveAll();
    for (long id : found)
        ids.Add(static_cast<DWORD>(id));
}

// The row is stored first and only then moved into the returned object, so a failure in
// CreateBucket cannot yield an object for an item that was not created.
AdBucketPtr Build(AdSessionPtr session, store::BucketRow row) {
    return AdStoreCall([&] {
        store::CreateBucket(EngineOf(session.get()), row);
        return AdBucket::Make(session, std::move(row));
    });
}

// Fills the columns that the building functions share; they add data or text themselves. A null
// folder becomes parent 0, the top level, and a null entityDef becomes record type 0.
store::BucketRow NewRow(long owner, const wchar_t *name, int type, int subtype,
                        const AdBucketPtr &folder, AdEntityDef *entityDef) {
    store::BucketRow row;
    row.owner = owner;
    row.name = Wide(name);
    row.type = type;
    row.subtype = subtype;
    row.parent = folder ? folder->GetDbId() : 0;
    row.entityDefId = entityDef ? entityDef->GetDbId() : 0;
    return row;
}

} // namespace

// A null session and an id without a row both give null, which IsBucket turns into FALSE.
AdBucketPtr GetBucket(AdSessionPtr session, long id) {
    if (!session)
        return AdBucketPtr();
    return AdStoreCall([&] {
        std::optional<store::BucketRow> row =
            store::LoadBucket(EngineOf(session.get()).DataDb(), id);
        return row ? AdBucket::Make(session, std::move(*row)) : AdBucketPtr();
    });
}

BOOL IsBucket(AdSessionPtr session, long id) { return GetBucket(session, id) ? TRUE : FALSE; }

AdFolderPtr GetFolder(AdSessionPtr session, long id) {
    return AdFolder::LookupFolderFromBucket(GetBucket(session, id));
}

// The query finishes before Fill clears the array, so a failed query leaves ids as it was. A null
// folder asks for the items with parent 0.
void GetBucketIds(AdSessionPtr session, long owner, AdBucketPtr folder, int typeMask,
                  AdEntityDef *entityDef, CDWordArray &ids) {
    Fill(ids, AdStoreCall([&] {
             return store::BucketIds(EngineOf(session.get()).DataDb(), owner,
                                     folder ? folder->GetDbId() : 0, typeMask,
                                     entityDef ? entityDef->GetDbId() : 0);
         }));
}

// Makes the objects straight from the rows of one query, where fetching ids and calling GetBucket
// would load each item separately. The rows are moved out, so their contents need not be copied
// again.
std::vector<AdBucketPtr> GetBuckets(AdSessionPtr session, long owner, AdBucketPtr folder,
                                    int typeMask, AdEntityDef *entityDef) {
    return AdStoreCall([&] {
        std::vector<AdBucketPtr> items;
        for (store::BucketRow &row : store::BucketRows(EngineOf(session.get()).DataDb(), owner,
                                                       folder ? folder->GetDbId() : 0, typeMask,
                                                       entityDef ? entityDef->GetDbId() : 0))
            items.push_back(AdBucket::Make(session, std::move(row)));
        return items;
    });
}

// Takes the folder as an id, 0 for the top level, and returns the store's entries without making
// AdBucket objects.
std::vector<store::BucketEntry> GetBucketEntries(AdSessionPtr session, long owner, long folderId,
                                                 int typeMask, AdEntityDef *entityDef) {
    return AdStoreCall([&] {
        return store::BucketEntries(EngineOf(session.get()).DataDb(), owner, folderId, typeMask,
                                    entityDef ? entityDef->GetDbId() : 0);
    });
}

// This overload selects by subtype and takes no folder. As above, ids is replaced only once the
// query has succeeded.
void GetBucketIds(AdSessionPtr session, long owner, int typeMask, int subtype,
                  AdEntityDef *entityDef, CDWordArray &ids) {
    Fill(ids, AdStoreCall([&] {
             return store::BucketIdsWithSubtype(EngineOf(session.get()).DataDb(), owner, typeMask,
                                                subtype, entityDef ? entityDef->GetDbId() : 0);
         }));
}

AdBucketPtr BuildBucket(AdSessionPtr session, long owner, const wchar_t *name, int type,
                        int subtype, AdBucketPtr folder, AdEntityDef *entityDef, const void *data,
                        long size) {
    store::BucketRow row = NewRow(owner, name, type, subtype, folder, entityDef);
    const auto *bytes = static_cast<const unsigned char *>(data);
    // A null pointer or a size of zero or less adds no data. Otherwise the bytes are copied, so
    // the caller keeps its own buffer.
    if (bytes && size > 0)
        row.data.assign(bytes, bytes + size);
    return Build(session, std::move(row));
}

AdBucketPtr BuildBucket(AdSessionPtr session, long owner, const wchar_t *name, int type,
                        int subtype, AdBucketPtr folder, AdEntityDef *entityDef,
                        AdQueryDefPtr queryDef) {
    store::BucketRow row = NewRow(owner, name, type, subtype, folder, entityDef);
    if (queryDef) {
        // The item's own encoder makes the block, so that every stored definition has one form.
        AdBucketPtr scratch = AdBucket::Make(session, row);
        // The scratch item is made from a copy of row and is not stored itself; only its encoded
        // bytes go into the row that Build creates.
        scratch->PutQueryDef(queryDef);
        row.data.assign(static_cast<const unsigned char *>(scratch->GetData()),
                        static_cast<const unsigned char *>(scratch->GetData()) +
                            scratch->GetDataSize());
    }
    return Build(session, std::move(row));
}

// The content goes into the row's text here, while the BuildBucket overloads put theirs into data.
AdBucketPtr BuildBucketString(AdSessionPtr session, long owner, const wchar_t *name, int type,
                              int subtype, AdBucketPtr folder, AdEntityDef *entityDef,
                              const wchar_t *text) {
    store::BucketRow row = NewRow(owner, name, type, subtype, folder, entityDef);
    row.text = Wide(text);
    return Build(session, std::move(row));
}

// There is no session to ask, so only the name itself can be checked, not whether another item
// already has it. A bad name is reported as a failure, as there is no return value.
void CheckBucketName(const wchar_t *name) {
    AdStoreCall([&] { store::CheckBucketName(Wide(name)); });
}

// A null item is ignored. Only the dbid is used for the deletion, and the caller still holds the
// object afterwards.
void UnbuildBucket(AdSessionPtr session, AdBucketPtr item) {
    if (!item)
        return;
    AdStoreCall([&] { store::DeleteBucket(EngineOf(session.get()), item->GetDbId()); });
}

std::vector<long> GetWorkspaceItemDbIdList(AdSessionPtr session, int folderKind, int itemKind, long,
                                           long, const wchar_t *name) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(session.get());
        // Public items are stored under owner 0, which folderKind 1 selects; any other value means
        // the session's user.
        long owner = folderKind == 1 ? 0 : engine.UserId();
        // The value 3 stands for every kind the tree shows; other values serve directly as the
        // type mask.
        int mask = itemKind == 3 ? store::kBucketTreeKinds : itemKind;
        const std::wstring wanted = Wide(name);
        std::vector<long> ids;
        // Folder 0 limits the search to the top level, and an empty name matches every entry. So
        // folderKind 1, itemKind 3 and no name list all top-level public items of the tree's
        // kinds.
        for (const store::BucketEntry &entry :
             store::BucketEntries(engine.DataDb(), owner, 0, mask, 0))
            if (wanted.empty() || store::NamesEqual(entry.name, wanted))
                ids.push_back(entry.dbid);
        return ids;
    });
}

CString GetBucketPathFromID(AdSessionPtr session, long id) {
    return AdStoreCall(
        [&] { return Text(store::BucketPath(EngineOf(session.get()).DataDb(), id)); });
}

AdWorkspaceMgr *GetWorkspaceMgr(AdSessionPtr session) { return AdWorkspaceMgr::Get(session); }

CString GetPublicFolderNameFromResource() { return CString(kPublicFolderName); }

CString GetPersonalFolderNameFromResource() { return CString(kPersonalFolderName); }

// Finds the public root folder or creates it, so this lookup can write to the store. Owner 0 and
// no folder narrow the search to top-level public folders, and the name is compared without regard
// to case.
AdBucketPtr GetPublicTopFolder(AdSessionPtr session) {
    CDWordArray ids;
    GetBucketIds(session, 0, AdBucketPtr(), AD_BUCKET_TYPE_FOLDER, nullptr, ids);
    for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
        AdBucketPtr folder = GetBucket(session, static_cast<long>(ids[i]));
        // An item can disappear between the id query and its loading, so a null is skipped.
        if (folder && folder->GetName().CompareNoCase(GetPublicFolderNameFromResource()) == 0)
            return folder;
    }
    return BuildBucket(session, 0, GetPublicFolderNameFromResource(), AD_BUCKET_TYPE_FOLDER, 0,
                       AdBucketPtr(), nullptr, nullptr, 0);
}

AdWorkspaceMgr::AdWorkspaceMgr(AdSession *owner) : m_owner(owner) {}

AdWorkspaceMgr::~AdWorkspaceMgr() = default;

// The manager belongs to the session's state: callers must not delete it, nor use it once the
// session is gone. A null session gives null.
AdWorkspaceMgr *AdWorkspaceMgr::Get(AdSessionPtr session) {
    if (!session)
        return nullptr;
    return AdStoreCall([&] {
        EngineOf(session.get());
        return &session->State()
                     .ExtensionOf<WorkspaceExtension>(
                         &kWorkspaceKey,
                         [&] { return std::make_unique<WorkspaceExtension>(session.get()); })
                     .manager;
    });
}

AdBucketPtr AdWorkspaceMgr::LookupBucket(long id) const {
    return GetBucket(AdSessionPtr(m_owner), id);
}

AdFolderPtr AdWorkspaceMgr::LookupFolder(long id) const {
    return GetFolder(AdSessionPtr(m_owner), id);
}

// Searches the user's own tree before the public one, so a user's item hides a public item with
// the same path.
AdBucketPtr AdWorkspaceMgr::LookupBucketByPathName(long userId, const wchar_t *path) const {
    AdSessionPtr session(m_owner);
    return AdStoreCall([&] {
        store::Connection &db = EngineOf(m_owner).DataDb();
        for (long owner : {userId, 0L}) {
            if (long id =
                    store::FindBucketByPath(db, owner, Wide(path), store::kBucketTreeKinds, 0))
                return GetBucket(session, id);
            // For user 7 the owners tried are 7 and then 0. For user 0 the first pass has already
            // searched the public tree, and this stops a second, identical search.
            if (owner == 0)
                break;
        }
        return AdBucketPtr();
    });
}
