// The workspace item store: every find, build, copy and delete of a workspace item, the name
// and ownership tests, the favourites and the start-up list, over lmuserdata.
#include "CPBuckets.h"

#include "CUtils.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdBucketMgr.h>
#include <AdFolder.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <KeMessage.h>
#include <KeMsgException.h>
#include <lmcrdoc.h>
#include <lumarc/text.h>

#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// FindStartupBucket looks the list up by item type and subtype 0, so this name labels the item but
// is not what finds it again.
constexpr wchar_t kStartUpListName[] = L"STARTUP_BUCKET_ARRAY";
// Store messages this class raises itself, in the store's own words.
constexpr int kNoSuchItemMessage = 12304;
constexpr int kBelowItselfMessage = 12306;
// Parent chains are walked with a bound, so that a damaged chain in the file cannot loop.
constexpr int kMaxDepth = 1000;
// The subtype values a copy drops: the favourite mark and the value beside it.
constexpr int kCopyDroppedSubtypes = 3;

// Names compare as the store compares them (full case folding), so that a name this class
// finds free is one the store accepts.
std::wstring Folded(const CString &name) {
    return lumarc::text::FoldCase(std::wstring_view(name.GetString(), name.GetLength()));
}

// The ids arrive as unsigned DWORDs while items carry long ids, so they are converted here. The
// result is a separate copy, which lets a caller delete or add items while it walks the list.
std::vector<long> IdsOf(const CDWordArray &ids) {
    std::vector<long> list;
    list.reserve(static_cast<size_t>(ids.GetSize()));
    for (INT_PTR i = 0; i < ids.GetSize(); ++i)
        list.push_back(static_cast<long>(ids[i]));
    return list;
}

// The noreturn mark lets a lambda with a return type end in this call without a return statement,
// as in CopyBucket. Callers run it inside DeskpanesReported, which handles the exception like one
// raised by the store itself.
[[noreturn]] void ThrowStoreMessage(int number, const wchar_t *param, const CString &value) {
    KeMessage message(number);
    message.Param(param, value).Type(KE_MSG_TYPE_ERROR).Dest(KE_MSG_DEST_USER);
    ThrowKeMsgException(message);
}

} // namespace

// Leaves the session pointer empty. CheckItemName and IsFolderWritable test for that, but
// GetUserID and what builds on it use the session directly, so they need an object made with a
// session.
CPBuckets::CPBuckets() = default;

CPBuckets::CPBuckets(AdSessionPtr session) : m_session(session) {}

CPBuckets::CPBuckets(const CPBuckets &other) = default;

CPBuckets &CPBuckets::operator=(const CPBuckets &other) = default;

CPBuckets::~CPBuckets() = default;

AdSessionPtr CPBuckets::GetSession() const { return m_session; }

long CPBuckets::GetUserID() { return m_session->GetSessionUserId(); }

// --- Items by id -------------------------------------------------------------------------------

AdBucketPtr CPBuckets::GetBucket(long id) {
    // The leading :: is required: inside the class a plain GetBucket means this method, which
    // hides the library function of the same name.
    return DeskpanesReported<AdBucketPtr>([&] { return ::GetBucket(m_session, id); });
}

AdBucketPtr CPBuckets::LookupBucket(long id) {
    return DeskpanesReported<AdBucketPtr>(
        [&] { return GetWorkspaceMgr(m_session)->LookupBucket(id); });
}

// The user's own item wins over a public one at the same path; owner 0, the public items, is asked
// when the user has none.
AdBucketPtr CPBuckets::FindOwnOrPublic(const wchar_t *path, const wchar_t *typeName,
                                       const wchar_t *recordTypeName) {
    AdBucketMgr items(m_session);
    AdBucketPtr own = items.GetBucketFromPath(path, typeName, recordTypeName, GetUserID());
    return own ? own : items.GetBucketFromPath(path, typeName, recordTypeName, 0);
}

// Runs silently, so an id that cannot be read counts as no item and the person sees no message.
int CPBuckets::IsBucket(long id) {
    return DeskpanesSilent<int>([&] { return ::GetBucket(m_session, id) ? 1 : 0; });
}

AdBucketPtr CPBuckets::GetFavoritesBucket(AdEntityDef *entityDef, long subtype) {
    return DeskpanesReported<AdBucketPtr>([&] { return FindFavoritesBucket(entityDef, subtype); });
}

