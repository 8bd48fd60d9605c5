// Test-only: the most heap memory a step held at once beyond what was in use when it began, the
// measure of the copies it makes on the way. Counted through the address sanitizer's allocation
// hooks, so only in the sanitized build; elsewhere HeapPeak::Counts() is false and a test skips.
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator interface; GCC ships no header for it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                              void (*free_hook)(const volatile void *));
size_t __sanitizer_get_allocated_size(const volatile void *p);
int __sanitizer_get_ownership(const volatile void *p);
}
#endif

namespace lumarc::testing {

// Counts from construction to destruction; one at a time. The hooks, once installed, stay for
// the process (the sanitizer cannot take them back) and count nothing while no HeapPeak lives.
class HeapPeak {
public:
    HeapPeak() {
        Install();
        Held().store(0);
        Most().store(0);
        Active().store(true);
    }
    ~HeapPeak() { Active().store(false); }
    HeapPeak(const HeapPeak &) = delete;
    HeapPeak &operator=(const HeapPeak &) = delete;

    static bool Counts() {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#else
        return false;
#endif
    }

    // Bytes asked for and not yet given back, at the most, since construction.
    size_t Peak() const { return static_cast<size_t>(Most().load()); }

private:
    static std::atomic<bool> &Active() {
        static std::atomic<bool> active{false};
        return active;
    }
    static std::atomic<long long> &Held() {
        static std::atomic<long long> held{0};
        return held;
    }
    static std::atomic<long long> &Most() {
        static std::atomic<long long> most{0};
        return most;
    }

#if defined(__SANITIZE_ADDRESS__)
    static void Allocated(const volatile void *, size_t size) {
        if (!Active().load(std::memory_order_relaxed))
            return;
        const long long now =
            Held().fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
        long long most = Most().load();
        while (now > most && !Most().compare_exchange_weak(most, now)) {
        }
    }
    static void Freed(const volatile void *p) {
        if (!p || !Active().load(std::memory_order_relaxed) || !__sanitizer_get_ownership(p))
            return;
        Held().fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)));
    }
    static void Install() {
        static const int installed = __sanitizer_install_malloc_and_free_hooks(Allocated, Freed);
        (void)installed;
    }
#else
    static void Install() {}
#endif
};

} // namespace lumarc::testing
