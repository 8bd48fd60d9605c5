// Names made to share one 32-bit FNV-1a hash (over their code points, from the usual offset
// basis), as someone who knows an unseeded hash can make them, and names of the same lengths that
// do not: the input that shows whether a map keyed by outside text costs more when its keys
// collide.
//
// The colliding names are a multicollision: at each stage two blocks of five letters and digits
// are found (by the birthday bound, about 80,000 tries) that take the hash from one state to the
// same next state, so every choice of one block per stage gives the same hash: 2^stages names from
// `stages` searches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumarc::testing {

constexpr uint32_t kFnvOffsetBasis = 2166136261u;

inline uint32_t Fnv1a(std::wstring_view text, uint32_t hash = kFnvOffsetBasis) {
    for (wchar_t c : text) {
        hash ^= static_cast<uint32_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

namespace colliding_names_detail {

constexpr std::wstring_view kAlphabet =
    L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
constexpr size_t kBlockLength = 5;
constexpr uint64_t kBlocks = 992436543; // 63^5

// The characters of the `index`th block tried. Blocks tried one after the other in counting order
// differ in their last characters only, and FNV-1a spreads such small differences too evenly to
// collide: the blocks are taken from all over the range instead.
template <class Put> void BlockCharacters(uint32_t index, Put put) {
    uint64_t x = (uint64_t{index} * 2654435761u) % kBlocks;
    for (size_t i = 0; i < kBlockLength; ++i, x /= kAlphabet.size())
        put(kAlphabet[x % kAlphabet.size()]);
}

inline std::wstring Block(uint32_t index) {
    std::wstring block;
    BlockCharacters(index, [&block](wchar_t c) { block += c; });
    return block;
}

// The hash of Block(index) from `state`, without making the block.
inline uint32_t BlockHash(uint32_t index, uint32_t state) {
    BlockCharacters(index, [&state](wchar_t c) {
        state ^= static_cast<uint32_t>(c);
        state *= 16777619u;
    });
    return state;
}

// Two blocks that take `state` to one next state.
inline std::pair<std::wstring, std::wstring> CollidingBlocks(uint32_t state) {
    // Open addressing over the hashes seen so far: (hash, block index + 1) packed in 64 bits.
    constexpr size_t kSlots = size_t{1} << 20;
    std::vector<uint64_t> slots(kSlots, 0);
    for (uint32_t index = 0; index < kSlots / 2; ++index) {
        const uint32_t hash = BlockHash(index, state);
        for (size_t at = (hash * 2654435761u) & (kSlots - 1);; at = (at + 1) & (kSlots - 1)) {
            if (slots[at] == 0) {
                slots[at] = (uint64_t{hash} << 32) | (index + 1);
                break;
            }
            if (static_cast<uint32_t>(slots[at] >> 32) == hash)
                return {Block(static_cast<uint32_t>(slots[at]) - 1), Block(index)};
        }
    }
    throw std::runtime_error("no two blocks collide from this state");
}

} // namespace colliding_names_detail

// `count` different names of equal length with one FNV-1a hash.
inline std::vector<std::wstring> NamesWithOneHash(size_t count) {
    size_t stages = 0;
    while ((size_t{1} << stages) < count)
        ++stages;
    std::vector<std::pair<std::wstring, std::wstring>> choices;
    uint32_t state = kFnvOffsetBasis;
    for (size_t stage = 0; stage < stages; ++stage) {
        choices.push_back(colliding_names_detail::CollidingBlocks(state));
        state = Fnv1a(choices.back().first, state);
    }
    std::vector<std::wstring> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::wstring name;
        for (size_t stage = 0; stage < stages; ++stage)
            name += (i >> stage) & 1 ? choices[stage].second : choices[stage].first;
        names.push_back(std::move(name));
    }
    return names;
}

// `count` names as long as NamesWithOneHash(count) gives, whose hashes are those of ordinary
// different names (mostly all different).
inline std::vector<std::wstring> NamesOfTheSameLength(size_t count) {
    size_t stages = 0;
    while ((size_t{1} << stages) < count)
        ++stages;
    std::vector<std::wstring> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::wstring name = L"field_" + std::to_wstring(i);
        name.resize(std::max(colliding_names_detail::kBlockLength * stages, name.size()), L'x');
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace lumarc::testing