// Does no reporting of its own, so an exception reaches the caller; GetFavoritesBucket is the same
// search with errors reported.
AdBucketPtr CPBuckets::FindFavoritesBucket(AdEntityDef *entityDef, long subtype) {
    return AdBucketMgr(m_session).GetFavoritesBucket(entityDef, GetUserID(),
                                                     static_cast<int>(subtype));
}

// --- Names -------------------------------------------------------------------------------------

long CPBuckets::OwnerOf(const AdBucketPtr &folder) {
    // An item belongs to whoever owns the folder it goes into: in a folder owned by user 0 it gets
    // owner 0, whoever is logged in. Without a folder it goes to the top level of the logged-in
    // user.
    return folder ? folder->GetUserId() : GetUserID();
}

// With an empty folder pointer this lists the top level of the logged-in user, because OwnerOf
// then falls back to that user. The ids are a snapshot, so an item may be gone by the time it is
// read, and callers test for that.
std::vector<long> CPBuckets::ChildIds(const AdBucketPtr &folder) {
    CDWordArray ids;
    GetBucketIds(m_session, OwnerOf(folder), folder, CPBUCKET_MASK_TREE, nullptr, ids);
    return IdsOf(ids);
}

std::vector<AdBucketPtr> CPBuckets::Children(const AdBucketPtr &folder) {
    return GetBuckets(m_session, OwnerOf(folder), folder, CPBUCKET_MASK_TREE, nullptr);
}

// Both names are folded before the comparison, so "Open" finds "OPEN". Returns the id of the first
// match in listing order, or 0 when the name is free.
long CPBuckets::FirstNamed(const AdBucketPtr &folder, const CString &name) {
    const std::wstring wanted = Folded(name);
    for (const AdBucketPtr &item : Children(folder)) {
        if (Folded(item->GetName()) == wanted)
            return item->GetDbId();
    }
    return 0;
}

// In a folder holding "Open" and "open 1", the name "OPEN" gives "OPEN 2": the first two
// candidates fold to names already taken. The loop ends because the set is finite and the counter
// gives a new candidate each round.
CString CPBuckets::MakeUniqueBucketName(AdBucketPtr folder, CString name) {
    // One listing of the folder, names and all; the candidates run name, "name 1", "name 2", ...
    // so the first one missing from the folder's names is the answer.
    std::unordered_set<std::wstring> taken;
    for (const AdBucketPtr &item : Children(folder))
        taken.insert(Folded(item->GetName()));
    CString candidate = name;
    for (int counter = 1; taken.count(Folded(candidate)) != 0; ++counter) {
        // Starts again from the plain name, otherwise the counters would pile up as "name 1 2".
        candidate = name;
        candidate.AppendFormat(L" %d", counter);
    }
    return candidate;
}

// Looks in the folder for an item with the same name as item `id`. The result is the id of the
// match, which is `id` itself when that item already lies in the folder, and 0 when the item does
// not exist or its name is free.
long CPBuckets::BucketExists(AdBucketPtr folder, long id) {
    return DeskpanesReported<long>([&]() -> long {
        AdBucketPtr item = ::GetBucket(m_session, id);
        return item ? FirstNamed(folder, item->GetName()) : 0;
    });
}

// The result reads the other way round from the method's name: 0 means the name is free, and any
// other value is the id of the item that holds it.
long CPBuckets::IsNameUnique(AdBucketPtr folder, CString &name) {
    return DeskpanesReported<long>([&] { return FirstNamed(folder, name); });
}

// Slashes are refused because "\" separates the names in a path: FindBelow relies on no name
// holding one.
BOOL CPBuckets::IsValidItemName(const CString &name) {
    return !name.IsEmpty() && name.FindOneOf(L"/\\") < 0;
}

