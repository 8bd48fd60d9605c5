// What the lmjniproxy stand-in tells its tests: the last native call it received on the calling
// thread, how many calls it received, and the switch between answers made of Java objects (a real
// JVM calls) and raw answers that never touch JNIEnv (tests that call with sentinel values).
#pragma once

#include <cstdint>

#define LMJNIPROXY_API extern "C" __attribute__((visibility("default")))

// JNIEnv*, the instance or class, and at most seven parameters of the method.
constexpr int kLmJniMaxArguments = 12;

struct LmJniCallRecord {
    int32_t method = 0; // binding order of the native method (1-based); 0: no call yet
    int32_t argumentCount = 0;
    uint64_t arguments[kLmJniMaxArguments] = {}; // pointers and jlongs as bits, jbooleans widened
    uint64_t result = 0;                         // the value returned, widened; 0 for void
};

// The last call made on the calling thread.
LMJNIPROXY_API LmJniCallRecord LmJniProxyLastCall();
// Calls received on all threads since the library was loaded.
LMJNIPROXY_API uint64_t LmJniProxyCallCount();
// 1 (the default): strings, arrays and objects are real Java values made through JNIEnv.
// 0: every result is LmJniRawAnswer of the call, and JNIEnv is never used.
LMJNIPROXY_API void LmJniProxySetJavaAnswers(int on);

// The raw answer to a call: a mix of the method and every argument bit, so a result that comes back
// altered, or from another method's entry point, shows.
inline uint64_t LmJniRawAnswer(int32_t method, const uint64_t *arguments, int32_t count) {
    uint64_t h = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(method + 1);
    for (int32_t i = 0; i < count; ++i) {
        h ^= arguments[i] + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return h;
}
