// Item operations by path, type name, favourite and start-up list.
#include "AdBucketMgr.h"

#include "AdWorkspaceFunctions.h"

#include <AdSession.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Schema.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/Workspace.h"

#include <cwchar>
#include <sstream>

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

namespace {

// Finds, builds and deletes workspace items by path, type name or purpose, turning names into ids
// before it asks the store. Type names come from one table that is searched in both directions.
// Favourites, preferences and the start-up list share one search, FirstTopLevel, which takes an
// owner's first top-level match. The start-up list is an item whose text holds ids separated by
// commas, written by UpdateStartUpArrayBucket and read back by GetStartUpBucketIds.
struct TypeName {
    int type;
    const wchar_t *name;
};

constexpr TypeName kTypeNames[] = {
    {store::kBucketQuery, L"AD_BUCKET_QUERY"},
    {store::kBucketChart, L"AD_BUCKET_CHART"},
    {store::kBucketFolder, L"AD_BUCKET_FOLDER"},
    {store::kBucketRecordTypeSetting, L"AD_BUCKET_ENTITYDEF_SETTING"},
    {store::kBucketPreference, L"AD_BUCKET_PREFERENCE"},
    {store::kBucketInputTemplate, L"AD_BUCKET_INPUT_TEMPLATE"},
    {store::kBucketReport, L"AD_BUCKET_REPORT"},
    {store::kBucketReportFormat, L"AD_BUCKET_REPORT_FMT"},
    {store::kBucketStartUpList, L"AD_BUCKET_STARTUP"},
};

constexpr wchar_t kStartUpName[] = L"STARTUP_BUCKET_ARRAY";

// The id of a record type's name; 0 for no name. Throws for an unknown one.
long RecordTypeId(store::Session &engine, const wchar_t *name) {
    std::wstring wide = Wide(name);
    if (wide.empty())
        return 0;
    const store::RecordTypeDef *type = engine.Model().FindType(wide);
    if (!type)
        store::Fail(store::msg::kUnknownRecordType, {{L"name", wide}});
    return type->id;
}

// The owner's first top-level item of the type and subtype (and record type when given).
AdBucketPtr FirstTopLevel(AdSessionPtr session, long owner, int type, int subtype,
                          AdEntityDef *entityDef) {
    return AdStoreCall([&] {
        store::Connection &db = EngineOf(session.get()).DataDb();
        // Only the item taken is read whole.
        for (const store::BucketEntry &entry :
             store::BucketEntries(db, owner, 0, type, entityDef ? entityDef->GetDbId() : 0)) {
            if (entry.subtype != subtype)
                continue;
            std::optional<store::BucketRow> row = store::LoadBucket(db, entry.dbid);
            // An item that vanished between the listing and this read is passed over, and the next
            // match is tried.
            if (row)
                return AdBucket::Make(session, std::move(*row));
        }
        return AdBucketPtr();
    });
}

} // namespace

AdBucketMgr::AdBucketMgr(AdSessionPtr session) : m_session(session) {}

AdBucketMgr::~AdBucketMgr() = default;

AdBucketPtr AdBucketMgr::GetBucket(long id) const { return ::GetBucket(m_session, id); }

AdBucketPtr AdBucketMgr::GetBucketFromPath(const wchar_t *path, const wchar_t *typeName,
                                           const wchar_t *recordTypeName, long owner) const {
    int type = GetBucketTypeFromName(typeName);
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(m_session.get());
        long id = store::FindBucketByPath(engine.DataDb(), owner, Wide(path), type,
                                          RecordTypeId(engine, recordTypeName));
        return id ? ::GetBucket(m_session, id) : AdBucketPtr();
    });
}

