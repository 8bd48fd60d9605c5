// The fields of the record being imported, name -> unescaped text, in storage the next record
// reuses: once a record of as many fields has been read, no entry, name or value is allocated
// again (a map of its own allocated and freed every entry, key and value per record).
//
// The fields are visited in the order a CMapStringToString given the same insertions and removals
// visits them: its buckets and chains (17 buckets, head insertion, growth at twice as many
// entries as buckets) are followed here by index with the same hash. The importer sets fields,
// and reports a record's first refused field, in that order, so it must not change.
#pragma once

#include <afx.h>
#include <afxcoll.h>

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
        m_heads.clear();
    }

    int Count() const { return m_count; }
    // How many fields were added since Clear(), removed ones included: At(0) to At(Added() - 1)
    // in the order they were first added.
    int Added() const { return m_used; }

    // The value of `name`, added empty when missing.
    CString &operator[](const wchar_t *name) {
        const UINT hash = lumarc::mfc::HashText(name);
        if (!m_heads.empty()) {
            for (int at = m_heads[hash % m_heads.size()]; at != kNone; at = m_links[at].next) {
                if (m_links[at].hash == hash &&
                    std::wcscmp(m_fields[at].key.GetString(), name) == 0)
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
        const size_t bucket = hash % m_heads.size();
        m_links[at] = {hash, m_heads[bucket]};
        m_heads[bucket] = at;
        ++m_count;
        return m_fields[at].value;
    }

    // Visiting: First() then Next(at) until kNone.
    int First() const { return m_count == 0 ? kNone : FirstFrom(0); }
    int Next(int at) const {
        if (m_links[at].next != kNone)
            return m_links[at].next;
        return FirstFrom(m_links[at].hash % m_heads.size() + 1);
    }
    const Field &At(int at) const { return m_fields[at]; }

    // Takes the field at `at` out; the others keep their order.
    void Remove(int at) {
        for (int *link = &m_heads[m_links[at].hash % m_heads.size()]; *link != kNone;
             link = &m_links[*link].next) {
            if (*link == at) {
                *link = m_links[at].next;
                --m_count;
                return;
            }
        }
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

    struct Link {
        UINT hash = 0;
        int next = kNone;
    };

    int FirstFrom(size_t bucket) const {
        for (; bucket < m_heads.size(); ++bucket) {
            if (m_heads[bucket] != kNone)
                return m_heads[bucket];
        }
        return kNone;
    }

    // As the map grows: every chain is walked from its head and pushed onto its new bucket.
    void Rehash(size_t size) {
        m_spare.assign(size, kNone);
        for (int head : m_heads) {
            while (head != kNone) {
                const int next = m_links[head].next;
                const size_t bucket = m_links[head].hash % size;
                m_links[head].next = m_spare[bucket];
                m_spare[bucket] = head;
                head = next;
            }
        }
        m_heads.swap(m_spare);
    }

    std::vector<Field> m_fields;
    std::vector<Link> m_links;
    std::vector<int> m_heads;
    std::vector<int> m_spare;
    int m_used = 0;
    int m_count = 0;
};

} // namespace recintake
