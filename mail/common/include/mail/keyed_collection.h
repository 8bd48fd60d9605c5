// The BASIC runtime's Collection: members in insertion order, positions from 1, optional unique
// keys compared without letter case. A key already present raises 457, a missing key or a
// position out of range raises 5, as the collections of the mail components specify.
#pragma once

#include "mail/basic_error.h"

#include <string>
#include <utility>
#include <vector>

namespace lumarc::mail {

// Folds a key the way the collection compares keys (ICU full case folding).
std::wstring CollectionKey(const std::wstring &key);

template <class T> class KeyedCollection {
    struct Member {
        std::wstring key; // folded; empty when none
        T item;
    };

public:
    long Count() const { return static_cast<long>(members_.size()); }

    // Appends `item`; an empty key means none. Returns the stored member.
    T &Add(T item, const std::wstring &key = L"") {
        std::wstring folded = key.empty() ? std::wstring() : CollectionKey(key);
        if (!folded.empty() && Find(folded) >= 0)
            Raise(kErrDuplicateKey);
        members_.push_back(Member{folded, std::move(item)});
        return members_.back().item;
    }

    T &Item(long position) { return members_[Index(position)].item; }
    const T &Item(long position) const { return members_[Index(position)].item; }
    T &Item(const std::wstring &key) { return members_[IndexOfKey(key)].item; }
    const T &Item(const std::wstring &key) const { return members_[IndexOfKey(key)].item; }

    bool Contains(const std::wstring &key) const {
        return !key.empty() && Find(CollectionKey(key)) >= 0;
    }

    void Remove(long position) { members_.erase(members_.begin() + Index(position)); }
    void Remove(const std::wstring &key) { members_.erase(members_.begin() + IndexOfKey(key)); }
    void Clear() { members_.clear(); }

    // For Each over the members in order.
    class const_iterator {
    public:
        explicit const_iterator(typename std::vector<Member>::const_iterator it) : it_(it) {}
        const T &operator*() const { return it_->item; }
        const_iterator &operator++() {
            ++it_;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return it_ != other.it_; }

    private:
        typename std::vector<Member>::const_iterator it_;
    };
    const_iterator begin() const { return const_iterator(members_.begin()); }
    const_iterator end() const { return const_iterator(members_.end()); }

private:
    long Find(const std::wstring &folded) const {
        for (size_t i = 0; i < members_.size(); ++i)
            if (members_[i].key == folded)
                return static_cast<long>(i);
        return -1;
    }
    size_t Index(long position) const {
        if (position < 1 || position > Count())
            Raise(kErrInvalidArgument);
        return static_cast<size_t>(position - 1);
    }
    size_t IndexOfKey(const std::wstring &key) const {
        long found = key.empty() ? -1 : Find(CollectionKey(key));
        if (found < 0)
            Raise(kErrInvalidArgument);
        return static_cast<size_t>(found);
    }

    std::vector<Member> members_;
};

} // namespace lumarc::mail