AdBucketPtr AdBucketMgr::BuildBucketFromPath(const wchar_t *path, const wchar_t *typeName,
                                             const wchar_t *recordTypeName, int subtype,
                                             const void *data, long size, int, const void *) {
    int type = GetBucketTypeFromName(typeName);
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(m_session.get());
        store::Connection &db = engine.DataDb();
        std::vector<std::wstring> names = store::SplitBucketPath(Wide(path));
        if (names.empty())
            store::Fail(store::msg::kBucketNameInvalid, {{L"name", Wide(path)}});
        // Resolved before the folder loop, so an unknown record type, like an unknown type name
        // above, throws before any folder is made.
        long entityDefId = RecordTypeId(engine, recordTypeName);
        std::wstring top = store::QuoteBucketName(names.front());
        long owner = engine.UserId();
        // The first name decides whose tree is used. A folder of that name among the user's own
        // wins; otherwise owner 0, the public tree, is taken when it has such a folder or when the
        // name is the public folder's own, which may not exist yet. Any other name stays with the
        // user.
        if (!store::FindBucketByPath(db, owner, top, store::kBucketFolder, 0) &&
            (store::FindBucketByPath(db, 0, top, store::kBucketFolder, 0) ||
             store::NamesEqual(names.front(), Wide(GetPublicFolderNameFromResource()))))
            owner = 0;
        long parent = 0;
        std::wstring walked;
        // Walks all names but the last, looking up each longer path and making the folder that is
        // lacking. For Team/Open/Mine with only Team present, the first round finds Team, the
        // second creates Open under Team's id, and Mine is left to be the item itself. A path of
        // one name skips the loop and gives a top-level item.
        for (size_t i = 0; i + 1 < names.size(); ++i) {
            walked += (walked.empty() ? L"" : L"/") + store::QuoteBucketName(names[i]);
            long folder = store::FindBucketByPath(db, owner, walked, store::kBucketFolder, 0);
            if (!folder) {
                store::BucketRow row;
                row.type = store::kBucketFolder;
                row.owner = owner;
                row.parent = parent;
                row.name = names[i];
                store::CreateBucket(engine, row);
                folder = row.dbid;
            }
            parent = folder;
        }
        store::BucketRow row;
        row.type = type;
        row.subtype = subtype;
        row.owner = owner;
        row.parent = parent;
        row.name = names.back();
        row.entityDefId = entityDefId;
        const auto *bytes = static_cast<const unsigned char *>(data);
        if (bytes && size > 0)
            row.data.assign(bytes, bytes + size);
        store::CreateBucket(engine, row);
        return AdBucket::Make(m_session, std::move(row));
    });
}

CString AdBucketMgr::GetBucketTypeName(int type) {
    for (const TypeName &known : kTypeNames) {
        // Compared for equality, so a mask of several kinds has no name and gives an empty string.
        if (known.type == type)
            return CString(known.name);
    }
    return CString();
}

int AdBucketMgr::GetBucketTypeFromName(const wchar_t *typeName) {
    std::wstring wide = Wide(typeName);
    for (const TypeName &known : kTypeNames) {
        if (store::NamesEqual(wide, known.name))
            return known.type;
    }
    // A name that is not in the table leaves through this throw. The lambda states its return type
    // because it has no return statement; deduced, it would be void and not fit this method.
    return AdStoreCall([&]() -> int {
        store::Fail(store::msg::kUnknownBucketType, {{L"type", wide}});
    });
}

void AdBucketMgr::DeleteBucket(AdBucketPtr item) { UnbuildBucket(m_session, item); }

AdBucketPtr AdBucketMgr::GetFavoritesBucket(AdEntityDef *entityDef, long owner, int subtype) const {
    return FirstTopLevel(m_session, owner, store::kBucketRecordTypeSetting, subtype, entityDef);
}

AdBucketPtr AdBucketMgr::GetUserPrefereceBucket(AdEntityDef *entityDef, long owner,
                                                int subtype) const {
    return FirstTopLevel(m_session, owner, store::kBucketPreference, subtype, entityDef);
}

void AdBucketMgr::GetStartUpBucketIds(CDWordArray &ids, int) const {
    // Cleared first, so a user without a list gets an empty array and not the caller's old
    // contents.
    ids.RemoveAll();
    AdBucketPtr list = FirstTopLevel(m_session, m_session->GetSessionUserId(),
                                     store::kBucketStartUpList, 0, nullptr);
    if (!list)
        return;
    std::wistringstream text(Wide(list->GetString()));
    for (std::wstring id; std::getline(text, id, L',');) {
        // wcstol gives 0 for text that does not start with a number, so such parts drop out:
        // "12,,x,7" yields 12 and 7.
        long value = std::wcstol(id.c_str(), nullptr, 10);
        if (value > 0)
            ids.Add(static_cast<DWORD>(value));
    }
}

void AdBucketMgr::UpdateStartUpArrayBucket(const CDWordArray &ids) {
    std::wstring text;
    // The comma goes before each id but the first: 12 and 7 become "12,7". An empty array gives an
    // empty text, which reads back as no ids.
    for (INT_PTR i = 0; i < ids.GetSize(); ++i)
        text += (i ? L"," : L"") + std::to_wstring(static_cast<long>(ids[i]));
    long user = m_session->GetSessionUserId();
    AdBucketPtr list = FirstTopLevel(m_session, user, store::kBucketStartUpList, 0, nullptr);
    // The first save makes the item; later ones rewrite it, finding it by owner, type and subtype
    // 0 and not by its name.
    if (!list) {
        BuildBucketString(m_session, user, kStartUpName, store::kBucketStartUpList, 0,
                          AdBucketPtr(), nullptr, text.c_str());
        return;
    }
    list->SetString(text.c_str());
    list->Update();
}

CString AdBucketMgr::QuoteName(const wchar_t *name) {
    return Text(store::QuoteBucketName(Wide(name)));
}

void AdBucketMgr::BucketPathToStringArray(const wchar_t *path, CStringArray &names) {
    names.RemoveAll();
    // The names come out in the bare form that BuildBucketFromPath stores as item names; QuoteName
    // turns one back into its form within a path.
    for (const std::wstring &name : store::SplitBucketPath(Wide(path)))
        names.Add(Text(name));
}
