// The text of a record page while it is written: appended into blocks of a fixed size that are
// kept and written again page after page, then copied once into the text handed out. No buffer
// the size of a page is taken from the system and given back for every export: a large buffer
// comes as fresh memory, each 4 KB of it a page fault on first use, which cost an export more
// than writing its first pages.
#pragma once

#include <afx.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::transport {

class PageText {
public:
    // Empties the text; the blocks stay for the next page.
    void Clear() { m_size = 0; }
    size_t Size() const { return m_size; }

    void Append(wchar_t c) {
        if (m_size % kBlock == 0)
            Reach(m_size + 1);
        Block(m_size)[m_size % kBlock] = c;
        ++m_size;
    }
    void Append(const wchar_t *text, size_t length) {
        while (length > 0) {
            Reach(m_size + 1);
            const size_t room = kBlock - m_size % kBlock;
            const size_t part = std::min(room, length);
            std::wmemcpy(Block(m_size) + m_size % kBlock, text, part);
            m_size += part;
            text += part;
            length -= part;
        }
    }
    void Append(const wchar_t *text) { Append(text, std::wcslen(text)); }
    void Append(size_t count, wchar_t c) {
        while (count > 0) {
            Reach(m_size + 1);
            const size_t part = std::min(kBlock - m_size % kBlock, count);
            std::wmemset(Block(m_size) + m_size % kBlock, c, part);
            m_size += part;
            count -= part;
        }
    }

    // The position of the first `c` at or after `from`, or Size() when there is none.
    size_t Find(wchar_t c, size_t from) const {
        for (size_t at = from; at < m_size;) {
            const size_t end = std::min(m_size, (at / kBlock + 1) * kBlock);
            const wchar_t *block = Block(at);
            const wchar_t *found =
                std::find(block + at % kBlock, block + (end - 1) % kBlock + 1, c);
            if (found != block + (end - 1) % kBlock + 1)
                return at / kBlock * kBlock + static_cast<size_t>(found - block);
            at = end;
        }
        return m_size;
    }

    // Calls `each(std::wstring_view)` for the text from `from` to `to`, a block's part at a time.
    template <typename Each> void ForEachPart(size_t from, size_t to, Each &&each) const {
        while (from < to) {
            const size_t end = std::min(to, (from / kBlock + 1) * kBlock);
            each(std::wstring_view(Block(from) + from % kBlock, end - from));
            from = end;
        }
    }

    CString Text(size_t from, size_t to) const {
        CString text;
        text.Preallocate(static_cast<int>(to - from));
        ForEachPart(from, to, [&](std::wstring_view part) {
            text.Append(part.data(), static_cast<int>(part.size()));
        });
        return text;
    }
    std::wstring Text() const {
        std::wstring text;
        text.reserve(m_size);
        ForEachPart(0, m_size, [&](std::wstring_view part) { text.append(part); });
        return text;
    }

private:
    // 32 KB a block: below the size from which the allocator maps memory of its own.
    static constexpr size_t kBlock = 8192;

    wchar_t *Block(size_t at) const { return m_blocks[at / kBlock].get(); }
    // Makes sure the block holding position `end - 1` exists.
    void Reach(size_t end) {
        while (m_blocks.size() * kBlock < end)
            m_blocks.push_back(std::make_unique<wchar_t[]>(kBlock));
    }

    std::vector<std::unique_ptr<wchar_t[]>> m_blocks;
    size_t m_size = 0;
};

} // namespace lumarc::transport
