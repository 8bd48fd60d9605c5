// Workspace items: the object over one stored item.
#include "AdBucket.h"

#include "AdFolder.h"

#include <AdArchive.h>
#include <AdQueryFunctions.h>
#include <AdSession.h>
#include <afx.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/Workspace.h"

#include <cstdlib>

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

// Keeps one workspace item as a BucketRow in memory and works on that copy. The setters change the
// held row only, so a caller sets what it needs and then calls Update to write the row to the
// store. Ids in the row (parent, record type, replica) are turned into objects through the session
// when asked for. A query definition passes through an archive over the row's data block.
IMPLEMENT_DYNAMIC(AdBucket, AdDataObject)

AdBucketPtr AdBucket::Make(AdSessionPtr session, store::BucketRow row) {
    // Folders get their own class, so an AdFolder can stand behind the AdBucketPtr; the row is
    // moved into the object either way.
    if (row.type == store::kBucketFolder)
        return AdBucketPtr(new AdFolder(session, std::move(row)));
    return AdBucketPtr(new AdBucket(session, std::move(row)));
}

AdBucket::AdBucket(AdSessionPtr session, store::BucketRow row)
    : AdDataObject(), m_row(std::make_unique<store::BucketRow>(std::move(row))) {
    SetSession(session);
    // Read from m_row, because the parameter was already moved from in the initialiser list.
    m_dbId = m_row->dbid;
}

AdBucket::~AdBucket() = default;

CString AdBucket::GetName() const { return Text(m_row->name); }

BOOL AdBucket::IsMasteredHere() const {
    return AdStoreCall([&] {
        return EngineOf(SessionOf()).LocalReplica().dbid == m_row->masterReplica ? TRUE : FALSE;
    });
}

AdReplica *AdBucket::GetMastership() const {
    return AdStoreCall([&] { return SessionOf()->State().Replica(m_row->masterReplica); });
}

void AdBucket::SetMastership(AdReplica *replica) {
    // A null replica leaves the mastership as it was, whereas a null parent or record type is
    // stored as 0.
    if (replica)
        m_row->masterReplica = replica->GetDbId();
}

int AdBucket::GetType() const { return m_row->type; }

int AdBucket::GetSubType() const { return m_row->subtype; }

void AdBucket::SetSubType(int subtype) { m_row->subtype = subtype; }

long AdBucket::GetUserId() const { return m_row->owner; }

void AdBucket::SetUserId(long owner) { m_row->owner = owner; }

AdBucketPtr AdBucket::GetParent() const {
    if (m_row->parent == 0)
        return AdBucketPtr();
    return AdStoreCall([&] {
        // A parent that has gone from the store gives null, the same answer as for a top-level
        // item.
        std::optional<store::BucketRow> parent =
            store::LoadBucket(EngineOf(SessionOf()).DataDb(), m_row->parent);
        return parent ? Make(GetSession(), std::move(*parent)) : AdBucketPtr();
    });
}

void AdBucket::SetParent(AdBucketPtr parent) { m_row->parent = parent ? parent->GetDbId() : 0; }

void AdBucket::SetName(const wchar_t *name) {
    std::wstring wide = Wide(name);
    AdStoreCall([&] {
        // Checked before the assignment below, so a refused name leaves the row as it was. A kind
        // in the mask may not be called "a/b" or have an empty name; other kinds may.
        if ((m_row->type & store::kBucketTreeKinds) != 0 &&
            (wide.empty() || wide.find_first_of(L"/\\") != std::wstring::npos))
            store::Fail(store::msg::kBucketNameInvalid, {{L"name", wide}});
    });
    m_row->name = wide;
}

AdEntityDef *AdBucket::GetEntityDef() const {
    if (m_row->entityDefId == 0)
        return nullptr;
    return AdStoreCall([&] { return SessionOf()->State().EntityDef(m_row->entityDefId); });
}

void AdBucket::SetEntityDef(AdEntityDef *entityDef) {
    m_row->entityDefId = entityDef ? entityDef->GetDbId() : 0;
}

long AdBucket::GetDataSize() const { return static_cast<long>(m_row->data.size()); }

const void *AdBucket::GetData() const { return m_row->data.empty() ? nullptr : m_row->data.data(); }

void AdBucket::SetData(const void *data, long size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    // A null pointer, or a size of 0 or less, empties the block.
    if (bytes && size > 0)
        m_row->data.assign(bytes, bytes + size);
    else
        m_row->data.clear();
}

CString AdBucket::GetString() const { return Text(m_row->text); }

void AdBucket::SetString(const wchar_t *text) { m_row->text = Wide(text); }

void AdBucket::Update() {
    AdStoreCall([&] { store::UpdateBucket(EngineOf(SessionOf()), *m_row); });
}

void AdBucket::SetPackageOwnershipToUser() {
    m_row->packageOwner = AdStoreCall([&] { return EngineOf(SessionOf()).UserId(); });
}

BOOL AdBucket::DeletedOrUnloaded() const {
    // Asks the store by id on each call, so an item deleted since it was read is noticed; the held
    // row itself stays readable.
    return AdStoreCall(
        [&] { return store::LoadBucket(EngineOf(SessionOf()).DataDb(), m_dbId) ? FALSE : TRUE; });
}

void AdBucket::AssertNotDeletedOrUnloaded() const {
    if (DeletedOrUnloaded())
        AdStoreCall([&] {
            store::Fail(store::msg::kUnknownBucket, {{L"id", std::to_wstring(m_dbId)}});
        });
}

AdQueryDefPtr AdBucket::GetQueryDef() const {
    if (m_row->data.empty())
        return AdQueryDefPtr();
    // Read in place: a file laid over a buffer with no room to grow is only read by a loading
    // archive, and a definition of megabytes is not copied once more to be read.
    CMemFile memory(const_cast<unsigned char *>(m_row->data.data()),
                    static_cast<UINT>(m_row->data.size()));
    AdArchive archive(&memory, CArchive::load, 4096, SessionOf()->GetDataCharset());
    return OpenQueryDef(GetSession(), archive);
}

void AdBucket::PutQueryDef(AdQueryDefPtr queryDef) {
    if (!queryDef) {
        m_row->data.clear();
        return;
    }
    CMemFile memory;
    {
        // The archive buffers what it writes, so it is closed before the length is taken;
        // otherwise the tail of the definition could be missing. The charset is the one
        // GetQueryDef reads with.
        AdArchive archive(&memory, CArchive::store, 4096, SessionOf()->GetDataCharset());
        queryDef->Serialize(archive);
        archive.Close();
    }
    ULONGLONG size = memory.GetLength();
    // Detach hands over the buffer and resets the file, so the length is read first. CMemFile
    // allocates with malloc by default, hence free and not delete.
    BYTE *bytes = memory.Detach();
    m_row->data.assign(bytes, bytes + size);
    std::free(bytes);
}
