// How the stand-in bridge answers a native call: it records the call, then answers with a value
// derived from the arguments. Every generated entry point is one call of Answer.
#pragma once

#include "lmjniproxy/call_record.h"

#include <jni.h>

#include <string>
#include <type_traits>

namespace lmjniproxy {

// ---- the call record ----

inline uint64_t RawArgument(const void *reference) {
    return reinterpret_cast<uintptr_t>(reference);
}
inline uint64_t RawArgument(jlong number) { return static_cast<uint64_t>(number); }
inline uint64_t RawArgument(jboolean flag) { return flag; }

LmJniCallRecord &BeginCall(int order, const uint64_t *arguments, int count);
bool JavaAnswers();

template <typename R> R FromRaw(uint64_t raw) {
    if constexpr (std::is_same_v<R, jlong>)
        return static_cast<jlong>(raw);
    else if constexpr (std::is_same_v<R, jboolean>)
        return static_cast<jboolean>(raw & 0xFF);
    else
        return reinterpret_cast<R>(static_cast<uintptr_t>(raw));
}

// ---- answers for a JVM ----

// "Class.method", the name of the native method of that binding order.
std::u16string Label(int order);
bool IsMethod(int order, const char *name);
jlong ProcessorCount();

// Each argument as it reads in a text answer: strings quoted, numbers in decimal, flags as
// true/false, arrays of strings in brackets, other objects as "object".
void Describe(JNIEnv *env, std::u16string &out, jstring value);
void Describe(JNIEnv *env, std::u16string &out, jobjectArray value);
void Describe(JNIEnv *env, std::u16string &out, jobject value);
void Describe(JNIEnv *env, std::u16string &out, jlong value);
void Describe(JNIEnv *env, std::u16string &out, jboolean value);

// What a flag answer counts: jlongs and jbooleans by value, a non-null reference as one.
inline jlong Weight(jlong value) { return value; }
inline jlong Weight(jboolean value) { return value; }
inline jlong Weight(jobject value) { return value ? 1 : 0; }
inline jlong NumberWeight(jlong value) { return value; }
inline jlong NumberWeight(jboolean) { return 0; }
inline jlong NumberWeight(jobject) { return 0; }

jstring MakeString(JNIEnv *env, const std::u16string &text);
jobjectArray MakeStringArray(JNIEnv *env, const std::u16string *texts, int count);

template <typename T> void DescribeInList(JNIEnv *env, std::u16string &text, bool &first, T value) {
    if (!first)
        text += u", ";
    first = false;
    Describe(env, text, value);
}

// "Class.method(arguments)".
template <typename... A>
std::u16string DescribeCall([[maybe_unused]] JNIEnv *env, int order, A... args) {
    std::u16string text = Label(order) + u"(";
    [[maybe_unused]] bool first = true;
    (DescribeInList(env, text, first, args), ...);
    return text + u")";
}

template <typename R, typename S, typename... A>
R JavaAnswer(int order, JNIEnv *env, S self, A... args) {
    if constexpr (std::is_same_v<R, jlong>) {
        if (IsMethod(order, "getCPUCount"))
            return ProcessorCount();
        return 1000 * static_cast<jlong>(order) + (jlong{0} + ... + NumberWeight(args));
    } else if constexpr (std::is_same_v<R, jboolean>) {
        if (IsMethod(order, "IsUnix"))
            return JNI_TRUE;
        if (IsMethod(order, "IsWindows"))
            return JNI_FALSE;
        return static_cast<jboolean>((jlong{0} + ... + Weight(args)) & 1);
    } else if constexpr (std::is_same_v<R, jstring>) {
        return MakeString(env, DescribeCall(env, order, args...));
    } else if constexpr (std::is_same_v<R, jobjectArray>) {
        std::u16string texts[sizeof...(A) + 1];
        texts[0] = Label(order);
        int i = 1;
        ((Describe(env, texts[i++], args)), ...);
        return MakeStringArray(env, texts, static_cast<int>(sizeof...(A)) + 1);
    } else {
        static_assert(std::is_same_v<R, jobject>);
        return self; // the instance answers for itself
    }
}

template <typename R, int Order, typename S, typename... A>
R Answer(JNIEnv *env, S self, A... args) {
    const uint64_t raw[] = {RawArgument(env), RawArgument(self), RawArgument(args)...};
    LmJniCallRecord &record = BeginCall(Order, raw, static_cast<int>(sizeof raw / sizeof raw[0]));
    if constexpr (std::is_void_v<R>) {
        return;
    } else {
        R result{};
        if (!JavaAnswers()) {
            result = FromRaw<R>(LmJniRawAnswer(Order, record.arguments, record.argumentCount));
        } else {
            // Nothing may unwind into the JVM; an answer that cannot be made is null (or 0).
            try {
                result = JavaAnswer<R>(Order, env, self, args...);
            } catch (...) {
            }
        }
        record.result = RawArgument(result);
        return result;
    }
}

} // namespace lmjniproxy
