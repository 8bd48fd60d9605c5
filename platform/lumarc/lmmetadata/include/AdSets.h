// Ordered sets of platform objects, handed out by counted pointer (AdEntityDefSetPtr ...). Items
// are read by 0-based index; the order is the platform's and callers keep it. Items that the
// session owns are held by plain pointer; counted items are kept alive by the set.
#pragma once

#include "AdObject.h"

#include <vector>

class AdIterator : public AdRefCountObject {
    DECLARE_DYNAMIC(AdIterator)

public:
    ~AdIterator() override;
    virtual int GetLength() const = 0;
};

template <class T> class AdObjectSet : public AdIterator {
public:
    int GetLength() const override { return static_cast<int>(m_items.size()); }
    // Null for an index out of range.
    T *GetItem(int index) const {
        if (index < 0 || index >= static_cast<int>(m_items.size()))
            return nullptr;
        return m_items[static_cast<size_t>(index)];
    }

    void Add(T *item) { m_items.push_back(item); }
    // Adds a counted item and keeps a reference to it for the life of the set.
    void AddHeld(T *item) {
        m_items.push_back(item);
        if (item)
            m_held.emplace_back(item);
    }

private:
    std::vector<T *> m_items;
    std::vector<AdSmartPtr<AdRefCountObject>> m_held;
};

typedef AdObjectSet<AdEntityDef> AdEntityDefSet;
typedef AdObjectSet<AdFieldDef> AdFieldDefSet;
typedef AdObjectSet<AdFieldPath> AdFieldPathSet;
typedef AdObjectSet<AdActionDef> AdActionDefSet;
typedef AdObjectSet<AdStateDef> AdStateDefSet;
typedef AdObjectSet<AdFormDef> AdFormDefSet;
typedef AdObjectSet<AdSchema> AdSchemaSet;
typedef AdObjectSet<AdSchemaRev> AdSchemaRevSet;
typedef AdObjectSet<AdReplica> AdReplicaSet;
typedef AdObjectSet<AdDatabaseDesc> AdDatabaseDescSet;
typedef AdObjectSet<AdPermission> AdPermissionSet;

typedef AdSmartPtr<AdIterator> AdIteratorPtr;
typedef AdSmartPtr<AdEntityDefSet> AdEntityDefSetPtr;
typedef AdSmartPtr<AdFieldDefSet> AdFieldDefSetPtr;
typedef AdSmartPtr<AdFieldPathSet> AdFieldPathSetPtr;
typedef AdSmartPtr<AdActionDefSet> AdActionDefSetPtr;
typedef AdSmartPtr<AdStateDefSet> AdStateDefSetPtr;
typedef AdSmartPtr<AdFormDefSet> AdFormDefSetPtr;
typedef AdSmartPtr<AdSchemaSet> AdSchemaSetPtr;
typedef AdSmartPtr<AdSchemaRevSet> AdSchemaRevSetPtr;
typedef AdSmartPtr<AdReplicaSet> AdReplicaSetPtr;
typedef AdSmartPtr<AdDatabaseDescSet> AdDatabaseDescSetPtr;
typedef AdSmartPtr<AdPermissionSet> AdPermissionSetPtr;
