// Users and groups as access control sees them, and permissions (a kind of access for a group on
// an object, such as a folder of the workspace).
#pragma once

#include "AdSets.h"

#include <afxcoll.h>
#include <afxtempl.h>

typedef AdSmartPtr<AdPermission> AdPermissionPtr;

class AdGroup : public AdDataObject {
    DECLARE_DYNAMIC(AdGroup)

public:
    AdGroup(AdSession *owner, long dbid);
    ~AdGroup() override;

    CString GetName() const override;
};

class AdPermission : public AdRefCountObject {
    DECLARE_DYNAMIC(AdPermission)

public:
    AdPermission();
    ~AdPermission() override;

    AdPermissionKind_t GetKind() const;
    void SetKind(AdPermissionKind_t kind);
    void SetGroup(AdGroup *group);
    long GetGroupId() const;
    // The group's name (the option is passed through).
    CString GetGroupName(int option = 3) const;
    void SetObjectType(int type);
    int GetObjectType() const;
    void SetObjectId(long id);
    long GetObjectId() const;

private:
    AdPermissionKind_t m_kind = 0;
    long m_groupId = 0;
    CString m_groupName;
    int m_objectType = 0;
    long m_objectId = 0;
};

class AdAccessControlMgr {
public:
    explicit AdAccessControlMgr(AdSession *owner);
    ~AdAccessControlMgr();

    static AdAccessControlMgr *Get(AdSessionPtr session);

    // Groups and users the database knows, ordered by name; the two options are passed through.
    void GetAllKnownGroups(CArray<long, long> &ids, CStringArray &names, int option1 = 1,
                           int option2 = 3) const;
    void GetAllKnownUsers(CArray<long, long> &ids, CStringArray &names, int option1 = 1,
                          int option2 = 3) const;
    void GetAllGroupsForUser(long userId, CArray<long, long> &ids) const;
    AdGroup *LookupGroupByDbId(long id) const;
    // Throws when there is no such group.
    AdGroup *GetGroupByName(const wchar_t *name) const;
    AdPermissionPtr BuildPermission() const;
    AdPermissionSetPtr BuildPermissionSet(AdPermissionPtr *permissions, int count) const;

private:
    AdSession *m_owner;
};
