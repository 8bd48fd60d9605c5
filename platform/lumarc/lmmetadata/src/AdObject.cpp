// The bases of the platform objects: names, reference counts, sessions and database ids.
#include "AdObject.h"

#include "AdSchema.h"
#include "AdSession.h"
#include "AdSets.h"

// Supplies the reference counting and session link that the platform objects inherit. An object
// either holds a counted reference to its session, through SetSession, or is attached to an owner
// by plain pointer, through AttachToOwner; m_holdsReference records which, so ClearSession gives
// back only what was taken. When the count falls to zero the object deletes itself, unless a class
// overrides OnRefCountChangeToZero.
IMPLEMENT_DYNAMIC(AdObject, CObject)
IMPLEMENT_DYNAMIC(AdRefCountObject, AdObject)
IMPLEMENT_DYNAMIC(AdSessionObject, AdRefCountObject)
IMPLEMENT_DYNAMIC(AdDataObject, AdSessionObject)
IMPLEMENT_DYNAMIC(AdIterator, AdRefCountObject)

AdObject::~AdObject() = default;

void AdObject::Serialize(AdArchive &) {}

void AdObject::Serialize(CMbcsArchive &) {}

CString AdObject::GetName() const { return CString(); }

AdRefCountObject::~AdRefCountObject() = default;

void AdRefCountObject::AddReference() {
    // fetch_add returns the old count, so only the call that moves it from 0 to 1 runs the hook.
    if (m_references.fetch_add(1) == 0)
        OnRefCountChangeFromZero();
}

void AdRefCountObject::DeleteReference() {
    if (m_references.fetch_sub(1) == 1)
        OnRefCountChangeToZero();
}

void AdRefCountObject::OnRefCountChangeToZero() { delete this; }

void AdRefCountObject::OnRefCountChangeFromZero() {}

AdSessionObject::AdSessionObject(AdSessionPtr session) { SetSession(session); }

AdSessionObject::~AdSessionObject() { ClearSession(); }

AdSessionPtr AdSessionObject::GetSession() const { return AdSessionPtr(m_session); }

void AdSessionObject::SetSession(AdSessionPtr session) {
    // The by-value parameter keeps the new session alive, so setting the same session again is
    // harmless.
    ClearSession();
    m_session = session.get();
    if (m_session) {
        m_session->AddReference();
        m_holdsReference = true;
    }
}

void AdSessionObject::ClearSession() {
    // The members are cleared before the release, since releasing may destroy the session and must
    // not find this object still linked to it.
    AdSession *session = m_session;
    bool holds = m_holdsReference;
    m_session = nullptr;
    m_holdsReference = false;
    if (session && holds)
        session->DeleteReference();
}

void AdSessionObject::AttachToOwner(AdSession *session) {
    ClearSession();
    // Takes no reference to the owner; one in each direction would keep both alive for good.
    m_session = session;
    m_holdsReference = false;
    // The owner deletes the object; this reference keeps a counted pointer taken to it by a
    // caller from deleting it when that pointer goes.
    AddReference();
}

AdDataObject::~AdDataObject() = default;

long AdDataObject::GetDbId() const { return m_dbId; }

AdReplica *AdDataObject::GetMastership() const {
    AdSession *session = SessionOf();
    return session ? session->GetLocalReplica() : nullptr;
}

AdIterator::~AdIterator() = default;