// Tests run from cheapest to the one that needs the session, and the first refusal ends them. An
// empty name is refused without a message; the other refusals are shown to the person.
BOOL CPBuckets::CheckItemName(const CString &name) {
    if (name.IsEmpty())
        return FALSE;
    if (!IsValidItemName(name)) {
        AfxMessageBox(IDS_NAME_HAS_SLASH, MB_OK);
        return FALSE;
    }
    // Control characters and the length: the store's own rule, in its words.
    if (!DeskpanesReported<BOOL>([&] {
            CheckBucketName(name);
            return TRUE;
        }))
        return FALSE;
    KeMessage refusal;
    // Without a session there is no data code page to test against, so this test is skipped and
    // the name passes.
    if (m_session && !m_session->IsStringInDataCodePage(name, refusal, TRUE)) {
        refusal.SetParam(L"field", L"");
        AfxMessageBox(refusal.GetFullMsg(), MB_OK);
        return FALSE;
    }
    return TRUE;
}

// Unlike CheckItemName, lets an empty name through, so the Build methods go on with it instead of
// stopping without a word.
BOOL CPBuckets::CheckNameToBuild(const CString &name) {
    return name.IsEmpty() || CheckItemName(name);
}

// Answers FALSE for the top level (id 0), for a missing session, and for an item that is not found
// or has no folder behind it. The two folder calls are silent, so an error there also reads as not
// writable.
BOOL CPBuckets::IsFolderWritable(long folderId) {
    if (!m_session || folderId == 0)
        return FALSE;
    AdBucketPtr stored = LookupBucket(folderId);
    if (!stored)
        return FALSE;
    AdFolderPtr folder =
        DeskpanesSilent<AdFolderPtr>([&] { return AdFolder::LookupFolderFromBucket(stored); });
    return folder && DeskpanesSilent<BOOL>([&] { return folder->IsWritable(); });
}

// --- Building ----------------------------------------------------------------------------------

AdBucketPtr CPBuckets::FolderOfId(long folderId) {
    // Id 0 stands for the top level and gives an empty pointer. An unknown id must not give the
    // same result, or the new item would land at the top level instead of its folder, so that case
    // throws.
    if (folderId == 0)
        return AdBucketPtr();
    AdBucketPtr folder = ::GetBucket(m_session, folderId);
    if (!folder) {
        CString id;
        id.Format(L"%ld", folderId);
        ThrowStoreMessage(kNoSuchItemMessage, L"id", id);
    }
    return folder;
}

// `name` is both input and output: it comes back as the name the item really got, such as "Open 1"
// for "Open". It is written after BuildBucket succeeds, so a failed build leaves the caller's text
// as it was.
AdBucketPtr CPBuckets::BuildQueryBucket(long folderId, CString &name, int chart,
                                        AdQueryDefPtr query) {
    if (!CheckNameToBuild(name))
        return AdBucketPtr();
    return DeskpanesReported<AdBucketPtr>([&] {
        AdBucketPtr folder = FolderOfId(folderId);
        CString unique = MakeUniqueBucketName(folder, name);
        AdBucketPtr made = BuildBucket(m_session, OwnerOf(folder), unique,
                                       chart ? AD_BUCKET_TYPE_CHART : AD_BUCKET_TYPE_QUERY, 0,
                                       folder, query ? query->GetPrimaryEntity() : nullptr, query);
        name = unique;
        return made;
    });
}

void CPBuckets::StoreQueryDef(AdBucketPtr item, AdQueryDefPtr query) {
    // Making the SQL first settles what the definition would run; a definition that cannot be
    // made into SQL yet is stored all the same.
    DeskpanesSilent<int>([&] {
        query->GetSQL();
        return 0;
    });
    // A definition whose record type cannot be looked up leaves the item's present record type in
    // place.
    if (AdEntityDef *recordType = query->LookupPrimaryEntity())
        item->SetEntityDef(recordType);
    item->PutQueryDef(query);
    // The changes above are made on the item object; Update comes last so that it covers both the
    // record type and the definition.
    item->Update();
}

BOOL CPBuckets::WriteQueryDef(AdBucketPtr item, AdQueryDefPtr query) {
    return DeskpanesReported<BOOL>([&] {
        StoreQueryDef(item, query);
        return TRUE;
    });
}

// Works as BuildQueryBucket does, including the unique name handed back through `name`, but with
// no record type and no data.
AdBucketPtr CPBuckets::BuildFolderBucket(long folderId, CString &name) {
    if (!CheckNameToBuild(name))
        return AdBucketPtr();
    return DeskpanesReported<AdBucketPtr>([&] {
        AdBucketPtr folder = FolderOfId(folderId);
        CString unique = MakeUniqueBucketName(folder, name);
        AdBucketPtr made = BuildBucket(m_session, OwnerOf(folder), unique, AD_BUCKET_TYPE_FOLDER, 0,
                                       folder, nullptr, nullptr, 0);
        name = unique;
        return made;
    });
}

