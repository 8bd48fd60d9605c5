// The most memory the calling thread held at once, beyond what it held when the measure began, as
// the sanitizer's allocator sees every allocation and release: for tests that bound the copies an
// operation makes of a large input. Only the sanitized build can measure; elsewhere Available()
// is false.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define LUMARC_ALLOCATION_PEAK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMARC_ALLOCATION_PEAK 1
#endif
#endif

#ifdef LUMARC_ALLOCATION_PEAK
// The sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void *block);
int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void *, size_t),
                                              void (*freed)(const volatile void *));
}
#endif

namespace lumarc::query::testing {

class AllocationPeak {
public:
    AllocationPeak() {
        held_ = 0;
        peak_ = 0;
        measuring_ = Available();
    }
    ~AllocationPeak() { measuring_ = false; }
    AllocationPeak(const AllocationPeak &) = delete;
    AllocationPeak &operator=(const AllocationPeak &) = delete;

    static bool Available() {
#ifdef LUMARC_ALLOCATION_PEAK
        // The allocator takes a few hooks and has no way to remove one: installed once.
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(Allocated, Freed) != 0;
        return installed;
#else
        return false;
#endif
    }
    // Bytes, from the measure's start until now.
    int64_t Bytes() const { return peak_; }

private:
#ifdef LUMARC_ALLOCATION_PEAK
    // Other threads' allocations are not the measured operation's.
    static void Allocated(const volatile void *, size_t size) {
        if (!measuring_)
            return;
        held_ += static_cast<int64_t>(size);
        peak_ = std::max(peak_, held_);
    }
    // Called before the block is released, while the allocator still knows its size.
    static void Freed(const volatile void *block) {
        if (measuring_ && block)
            held_ -= static_cast<int64_t>(__sanitizer_get_allocated_size(block));
    }
#endif

    static inline thread_local bool measuring_ = false;
    static inline thread_local int64_t held_ = 0;
    static inline thread_local int64_t peak_ = 0;
};

} // namespace lumarc::query::testing
