// The text of a record page while it is written, in one run of characters: either the buffer the
// page text keeps and writes again page after page (a page written to a file), or the string
// handed out as the page, so that a page returned as text is written where its reader gets it
// and not copied there. That string is sized once from the page before: a large buffer comes as
// fresh memory, each 4 KB of it a page fault on first use, and growing it by doubling would touch
// and copy it again.
#pragma once

#include <afx.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>

namespace lumarc::transport {

class PageText {
public:
    PageText() { Clear(); }
    PageText(const PageText &) = delete;
    PageText &operator=(const PageText &) = delete;

    // Empties the text, written into the kept buffer.
    void Clear() { Start(m_own, static_cast<size_t>(m_own.GetLength())); }
    // Empties the text, written into `target` until Release; `expected` characters are made room
    // for at once.
    void WriteInto(CString &target, size_t expected) {
        target.Empty();
        Start(target, expected);
    }
    // Ends the text given to WriteInto after its first `length` characters, and takes up the kept
    // buffer again. A target left with more than twice the room it holds gives the rest back.
    void Release(size_t length) {
        CString &target = *m_target;
        target.ReleaseBuffer(static_cast<int>(std::min(length, m_size)));
        if (static_cast<size_t>(target.GetLength()) * 2 < m_capacity)
            target.FreeExtra();
        Clear();
    }

    size_t Size() const { return m_size; }

    void Append(wchar_t c) {
        if (m_size == m_capacity)
            Grow(1);
        m_data[m_size++] = c;
    }
    void Append(const wchar_t *text, size_t length) {
        if (m_capacity - m_size < length)
            Grow(length);
        std::wmemcpy(m_data + m_size, text, length);
        m_size += length;
    }
    void Append(const wchar_t *text) { Append(text, std::wcslen(text)); }
    void Append(size_t count, wchar_t c) {
        if (m_capacity - m_size < count)
            Grow(count);
        std::wmemset(m_data + m_size, c, count);
        m_size += count;
    }

    // The position of the first `c` at or after `from`, or Size() when there is none.
    size_t Find(wchar_t c, size_t from) const {
        if (from >= m_size)
            return m_size;
        return static_cast<size_t>(std::find(m_data + from, m_data + m_size, c) - m_data);
    }

    // Calls `each(std::wstring_view)` for the text from `from` to `to`, a bounded part at a time.
    template <typename Each> void ForEachPart(size_t from, size_t to, Each &&each) const {
        while (from < to) {
            const size_t end = std::min(to, from + kPart);
            each(std::wstring_view(m_data + from, end - from));
            from = end;
        }
    }

    std::wstring Text() const { return std::wstring(m_data, m_size); }

private:
    static constexpr size_t kPart = 8192;
    static constexpr size_t kLeast = 4096;

    void Start(CString &target, size_t room) {
        m_target = &target;
        m_size = 0;
        m_capacity = std::max(room, kLeast);
        // The target's length is the room written into; only Release sets it to the text's.
        m_data = target.GetBufferSetLength(static_cast<int>(m_capacity));
    }
    void Grow(size_t more) {
        m_capacity = std::max(m_size + more, 2 * m_capacity);
        m_data = m_target->GetBufferSetLength(static_cast<int>(m_capacity));
    }

    CString m_own;
    CString *m_target = nullptr;
    wchar_t *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace lumarc::transport