AdEntityDef *CPBuckets::RecordTypeNamed(const CString &name) {
    // A report may be made over a family; its name is not a record type's.
    AdEntityDef *entityDef =
        DeskpanesSilent<AdEntityDef *>([&] { return GetEntityDef(m_session, name); });
    return entityDef ? entityDef : GetEntityDefFamily(m_session, name);
}

AdBucketPtr CPBuckets::BuildReportFormatBucket(long folderId, CString &name,
                                               CReportFormat *format) {
    if (!CheckNameToBuild(name))
        return AdBucketPtr();
    return DeskpanesReported<AdBucketPtr>([&] {
        AdBucketPtr folder = FolderOfId(folderId);
        AdEntityDef *entityDef = RecordTypeNamed(format->GetEntityDefName());
        return AdBucketMgr(m_session).BuildRptFmtBucket(folderId, name, entityDef, format,
                                                        OwnerOf(folder));
    });
}

AdBucketPtr CPBuckets::BuildReportBucket(long folderId, CString &name, CCReport *report) {
    if (!CheckNameToBuild(name))
        return AdBucketPtr();
    return DeskpanesReported<AdBucketPtr>([&] {
        AdBucketPtr folder = FolderOfId(folderId);
        AdEntityDef *entityDef = RecordTypeNamed(report->GetEntityDefName());
        // This changes the caller's report object. CopyReportBucket hands in a copy, so there the
        // original report keeps its name.
        report->SetReportName(name);
        return AdBucketMgr(m_session).BuildReportBucket(folderId, name, entityDef, report,
                                                        OwnerOf(folder));
    });
}

AdBucketPtr CPBuckets::BuildInputTemplateBucket(AdEntityDef *entityDef, const wchar_t *field,
                                                const wchar_t *value) {
    return DeskpanesReported<AdBucketPtr>([&] {
        CString name;
        // The name joins field and record type: field "Owner" of record type "Defect" gives
        // "Owner;Defect". The item lies at the user's top level and carries the default value as
        // its data.
        name.Format(L"%s;%s", field, entityDef->GetName().GetString());
        return BuildBucketString(m_session, GetUserID(), name, AD_BUCKET_TYPE_INPUT_TEMPLATE, 0,
                                 AdBucketPtr(), entityDef, value);
    });
}

AdBucketPtr CPBuckets::BuildStartupBucket() {
    // Built with subtype 0 and the logged-in user as owner, which is just what FindStartupBucket
    // searches for; change one and the other must follow.
    return DeskpanesReported<AdBucketPtr>([&] {
        return BuildBucket(m_session, GetUserID(), kStartUpListName, AD_BUCKET_TYPE_STARTUP, 0,
                           AdBucketPtr(), nullptr, nullptr, 0);
    });
}

// --- Deleting ----------------------------------------------------------------------------------

void CPBuckets::DeleteTree(const AdBucketPtr &item) {
    // Children first, and the first failure ends the walk: a folder whose child could not go
    // stays, so nothing is left without its folder.
    for (long id : ChildIds(item)) {
        if (AdBucketPtr child = ::GetBucket(m_session, id))
            DeleteTree(child);
    }
    UnbuildBucket(m_session, item);
}

int CPBuckets::DeleteBucket(long id) {
    // The reporting wraps the whole walk and DeleteTree has none, so one failure deep in the tree
    // leaves every level at once and is reported once. Items deleted before it stay deleted. An id
    // with no item gives 0 without a message.
    return DeskpanesReported<int>([&] {
        AdBucketPtr item = ::GetBucket(m_session, id);
        if (!item)
            return 0;
        DeleteTree(item);
        return 1;
    });
}

// Removes the logged-in user's templates for this record type. The result is 1 even when there
// were none to remove.
int CPBuckets::DeleteInputTemplateBuckets(AdEntityDef *entityDef) {
    return DeskpanesReported<int>([&] {
        CDWordArray ids;
        GetBucketIds(m_session, GetUserID(), AdBucketPtr(), AD_BUCKET_TYPE_INPUT_TEMPLATE,
                     entityDef, ids);
        for (long id : IdsOf(ids)) {
            if (AdBucketPtr item = ::GetBucket(m_session, id))
                UnbuildBucket(m_session, item);
        }
        return 1;
    });
}

