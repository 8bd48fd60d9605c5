// Test-only: the most heap memory the calling thread held at once beyond what it held when the
// measure began, the measure of the copies a step makes of a large input. Counted through the
// address sanitizer's allocation hooks, so only in the sanitized build; elsewhere
// HeapPeak::Counts() is false and a test skips. Other threads' allocations are not the measured
// step's, so they are not counted.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define LUMARC_HEAP_PEAK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMARC_HEAP_PEAK 1
#endif
#endif

#ifdef LUMARC_HEAP_PEAK
// The sanitizer's allocator interface; GCC ships no header for it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                              void (*free_hook)(const volatile void *));
size_t __sanitizer_get_allocated_size(const volatile void *p);
int __sanitizer_get_ownership(const volatile void *p);
}
#endif

namespace lumarc::testing {

// Counts from construction to destruction, one at a time in a thread. The allocator takes a few
// hooks and cannot take one back: they are installed once for the process and count nothing
// while no HeapPeak lives in the thread.
class HeapPeak {
public:
    HeapPeak() {
        held_ = 0;
        most_ = 0;
        measuring_ = Counts();
    }
    ~HeapPeak() { measuring_ = false; }
    HeapPeak(const HeapPeak &) = delete;
    HeapPeak &operator=(const HeapPeak &) = delete;

    static bool Counts() {
#ifdef LUMARC_HEAP_PEAK
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(Allocated, Freed) != 0;
        return installed;
#else
        return false;
#endif
    }

    // Bytes asked for and not yet given back, at the most, since construction.
    size_t Peak() const { return static_cast<size_t>(most_); }

private:
#ifdef LUMARC_HEAP_PEAK
    static void Allocated(const volatile void *, size_t size) {
        if (!measuring_)
            return;
        held_ += static_cast<int64_t>(size);
        if (held_ > most_)
            most_ = held_;
    }
    // Called before the block is released, while the allocator still knows its size.
    static void Freed(const volatile void *block) {
        if (measuring_ && block && __sanitizer_get_ownership(block))
            held_ -= static_cast<int64_t>(__sanitizer_get_allocated_size(block));
    }
#endif

    static inline thread_local bool measuring_ = false;
    static inline thread_local int64_t held_ = 0;
    static inline thread_local int64_t most_ = 0;
};

} // namespace lumarc::testing
