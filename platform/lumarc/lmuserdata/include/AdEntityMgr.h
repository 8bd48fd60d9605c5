// The session's record manager (finding records by display id or dbid across record types) and
// link manager (the duplicates of a record).
#pragma once

#include "AdEntity.h"

#include <AdSets.h>

class AdEntityMgr {
public:
    explicit AdEntityMgr(AdSession *owner);
    virtual ~AdEntityMgr();

    static AdEntityMgr *Get(AdSessionPtr session);
    // The display of records in a result set needs no preparation in this store.
    template <class ResultSetPtr>
    static void SetDisplayNameFormatter(AdSessionPtr, const ResultSetPtr &) {}

    AdEntityDefSetPtr GetEntityDefsForSubmit() const;

    // Finding a record: a handle (nonzero) to fetch it with, or 0 when no record type of the
    // list (all when empty) has it. Names compare without case.
    virtual long LookupByDisplayName(const wchar_t *displayName, CStringArray &typeNames,
                                     int reserved = 3);
    virtual long LookupByDbId(long dbid, CStringArray &typeNames, int reserved = 3);
    virtual AdEntityPtr FetchByDbId(long handle, long dbid, int reserved = 0);
    virtual AdEntityPtr FetchByDisplayName(long handle, const wchar_t *displayName,
                                           int reserved = 0);

private:
    AdSession *m_owner;
};

class AdLink : public AdRefCountObject {
    DECLARE_DYNAMIC(AdLink)

public:
    AdLink(AdParentChildLinkType_t type, long parentId, long childId, long childEntityDefId);
    ~AdLink() override;

    AdParentChildLinkType_t GetLinkType() const;
    long GetParentEntityId() const;
    long GetChildEntityId() const;
    long GetChildEntityDefId() const;

private:
    AdParentChildLinkType_t m_type;
    long m_parentId;
    long m_childId;
    long m_childEntityDefId;
};

typedef AdObjectSet<AdLink> AdLinkSet;
typedef AdSmartPtr<AdLinkSet> AdLinkSetPtr;

class AdLinkMgr {
public:
    explicit AdLinkMgr(AdSession *owner);
    ~AdLinkMgr();

    static AdLinkMgr *Get(AdSessionPtr session);
    // The links of that type in which the record is the parent (type 2: its duplicates).
    AdLinkSetPtr GetChildLinks(AdEntityPtr record, AdParentChildLinkType_t type);

private:
    AdSession *m_owner;
};

// Nonzero for a link type the store knows (1 parent-mastered, 2 duplicate).
int AdIsValidParentChildLinkType(AdParentChildLinkType_t type);