// --- Finding -----------------------------------------------------------------------------------

long CPBuckets::FindBelow(long owner, const AdBucketPtr &folder, const std::wstring &prefix,
                          const std::wstring &wanted) {
    CDWordArray ids;
    GetBucketIds(m_session, owner, folder, CPBUCKET_MASK_TREE, nullptr, ids);
    for (long id : IdsOf(ids)) {
        AdBucketPtr item = ::GetBucket(m_session, id);
        if (!item)
            continue;
        std::wstring path = Folded(item->GetName());
        if (!prefix.empty())
            path = prefix + L"\\" + path;
        if (path == wanted)
            return id;
        // Names hold no "\", so only an item whose path begins the wanted one can hold it.
        if (wanted.size() > path.size() && wanted.compare(0, path.size(), path) == 0 &&
            wanted[path.size()] == L'\\') {
            // Finding nothing below this item does not end the search, since a later sibling with
            // the same name may hold the path.
            if (long found = FindBelow(item->GetUserId(), item, path, wanted))
                return found;
        }
    }
    return 0;
}

long CPBuckets::FindBucketNamed(const CString &path) {
    return DeskpanesReported<long>([&] {
        const std::wstring wanted = Folded(path);
        const long user = GetUserID();
        long found = FindBelow(user, AdBucketPtr(), std::wstring(), wanted);
        // The public items come second, so the user's own item wins when both have the path. For
        // user 0 the first search already covered them.
        if (found == 0 && user != 0)
            found = FindBelow(0, AdBucketPtr(), std::wstring(), wanted);
        return found;
    });
}

// An empty folder is refused here, whereas Children would list the user's top level. If the
// listing throws, `items` keeps its old content because the assignment is not reached.
BOOL CPBuckets::ListFolderChildren(AdBucketPtr folder, std::vector<AdBucketPtr> &items) {
    if (!folder)
        return FALSE;
    return DeskpanesReported<BOOL>([&] {
        items = GetBuckets(m_session, folder->GetUserId(), folder, CPBUCKET_MASK_TREE, nullptr);
        return TRUE;
    });
}

BOOL CPBuckets::ListFolderItems(AdBucketPtr folder, CDWordArray &ids) {
    if (!folder)
        return FALSE;
    return DeskpanesReported<BOOL>([&] {
        GetBucketIds(m_session, folder->GetUserId(), folder, CPBUCKET_MASK_TREE, nullptr, ids);
        return TRUE;
    });
}

long CPBuckets::FindStartupBucket() {
    return DeskpanesReported<long>([&]() -> long {
        CDWordArray ids;
        GetBucketIds(m_session, GetUserID(), AdBucketPtr(), AD_BUCKET_TYPE_STARTUP, nullptr, ids);
        for (long id : IdsOf(ids)) {
            AdBucketPtr item = ::GetBucket(m_session, id);
            // Items of this type with another subtype are not the list and are passed over.
            if (item && item->GetSubType() == 0)
                return id;
        }
        return 0;
    });
}

// --- Copying -----------------------------------------------------------------------------------

AdBucketPtr CPBuckets::CopyOne(const AdBucketPtr &folder, const AdBucketPtr &source,
                               AdQueryDefPtr query) {
    return DeskpanesReported<AdBucketPtr>([&] {
        const int type = source->GetType();
        // Clears the two lowest bits and keeps the rest: subtype 7 becomes 4, and 1, a plain
        // favourite, becomes 0.
        const int subtype = source->GetSubType() & ~kCopyDroppedSubtypes;
        const long owner = OwnerOf(folder);
        if (type == AD_BUCKET_TYPE_QUERY || type == AD_BUCKET_TYPE_CHART) {
            // A definition handed in by the caller replaces the stored one. Either way the new
            // item is built from a copy, so the two items do not share a definition.
            AdQueryDefPtr original = query ? query : source->GetQueryDef();
            AdQueryDefPtr copy = original ? CopyQueryDef(m_session, original) : AdQueryDefPtr();
            AdBucketPtr made =
                BuildBucket(m_session, owner, source->GetName(), type, subtype, folder,
                            copy ? copy->GetPrimaryEntity() : source->GetEntityDef(), copy);
            if (copy)
                UnbuildQueryDef(m_session, copy);
            return made;
        }
        // The other types carry plain data, which is handed over with its size unchanged.
        return BuildBucket(m_session, owner, source->GetName(), type, subtype, folder,
                           source->GetEntityDef(), source->GetData(), source->GetDataSize());
    });
}

