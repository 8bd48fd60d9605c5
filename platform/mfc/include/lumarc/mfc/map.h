// The hash map behind CMap and the named maps (CMapStringToString, CMapPtrToPtr, ...): chained
// buckets, HashKey/CompareElements per key type. The table grows as entries are added, so
// iteration order is unspecified, but it stays the same while the map is not modified.
#pragma once

#include "lumarc/mfc/collection_helpers.h"

#include <vector>

namespace lumarc::mfc {

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class MapBase : public CObject {
public:
    struct CPair {
        const KEY key;
        VALUE value;

    protected:
        explicit CPair(ARG_KEY keyValue) : key(keyValue), value() {}
    };

    // The block size is accepted for compatibility; entries are allocated one by one.
    explicit MapBase(INT_PTR blockSize = 10) { (void)blockSize; }
    ~MapBase() override { RemoveAll(); }

    INT_PTR GetCount() const { return count_; }
    INT_PTR GetSize() const { return count_; }
    BOOL IsEmpty() const { return count_ == 0; }
    UINT GetHashTableSize() const { return static_cast<UINT>(buckets_.size()); }

    BOOL Lookup(ARG_KEY key, VALUE &value) const {
        const Assoc *assoc = Find(key);
        if (assoc == nullptr)
            return FALSE;
        value = assoc->value;
        return TRUE;
    }
    const CPair *PLookup(ARG_KEY key) const { return Find(key); }
    CPair *PLookup(ARG_KEY key) { return Find(key); }
    // The value of the key, added default-constructed when missing.
    VALUE &operator[](ARG_KEY key) {
        if (Assoc *assoc = Find(key))
            return assoc->value;
        if (buckets_.empty())
            InitHashTable(17);
        else if (count_ >= static_cast<INT_PTR>(buckets_.size()) * 2)
            Rehash(buckets_.size() * 2 + 1);
        UINT bucket = HashKey<ARG_KEY>(key) % static_cast<UINT>(buckets_.size());
        auto *assoc = new Assoc(key);
        assoc->next = buckets_[bucket];
        buckets_[bucket] = assoc;
        ++count_;
        return assoc->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key) {
        if (buckets_.empty())
            return FALSE;
        Assoc **link = &buckets_[HashKey<ARG_KEY>(key) % static_cast<UINT>(buckets_.size())];
        for (; *link != nullptr; link = &(*link)->next) {
            if (CompareElements(&(*link)->key, &key)) {
                Assoc *found = *link;
                *link = found->next;
                delete found;
                --count_;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll() {
        for (Assoc *&head : buckets_) {
            while (head != nullptr) {
                Assoc *next = head->next;
                delete head;
                head = next;
            }
        }
        buckets_.clear();
        count_ = 0;
    }
    // Sets the number of buckets; existing entries are redistributed.
    void InitHashTable(UINT hashSize, BOOL allocNow = TRUE) {
        (void)allocNow;
        Rehash(hashSize == 0 ? 17 : hashSize);
    }

    POSITION GetStartPosition() const {
        return count_ == 0 ? nullptr : reinterpret_cast<POSITION>(FirstFrom(0));
    }
    void GetNextAssoc(POSITION &position, KEY &key, VALUE &value) const {
        const Assoc *assoc = FromPosition(position);
        key = assoc->key;
        value = assoc->value;
        position = reinterpret_cast<POSITION>(Next(assoc));
    }
    const CPair *PGetFirstAssoc() const { return count_ == 0 ? nullptr : FirstFrom(0); }
    CPair *PGetFirstAssoc() { return count_ == 0 ? nullptr : FirstFrom(0); }
    const CPair *PGetNextAssoc(const CPair *pair) const {
        return Next(static_cast<const Assoc *>(pair));
    }
    CPair *PGetNextAssoc(const CPair *pair) {
        return const_cast<Assoc *>(Next(static_cast<const Assoc *>(pair)));
    }

    void Serialize(CArchive &archive) override {
        if (archive.IsStoring()) {
            archive.WriteCount(static_cast<DWORD_PTR>(count_));
            for (const Assoc *assoc = PGetFirstAssocInternal(); assoc != nullptr;
                 assoc = Next(assoc)) {
                KEY key = assoc->key;
                VALUE value = assoc->value;
                SerializeElements<KEY>(archive, &key, 1);
                SerializeElements<VALUE>(archive, &value, 1);
            }
            return;
        }
        for (DWORD_PTR count = archive.ReadCount(); count > 0; --count) {
            KEY key{};
            VALUE value{};
            SerializeElements<KEY>(archive, &key, 1);
            SerializeElements<VALUE>(archive, &value, 1);
            SetAt(key, value);
        }
    }

private:
    struct Assoc : CPair {
        explicit Assoc(ARG_KEY keyValue) : CPair(keyValue) {}
        Assoc *next = nullptr;
    };

    Assoc *Find(ARG_KEY key) const {
        if (buckets_.empty())
            return nullptr;
        Assoc *assoc = buckets_[HashKey<ARG_KEY>(key) % static_cast<UINT>(buckets_.size())];
        for (; assoc != nullptr; assoc = assoc->next) {
            if (CompareElements(&assoc->key, &key))
                return assoc;
        }
        return nullptr;
    }
    Assoc *FirstFrom(size_t bucket) const {
        for (; bucket < buckets_.size(); ++bucket) {
            if (buckets_[bucket] != nullptr)
                return buckets_[bucket];
        }
        return nullptr;
    }
    const Assoc *PGetFirstAssocInternal() const { return count_ == 0 ? nullptr : FirstFrom(0); }
    Assoc *Next(const Assoc *assoc) const {
        if (assoc->next != nullptr)
            return assoc->next;
        return FirstFrom(HashKey<ARG_KEY>(assoc->key) % static_cast<UINT>(buckets_.size()) + 1);
    }
    static const Assoc *FromPosition(POSITION position) {
        if (position == nullptr || position == BEFORE_START_POSITION)
            AfxThrowInvalidArgException();
        return reinterpret_cast<const Assoc *>(position);
    }
    void Rehash(size_t size) {
        std::vector<Assoc *> buckets(size, nullptr);
        for (Assoc *head : buckets_) {
            while (head != nullptr) {
                Assoc *next = head->next;
                UINT bucket = HashKey<ARG_KEY>(head->key) % static_cast<UINT>(size);
                head->next = buckets[bucket];
                buckets[bucket] = head;
                head = next;
            }
        }
        buckets_.swap(buckets);
    }

    std::vector<Assoc *> buckets_;
    INT_PTR count_ = 0;
};

} // namespace lumarc::mfc
