// The fields of the record being imported, name -> unescaped text, in storage the next record
// reuses: once a record of as many fields has been read, no entry, name or value is allocated
// again (a map of its own allocated and freed every entry, key and value per record).
//
// The fields are visited in the order a CMapStringToString given the same insertions and removals
// visits them: its buckets and chains (17 buckets, head insertion, growth at twice as many
// entries as buckets) are followed here by index with the same hash. The importer sets fields,
// and reports a record's first refused field, in that order, so it must not change.
//
// The names are the packet's, chosen by whoever wrote it, and can be made to share the hash that
// orders them. A name is looked for along its ordering chain only while that chain is short, as
// it is for any ordinary record; the first walk past kLongestWalk entries gives the record a
// second set of chains by the keyed hash (KeyedHashText), as the map has for its texts, and every
// lookup from then on until Clear() goes by those: names sharing one hash cost no more than
// others, and ordinary records pay for no keyed hash. A removed field stays in its chains, passed
// over, until the table grows or is cleared.
#pragma once

#include <afx.h>
#include <afxcoll.h>

#include <cstdint>
#include <cwchar>
#include <vector>

namespace recintake {

class RecordFields {
public:
    struct Field {
        CString key;
        CString value;
    };
    static constexpr int kNone = -1;

    // Forgets every field; what they hold is kept for the next record, except very long values.
    void Clear() {
        for (int i = 0; i < m_used; ++i) {
            if (m_fields[i].value.GetLength() > kKeptLength)
                m_fields[i].value = CString();
        }
        m_used = 0;
        m_count = 0;
        m_compared = 0;
        m_heads.clear();
        m_found.clear();
        m_keyed = false;
    }

    int Count() const { return m_count; }
    // How many fields were added since Clear(), removed ones included: At(0) to At(Added() - 1)
    // in the order they were first added.
    int Added() const { return m_used; }
    // How many times a name was compared with a field's name since Clear().
    long NameComparisons() const { return m_compared; }

    // The value of `name`, added empty when missing.
    CString &operator[](const wchar_t *name) {
        const UINT hash = lumarc::mfc::HashText(name);
        if (!m_heads.empty() && !m_keyed) {
            int walked = 0;
            for (int at = m_heads[hash % m_heads.size()]; at != kNone; at = m_links[at].next) {
                if (++walked > kLongestWalk) {
                    StartKeyedChains();
                    break;
                }
                if (m_links[at].hash != hash || m_links[at].removed)
                    continue;
                ++m_compared;
                if (std::wcscmp(m_fields[at].key.GetString(), name) == 0)
                    return m_fields[at].value;
            }
        }
        const uint64_t keyed = m_keyed ? lumarc::mfc::KeyedHashText(name) : 0;
        if (m_keyed) {
            for (int at = m_found[keyed % m_found.size()]; at != kNone;
                 at = m_links[at].nextFound) {
                if (m_links[at].keyed != keyed || m_links[at].removed)
                    continue;
                ++m_compared;
                if (std::wcscmp(m_fields[at].key.GetString(), name) == 0)
                    return m_fields[at].value;
            }
        }
        if (m_heads.empty())
            Rehash(17);
        else if (m_count >= static_cast<int>(m_heads.size()) * 2)
            Rehash(m_heads.size() * 2 + 1);
        const int at = m_used++;
        if (at == static_cast<int>(m_fields.size())) {
            m_fields.emplace_back();
            m_links.emplace_back();
        }
        // A slot mostly gets the name it had in the record before: it is kept, not copied again.
        if (m_fields[at].key != name)
            m_fields[at].key = name;
        m_fields[at].value.Empty();
        m_links[at].hash = hash;
        m_links[at].keyed = keyed;
        m_links[at].removed = false;
        Chain(at);
        ++m_count;
        return m_fields[at].value;
    }

    // Visiting: First() then Next(at) until kNone.
    int First() const { return m_count == 0 ? kNone : LiveFrom(m_heads[0], 0); }
    int Next(int at) const { return LiveFrom(m_links[at].next, m_links[at].hash % m_heads.size()); }
    const Field &At(int at) const { return m_fields[at]; }

    // Takes the field at `at` out; the others keep their order.
    void Remove(int at) {
        if (m_links[at].removed)
            return;
        m_links[at].removed = true;
        --m_count;
    }

    // The value of the first field visited whose name is `name` in any case; empty when none.
    CString ValueNoCase(const wchar_t *name) const {
        for (int at = First(); at != kNone; at = Next(at)) {
            if (m_fields[at].key.CompareNoCase(name) == 0)
                return m_fields[at].value;
        }
        return CString();
    }

private:
    static constexpr int kKeptLength = 16384;
    // Far more than a chain of ordinary names holds (two entries a bucket on average).
    static constexpr int kLongestWalk = 16;

    struct Link {
        UINT hash = 0; // orders: the bucket of m_heads
        int next = kNone;
        uint64_t keyed = 0; // finds, once the keyed chains are started: the bucket of m_found
        int nextFound = kNone;
        bool removed = false;
    };

    // The first field not removed from `at` on along its chain, then along the chains of the
    // buckets after `bucket`.
    int LiveFrom(int at, size_t bucket) const {
        while (true) {
            for (; at != kNone; at = m_links[at].next) {
                if (!m_links[at].removed)
                    return at;
            }
            if (++bucket >= m_heads.size())
                return kNone;
            at = m_heads[bucket];
        }
    }

    void Chain(int at) {
        int &head = m_heads[m_links[at].hash % m_heads.size()];
        m_links[at].next = head;
        head = at;
        if (!m_keyed)
            return;
        int &found = m_found[m_links[at].keyed % m_found.size()];
        m_links[at].nextFound = found;
        found = at;
    }

    void StartKeyedChains() {
        m_keyed = true;
        m_found.assign(m_heads.size(), kNone);
        for (int at = 0; at < m_used; ++at) {
            if (m_links[at].removed)
                continue;
            m_links[at].keyed = lumarc::mfc::KeyedHashText(m_fields[at].key.GetString());
            int &found = m_found[m_links[at].keyed % m_found.size()];
            m_links[at].nextFound = found;
            found = at;
        }
    }

    // As the map grows: every chain is walked from its head and pushed onto its new bucket.
    // Removed fields are left out, which keeps the others in the map's order.
    void Rehash(size_t size) {
        m_spare.assign(size, kNone);
        m_spare.swap(m_heads);
        if (m_keyed)
            m_found.assign(size, kNone);
        for (int head : m_spare) {
            while (head != kNone) {
                const int next = m_links[head].next;
                if (!m_links[head].removed)
                    Chain(head);
                head = next;
            }
        }
    }

    std::vector<Field> m_fields;
    std::vector<Link> m_links;
    std::vector<int> m_heads;
    std::vector<int> m_found;
    std::vector<int> m_spare;
    int m_used = 0;
    int m_count = 0;
    long m_compared = 0;
    bool m_keyed = false;
};

} // namespace recintake
