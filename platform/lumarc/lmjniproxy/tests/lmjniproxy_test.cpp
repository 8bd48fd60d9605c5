// The stand-in bridge called directly: what it records, and the answers that need no JVM (the
// processor count, the platform flags, numbers and flags derived from the arguments). Strings,
// arrays and objects are checked by javaferry's JVM test.
#include "lmjniproxy/call_record.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>
#include <jni.h>
#include <sched.h>

#include <string>

extern "C" {
// These exports are declared by hand with their JNI names and C linkage so that the tests can call
// them as plain functions without a JVM. C linkage carries no parameter types, so a signature
// changed in the bridge has to be changed here too; the linker would not notice a mismatch.
JNIEXPORT jlong JNICALL Java_com_velmora_lumarc_lmjni_CPUCount_getCPUCount(JNIEnv *, jclass);
JNIEXPORT jboolean JNICALL Java_com_velmora_lumarc_lmjni_LMLumarc_IsUnix(JNIEnv *, jobject);
JNIEXPORT jboolean JNICALL Java_com_velmora_lumarc_lmjni_LMLumarc_IsWindows(JNIEnv *, jobject);
JNIEXPORT jboolean JNICALL Java_com_velmora_lumarc_lmjni_LMSession_IsUnix(JNIEnv *, jobject);
JNIEXPORT jboolean JNICALL Java_com_velmora_lumarc_lmjni_LMSession_IsWindows(JNIEnv *, jobject);
JNIEXPORT jlong JNICALL Java_com_velmora_lumarc_lmjni_LMResultSet_MoveAbsolute(JNIEnv *, jobject,
                                                                               jlong);
JNIEXPORT jboolean JNICALL Java_com_velmora_lumarc_lmjni_LMFieldFilter_IsLegalCompOp(JNIEnv *,
                                                                                     jobject,
                                                                                     jlong);
JNIEXPORT jobjectArray JNICALL Java_com_velmora_lumarc_lmjni_LMFolder_GetChildNames(JNIEnv *,
                                                                                    jobject, jlong,
                                                                                    jboolean,
                                                                                    jlong);
}

namespace {

// Distinct values that no real JVM would hand over; the raw mode never dereferences them.
JNIEnv *const kEnv = reinterpret_cast<JNIEnv *>(0x5E0000000010);
jobject const kSelf = reinterpret_cast<jobject>(0x5E0000000020);
jclass const kClass = reinterpret_cast<jclass>(0x5E0000000030);

class ProxyTest : public ::testing::Test {
protected:
    // The answer mode is set through a free function and outlasts a test, so it goes back to 1
    // here, even when an ASSERT ended the raw-mode test early.
    void TearDown() override { LmJniProxySetJavaAnswers(1); }
};

TEST_F(ProxyTest, ProcessorCountIsTheProcessorsTheCallerMayRunOn) {
    cpu_set_t allowed;
    // Process id 0 means the calling thread, the same one that asks for the count below.
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    jlong count = Java_com_velmora_lumarc_lmjni_CPUCount_getCPUCount(nullptr, kClass);
    EXPECT_EQ(count, CPU_COUNT(&allowed));
    LmJniCallRecord record = LmJniProxyLastCall();
    EXPECT_EQ(record.method, 1);
    EXPECT_EQ(record.result, static_cast<uint64_t>(count));

    // Held to one processor, the caller is told one, whatever the machine has.
    struct Restore {
        // Keeps the original mask. The destructor puts it back even when the ASSERT below returns
        // early; otherwise later tests on this thread would stay on one processor.
        cpu_set_t set;
        ~Restore() { sched_setaffinity(0, sizeof set, &set); }
    } restore{allowed};
    cpu_set_t one;
    CPU_ZERO(&one);
    // Picks the lowest allowed processor instead of assuming 0, which the mask may exclude: with
    // {2, 3} allowed, only 2 is set.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(Java_com_velmora_lumarc_lmjni_CPUCount_getCPUCount(nullptr, kClass), 1);
}

TEST_F(ProxyTest, PlatformFlagsTellTheTruthInEveryClass) {
    EXPECT_EQ(Java_com_velmora_lumarc_lmjni_LMLumarc_IsUnix(nullptr, kSelf), JNI_TRUE);
    EXPECT_EQ(Java_com_velmora_lumarc_lmjni_LMLumarc_IsWindows(nullptr, kSelf), JNI_FALSE);
    EXPECT_EQ(Java_com_velmora_lumarc_lmjni_LMSession_IsUnix(nullptr, kSelf), JNI_TRUE);
    EXPECT_EQ(Java_com_velmora_lumarc_lmjni_LMSession_IsWindows(nullptr, kSelf), JNI_FALSE);
}

TEST_F(ProxyTest, NumbersAndFlagsFollowTheArguments) {
    // MoveAbsolute is method 762 in binding order: 1000 * 762 + the jlong argument.
    EXPECT_EQ(Java_com_velmora_lumarc_lmjni_LMResultSet_MoveAbsolute(nullptr, kSelf, 41), 762041);
    // The argument is added as a signed number: 762000 + (-762000) = 0.
    EXPECT_EQ(Java_com_velmora_lumarc_lmjni_LMResultSet_MoveAbsolute(nullptr, kSelf, -762000), 0);
    // The neighbouring values 5 and 4 get opposite flags, so a constant answer would fail one of
    // the two checks.
    EXPECT_EQ(Java_com_velmora_lumarc_lmjni_LMFieldFilter_IsLegalCompOp(nullptr, kSelf, 5),
              JNI_TRUE);
    EXPECT_EQ(Java_com_velmora_lumarc_lmjni_LMFieldFilter_IsLegalCompOp(nullptr, kSelf, 4),
              JNI_FALSE);
}

TEST_F(ProxyTest, RawModeRecordsEveryArgumentAndAnswersTheirMix) {
    LmJniProxySetJavaAnswers(0);
    // Calls made by earlier tests in the same process may already be counted, so only the
    // difference is checked.
    const uint64_t before = LmJniProxyCallCount();
    // The highest and lowest bits are set here, and every bit but the highest in the other jlong,
    // so a record that kept only 32 bits would not match.
    const jlong first = static_cast<jlong>(0x8000000000000001ull);
    const jlong last = 0x7FFFFFFFFFFFFFFF;
    jobjectArray answer =
        Java_com_velmora_lumarc_lmjni_LMFolder_GetChildNames(kEnv, kSelf, first, 0xA5, last);

    LmJniCallRecord record = LmJniProxyLastCall();
    EXPECT_EQ(LmJniProxyCallCount(), before + 1);
    EXPECT_EQ(record.method, 989);
    // The loop below reads five entries, so a wrong count has to end the test here.
    ASSERT_EQ(record.argumentCount, 5);
    // The environment and the object count as arguments 0 and 1, ahead of the three Java
    // arguments. 0xA5 is neither JNI_TRUE nor JNI_FALSE, so it shows that the jboolean is recorded
    // unchanged.
    const uint64_t expected[] = {reinterpret_cast<uintptr_t>(kEnv),
                                 reinterpret_cast<uintptr_t>(kSelf), static_cast<uint64_t>(first),
                                 0xA5, static_cast<uint64_t>(last)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(record.arguments[i], expected[i]) << "argument " << i;
    // In raw mode the returned reference is only a number in pointer form, so it is compared as an
    // integer and never used as an array.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(answer), LmJniRawAnswer(989, expected, 5));
    EXPECT_EQ(record.result, reinterpret_cast<uintptr_t>(answer));
}

} // namespace
