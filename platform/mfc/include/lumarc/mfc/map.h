// The hash map behind CMap and the named maps (CMapStringToString, CMapPtrToPtr, ...): chained
// buckets, HashKey/CompareElements per key type. The table grows as entries are added.
//
// The visiting order is that of the buckets HashKey chooses (buckets_), the same in every process
// and for every build: what a map's archive holds, and the order in which filters and batch
// changes take their fields, follow it, so the tests pin it. Keys stored as text are chosen by
// whoever writes the text (a packet's field names, a file's attributes), and with them their
// HashKey: such keys are found along a second chain (keyedBuckets_), chosen by a hash keyed with
// the process's secret (KeyedHashText), so that texts made to share one HashKey cost no more to
// find than any others. Their HashKey orders them, and nothing else: no lookup, addition or
// removal walks its chain; the keyed chain orders nothing.
#pragma once

#include "lumarc/mfc/collection_helpers.h"

#include <cstdint>
#include <type_traits>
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
        const uint64_t keyed = KeyedHashOf(key);
        if (Assoc *assoc = buckets_.empty() ? nullptr : FindAt(key, keyed))
            return assoc->value;
        if (buckets_.empty())
            InitHashTable(17);
        else if (count_ >= static_cast<INT_PTR>(buckets_.size()) * 2)
            Rehash(buckets_.size() * 2 + 1);
        auto *assoc = new Assoc(key);
        assoc->hash = HashKey<ARG_KEY>(key);
        assoc->keyed = keyed;
        Link(assoc);
        ++count_;
        return assoc->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key) {
        Assoc *found = Find(key);
        if (found == nullptr)
            return FALSE;
        Unlink(found);
        delete found;
        --count_;
        return TRUE;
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
        keyedBuckets_.clear();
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
    // Texts are found by a keyed hash; other keys (integers, pointers, a caller's own types) by
    // their HashKey along the visiting chain, as they do not come from outside.
    static constexpr bool kKeyedText = std::is_same_v<KEY, CString>;

    struct Assoc : CPair {
        explicit Assoc(ARG_KEY keyValue) : CPair(keyValue) {}
        Assoc *next = nullptr; // the visiting chain of buckets_[hash % size]
        Assoc *previous = nullptr;
        // For texts, the lookup chain of keyedBuckets_[keyed % size]: it never orders a visit, as
        // the keyed hash differs from process to process.
        Assoc *nextKeyed = nullptr;
        Assoc *previousKeyed = nullptr;
        UINT hash = 0;
        uint64_t keyed = 0;
    };

    static uint64_t KeyedHashOf(ARG_KEY key) {
        if constexpr (kKeyedText)
            return KeyedHashText(static_cast<const wchar_t *>(key));
        else
            return 0;
    }

    // An empty map is asked often (a mapping nobody configured): it hashes nothing.
    Assoc *Find(ARG_KEY key) const {
        return buckets_.empty() ? nullptr : FindAt(key, KeyedHashOf(key));
    }
    Assoc *FindAt(ARG_KEY key, uint64_t keyed) const {
        if constexpr (kKeyedText) {
            for (Assoc *assoc = keyedBuckets_[keyed % keyedBuckets_.size()]; assoc != nullptr;
                 assoc = assoc->nextKeyed) {
                if (assoc->keyed == keyed && CompareElements(&assoc->key, &key))
                    return assoc;
            }
            return nullptr;
        }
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
        return FirstFrom(assoc->hash % buckets_.size() + 1);
    }
    static const Assoc *FromPosition(POSITION position) {
        if (position == nullptr || position == BEFORE_START_POSITION)
            AfxThrowInvalidArgException();
        return reinterpret_cast<const Assoc *>(position);
    }
    // Puts the entry at the heads of its chains.
    void Link(Assoc *assoc) {
        Assoc *&head = buckets_[assoc->hash % buckets_.size()];
        assoc->previous = nullptr;
        assoc->next = head;
        if (head != nullptr)
            head->previous = assoc;
        head = assoc;
        if constexpr (kKeyedText) {
            Assoc *&keyedHead = keyedBuckets_[assoc->keyed % keyedBuckets_.size()];
            assoc->previousKeyed = nullptr;
            assoc->nextKeyed = keyedHead;
            if (keyedHead != nullptr)
                keyedHead->previousKeyed = assoc;
            keyedHead = assoc;
        }
    }
    void Unlink(Assoc *assoc) {
        (assoc->previous != nullptr ? assoc->previous->next
                                    : buckets_[assoc->hash % buckets_.size()]) = assoc->next;
        if (assoc->next != nullptr)
            assoc->next->previous = assoc->previous;
        if constexpr (kKeyedText) {
            (assoc->previousKeyed != nullptr ? assoc->previousKeyed->nextKeyed
                                             : keyedBuckets_[assoc->keyed % keyedBuckets_.size()]) =
                assoc->nextKeyed;
            if (assoc->nextKeyed != nullptr)
                assoc->nextKeyed->previousKeyed = assoc->previousKeyed;
        }
    }
    // Every chain is walked from its head and each entry put at the head of its new chain: the
    // order a map grown by the same additions and removals visits.
    void Rehash(size_t size) {
        std::vector<Assoc *> buckets(size, nullptr);
        buckets.swap(buckets_);
        if constexpr (kKeyedText)
            keyedBuckets_.assign(size, nullptr);
        for (Assoc *head : buckets) {
            while (head != nullptr) {
                Assoc *next = head->next;
                Link(head);
                head = next;
            }
        }
    }

    std::vector<Assoc *> buckets_;      // the visiting chains, by HashKey
    std::vector<Assoc *> keyedBuckets_; // for texts: the lookup chains, by keyed hash
    INT_PTR count_ = 0;
};

} // namespace lumarc::mfc
