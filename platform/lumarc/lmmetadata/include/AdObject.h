// The bases of every platform object: AdObject (a named CObject that can store itself in the
// platform's archives), AdRefCountObject (counted by AdSmartPtr), AdSessionObject (belongs to a
// session) and AdDataObject (has a database id and a mastering site).
//
// The virtual operations keep this order, on which classes derived outside the platform rely:
// CObject's, Serialize(AdArchive&), Serialize(CMbcsArchive&), GetName, AddReference,
// DeleteReference, OnRefCountChangeToZero, OnRefCountChangeFromZero, SetSession, ClearSession.
#pragma once

#include "AdSmartPtr.h"
#include "AdTypes.h"

#include <afx.h>

#include <atomic>

typedef AdSmartPtr<AdSession> AdSessionPtr;

class AdObject : public CObject {
    DECLARE_DYNAMIC(AdObject)

public:
    AdObject() = default;
    ~AdObject() override;

    using CObject::Serialize;
    virtual void Serialize(AdArchive &archive);
    virtual void Serialize(CMbcsArchive &archive);
    // The object's name (record type, field, action, state, record, replica, schema ...).
    virtual CString GetName() const;
};

class AdRefCountObject : public AdObject {
    DECLARE_DYNAMIC(AdRefCountObject)

public:
    AdRefCountObject() = default;
    ~AdRefCountObject() override;

    virtual void AddReference();
    virtual void DeleteReference();
    long GetReferenceCount() const { return m_references.load(); }

protected:
    // The last reference went: the object deletes itself.
    virtual void OnRefCountChangeToZero();
    virtual void OnRefCountChangeFromZero();

private:
    std::atomic<long> m_references{0};
};

class AdSessionObject : public AdRefCountObject {
    DECLARE_DYNAMIC(AdSessionObject)

public:
    AdSessionObject() = default;
    explicit AdSessionObject(AdSessionPtr session);
    ~AdSessionObject() override;

    // The session the object belongs to (null when it has none).
    AdSessionPtr GetSession() const;
    // Binds the object to a session and keeps that session alive while the object lives.
    virtual void SetSession(AdSessionPtr session);
    virtual void ClearSession();

protected:
    AdSession *SessionOf() const { return m_session; }
    // For objects the session itself owns: a back pointer that keeps no reference, so that
    // session and object do not keep each other alive.
    void AttachToOwner(AdSession *session);

private:
    AdSession *m_session = nullptr;
    bool m_holdsReference = false;
};

class AdDataObject : public AdSessionObject {
    DECLARE_DYNAMIC(AdDataObject)

public:
    AdDataObject() = default;
    ~AdDataObject() override;

    virtual long GetDbId() const;
    // The site that masters the object; for objects of the schema, the session's local site.
    virtual AdReplica *GetMastership() const;

protected:
    long m_dbId = 0;
};
