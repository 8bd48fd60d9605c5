// The stand-in bridge's call record and the Java values it answers with.
#include "proxy_answer.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

namespace lmjniproxy {
namespace {

struct MethodName {
    const char *className;
    const char *method;
};

// Rows are looked up as order - 1, so they must stay in binding order. A row out of place would
// mislabel answers and break the IsMethod checks that single out methods such as getCPUCount.
const MethodName kMethodNames[] = {
#include "proxy_method_names.inc"
};
constexpr int kMethodCount = static_cast<int>(sizeof kMethodNames / sizeof kMethodNames[0]);

// Trivially destructible, so that holding a record never pins the library in memory.
thread_local LmJniCallRecord t_lastCall;
std::atomic<uint64_t> g_callCount{0};
std::atomic<bool> g_javaAnswers{true};

// Going through unsigned char keeps a byte above 127 from sign-extending, so 0xE9 would become
// U+00E9 and not U+FFE9.
void AppendAscii(std::u16string &out, const char *text) {
    for (; *text; ++text)
        out += static_cast<char16_t>(static_cast<unsigned char>(*text));
}

} // namespace

// The count may be at most kLmJniMaxArguments, since the copy has no bound of its own. Slots past
// count keep values from earlier calls, so readers must stop at argumentCount. The reference is to
// the calling thread's one record, which its next call overwrites.
LmJniCallRecord &BeginCall(int order, const uint64_t *arguments, int count) {
    g_callCount.fetch_add(1, std::memory_order_relaxed);
    LmJniCallRecord &record = t_lastCall;
    record.method = order;
    record.argumentCount = count;
    std::memcpy(record.arguments, arguments, sizeof(uint64_t) * static_cast<size_t>(count));
    // Stays 0 for void methods; for others Answer stores the result once it is made.
    record.result = 0;
    return record;
}

bool JavaAnswers() { return g_javaAnswers.load(std::memory_order_relaxed); }

// Order 1 reads row 0; an order outside the table gives an empty label.
std::u16string Label(int order) {
    std::u16string text;
    if (order < 1 || order > kMethodCount)
        return text;
    AppendAscii(text, kMethodNames[order - 1].className);
    text += u'.';
    AppendAscii(text, kMethodNames[order - 1].method);
    return text;
}

bool IsMethod(int order, const char *name) {
    return order >= 1 && order <= kMethodCount &&
           std::strcmp(kMethodNames[order - 1].method, name) == 0;
}

jlong ProcessorCount() {
    // The processors this process may run on, which is what a caller can actually use.
    cpu_set_t set;
    // This fails when the kernel's CPU mask is larger than cpu_set_t; the count of online
    // processors then serves, with 1 as the floor.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? online : 1;
}

// A null reference reads as null without quotes, which tells it apart from the string "null". The
// length counts UTF-16 units, so surrogate pairs and embedded zeros are copied unchanged.
void Describe(JNIEnv *env, std::u16string &out, jstring value) {
    if (!value) {
        out += u"null";
        return;
    }
    const jsize length = env->GetStringLength(value);
    const jchar *chars = env->GetStringChars(value, nullptr);
    out += u'"';
    if (chars) {
        out.append(reinterpret_cast<const char16_t *>(chars), static_cast<size_t>(length));
        env->ReleaseStringChars(value, chars);
    }
    out += u'"';
}

void Describe(JNIEnv *env, std::u16string &out, jobjectArray value) {
    if (!value) {
        out += u"null";
        return;
    }
    jclass stringClass = env->FindClass("java/lang/String");
    out += u'[';
    const jsize length = env->GetArrayLength(value);
    for (jsize i = 0; i < length; ++i) {
        if (i)
            out += u", ";
        jobject element = env->GetObjectArrayElement(value, i);
        // Overloads are picked by static type, so a string needs the cast to be quoted. Null
        // elements and nested arrays take the jobject overload: {"a", null} reads ["a", null].
        if (element && stringClass && env->IsInstanceOf(element, stringClass))
            Describe(env, out, static_cast<jstring>(element));
        else
            Describe(env, out, element);
        // Freed on each pass so that a long array does not fill the local reference table.
        if (element)
            env->DeleteLocalRef(element);
    }
    out += u']';
    if (stringClass)
        env->DeleteLocalRef(stringClass);
}

void Describe(JNIEnv *, std::u16string &out, jobject value) { out += value ? u"object" : u"null"; }

void Describe(JNIEnv *, std::u16string &out, jlong value) {
    std::string digits = std::to_string(value);
    AppendAscii(out, digits.c_str());
}

void Describe(JNIEnv *, std::u16string &out, jboolean value) { out += value ? u"true" : u"false"; }

jstring MakeString(JNIEnv *env, const std::u16string &text) {
    return env->NewString(reinterpret_cast<const jchar *>(text.data()),
                          static_cast<jsize>(text.size()));
}

jobjectArray MakeStringArray(JNIEnv *env, const std::u16string *texts, int count) {
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass)
        return nullptr;
    jobjectArray array = env->NewObjectArray(count, stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    // A failed NewObjectArray skips the loop and null is returned.
    for (int i = 0; array && i < count; ++i) {
        jstring element = MakeString(env, texts[i]);
        if (!element)
            return nullptr; // the pending OutOfMemoryError reaches the caller
        env->SetObjectArrayElement(array, i, element);
        env->DeleteLocalRef(element);
    }
    return array;
}

} // namespace lmjniproxy

// Returns a copy, so later calls leave it unchanged; a thread that has made no call gets method 0.
LMJNIPROXY_API LmJniCallRecord LmJniProxyLastCall() { return lmjniproxy::t_lastCall; }

LMJNIPROXY_API uint64_t LmJniProxyCallCount() {
    return lmjniproxy::g_callCount.load(std::memory_order_relaxed);
}

// Applies to calls on all threads, not just the caller's.
LMJNIPROXY_API void LmJniProxySetJavaAnswers(int on) {
    lmjniproxy::g_javaAnswers.store(on != 0, std::memory_order_relaxed);
}