AdBucketPtr CPBuckets::CopyTree(const AdBucketPtr &folder, const AdBucketPtr &source,
                                AdQueryDefPtr query) {
    // `query` applies to the top item alone; the items below are copied with an empty pointer and
    // so use their own definitions. If the top copy fails there is no folder to copy into, and the
    // children are left out.
    AdBucketPtr copy = CopyOne(folder, source, query);
    if (!copy)
        return copy;
    for (long id : ChildIds(source)) {
        if (AdBucketPtr child = GetBucket(id))
            CopyTree(copy, child, AdQueryDefPtr());
    }
    return copy;
}

AdBucketPtr CPBuckets::CopyBucket(AdBucketPtr folder, long id, AdQueryDefPtr query) {
    AdBucketPtr source = GetBucket(id);
    if (!source)
        return source;
    // A copy into the item itself or below it would meet its own copies while it walks the
    // source and never end.
    bool belowItself = false;
    // The climb starts at the target folder itself, so copying item 7 into 7 is caught in the
    // first round. For folder 12 inside 7, the first round compares 12 and the second finds 7. An
    // empty folder, the top level, skips the loop.
    AdBucketPtr up = folder;
    for (int depth = 0; up && depth < kMaxDepth && !belowItself; ++depth) {
        belowItself = up->GetDbId() == source->GetDbId();
        up = up->GetParent();
    }
    if (belowItself) {
        // Throwing inside the wrapper shows the refusal to the person in the same way as an error
        // from the store.
        return DeskpanesReported<AdBucketPtr>([&]() -> AdBucketPtr {
            ThrowStoreMessage(kBelowItselfMessage, L"name", source->GetName());
        });
    }
    return CopyTree(folder, source, query);
}

// The store keeps its own stored form of a format or report, so the copy made for it is freed
// once the item is built.
AdBucketPtr CPBuckets::CopyReportFormatBucket(AdBucketPtr folder, long id, CReportFormat *format) {
    return DeskpanesReported<AdBucketPtr>([&] {
        AdBucketPtr source = ::GetBucket(m_session, id);
        if (!source)
            return AdBucketPtr();
        CString name = source->GetName();
        std::unique_ptr<CReportFormat> copy(CopyReportFormat(format, m_session->GetDataCharset()));
        // An empty folder is passed on as id 0, which FolderOfId reads as the top level.
        return BuildReportFormatBucket(folder ? folder->GetDbId() : 0, name, copy.get());
    });
}

AdBucketPtr CPBuckets::CopyReportBucket(AdBucketPtr folder, long id, CCReport *report) {
    return DeskpanesReported<AdBucketPtr>([&] {
        AdBucketPtr source = ::GetBucket(m_session, id);
        if (!source)
            return AdBucketPtr();
        CString name = source->GetName();
        std::unique_ptr<CCReport> copy(CopyReport(report));
        return BuildReportBucket(folder ? folder->GetDbId() : 0, name, copy.get());
    });
}

// --- Ownership and favourites ------------------------------------------------------------------

int CPBuckets::IsOwnedByLoggedinUser(long id) {
    AdBucketPtr item = GetBucket(id);
    const long user = GetUserID();
    // User id 0 marks public items, so a session with that id is not counted as their owner.
    return item && user != 0 && item->GetUserId() == user ? 1 : 0;
}

int CPBuckets::IsQueryFavorite(long id) {
    AdBucketPtr item = GetBucket(id);
    return item && (item->GetSubType() & AD_BUCKET_SUBTYPE_FAVORITE) ? 1 : 0;
}

// Returns the state before the change: 1 when the mark was there and is now off, 0 when it has
// been set or the item was not found. The exclusive or flips the favourite bit and leaves the
// other subtype bits alone.
int CPBuckets::ToggleQueryFavorite(long id) {
    AdBucketPtr item = GetBucket(id);
    if (!item)
        return 0;
    const int subtype = item->GetSubType();
    item->SetSubType(subtype ^ AD_BUCKET_SUBTYPE_FAVORITE);
    item->Update();
    return (subtype & AD_BUCKET_SUBTYPE_FAVORITE) ? 1 : 0;
}

int CPBuckets::GetFavoriteQueryIDs(CDWordArray &ids) {
    GetBucketIds(m_session, GetUserID(), CPBUCKET_MASK_RUNNABLE, AD_BUCKET_SUBTYPE_FAVORITE,
                 nullptr, ids);
    return static_cast<int>(ids.GetSize());
}

// --- The start-up list -------------------------------------------------------------------------

int CPBuckets::GetStartUpBucketArrayFromStartupBucket(CDWordArray &ids) {
    AdBucketMgr(m_session).GetStartUpBucketIds(ids, 0);
    return static_cast<int>(ids.GetSize());
}

// The list is read silently, so a failure shows no message and the caller just gets a set without
// the unread ids. The set suits callers that test many items, where IsQueryStartUp would read the
// list again for each one.
std::unordered_set<long> CPBuckets::StartUpIdSet() {
    CDWordArray ids;
    DeskpanesSilent<int>([&] { return GetStartUpBucketArrayFromStartupBucket(ids); });
    const std::vector<long> listed = IdsOf(ids);
    return std::unordered_set<long>(listed.begin(), listed.end());
}

int CPBuckets::SaveStartUpBucket(const CDWordArray &ids) {
    AdBucketMgr(m_session).UpdateStartUpArrayBucket(ids);
    return 1;
}

BOOL CPBuckets::IsStartUpQueryEmpty() {
    CDWordArray ids;
    return GetStartUpBucketArrayFromStartupBucket(ids) == 0;
}

int CPBuckets::IsQueryStartUp(long id) {
    CDWordArray ids;
    GetStartUpBucketArrayFromStartupBucket(ids);
    for (long listed : IdsOf(ids)) {
        if (listed == id)
            return 1;
    }
    return 0;
}

int CPBuckets::IsQueryStartUp(AdBucketPtr item) {
    return item ? IsQueryStartUp(item->GetDbId()) : 0;
}

// Returns 0 when nothing was to be done: adding an id already listed, removing one that is not, or
// an unknown `how`. With the list 5, 9, toggling 9 saves 5, and toggling 4 saves 5, 9, 4.
int CPBuckets::ChangeStartUpBit(long id, BITS how) {
    // Another site masters the user's record, and with it the user's items.
    if (!CUtils(m_session).HasUserMastership(nullptr))
        return 0;
    // The list item has to exist before the list is read and saved below, so a user's first change
    // creates it.
    if (FindStartupBucket() == 0)
        BuildStartupBucket();
    CDWordArray ids;
    GetStartUpBucketArrayFromStartupBucket(ids);
    INT_PTR at = -1;
    // Stops at the first match; `at` stays -1 when the id is not listed, and that decides between
    // RemoveAt and Add further down.
    for (INT_PTR i = 0; i < ids.GetSize() && at < 0; ++i) {
        if (static_cast<long>(ids[i]) == id)
            at = i;
    }
    const bool present = at >= 0;
    switch (how) {
    case REMOVE_BIT:
        if (!present)
            return 0;
        break;
    case ADD_BIT:
        if (present)
            return 0;
        break;
    case TOGGLE_BIT:
        break;
    default:
        return 0;
    }
    if (present)
        ids.RemoveAt(at);
    else
        ids.Add(static_cast<DWORD>(id));
    return SaveStartUpBucket(ids);
}

// --- Public membership -------------------------------------------------------------------------

int CPBuckets::IsPublicBucket(AdBucketPtr item) {
    if (!item)
        return 0;
    // Membership is decided by the topmost ancestor, not by the item: for item 30 in folder 20 in
    // folder 10, it is 10 that is looked for in the list. An item without a parent is its own top.
    AdBucketPtr top = item;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        AdBucketPtr up = top->GetParent();
        if (!up)
            break;
        top = up;
    }
    // The list is asked of the item's own session, not m_session, so the ids compared come from
    // the same database.
    for (long id : GetWorkspaceItemDbIdList(item->GetSession(), 1, 3, 0, 0, L"")) {
        if (id == top->GetDbId())
            return 1;
    }
    return 0;
}
