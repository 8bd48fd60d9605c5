// Every export of javaferry, called through dlsym with sentinel arguments that differ for each
// method and each position, must reach the bridge's entry point of the same method with exactly
// those arguments and hand back exactly what the bridge answered. javaferry runs in this process
// over a scratch installation whose bridge is the lmjniproxy stand-in in its raw mode.
#include "lmjniproxy/call_record.h"
#include "support/scratch_installation.h"
#include "testing/test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "jni_signatures.h"

namespace javaferry::testing {
namespace {

// What one call passed and got back, as the bridge's call record keeps values.
struct Outcome {
    // Counts the JNIEnv* too, so a method with no parameters beyond its object or class passes 2.
    int argumentCount = 0;
    // Slot 0 holds the JNIEnv*; slots past argumentCount stay zero and are not compared.
    uint64_t arguments[kLmJniMaxArguments] = {};
    uint64_t result = 0;
    uint64_t rawAnswer = 0; // what the bridge's raw mode must answer, cut to the result type
    bool hasResult = false;
};

// Makes a recognisable value from the method's order and the parameter's position. Order 989 at
// position 2 gives the tag 0x3DD02, so a jlong becomes 0xA50000000003DD02. A jboolean has one byte
// only: order 989 at position 3 gives 0x40 + 48 + 13 = 0x7D, and orders 16 apart share it, so the
// method number has to be compared as well. The pointers are made-up addresses and must not be
// dereferenced.
template <typename T> T Sentinel(int order, int position) {
    const uint64_t tag = (static_cast<uint64_t>(order) << 8) | static_cast<uint64_t>(position);
    if constexpr (std::is_same_v<T, jlong>)
        return static_cast<jlong>(0xA500000000000000ull | tag); // all 64 bits must arrive
    else if constexpr (std::is_same_v<T, jboolean>)
        return static_cast<jboolean>(0x40 + position * 16 + order % 16);
    else
        return reinterpret_cast<T>(static_cast<uintptr_t>(0x5E0000000000ull | tag));
}

// These overloads widen a value to the 64 bits of the call record: a jlong keeps its bit pattern,
// a jboolean is zero-extended.
uint64_t Raw(const void *reference) { return reinterpret_cast<uintptr_t>(reference); }
uint64_t Raw(jlong number) { return static_cast<uint64_t>(number); }
uint64_t Raw(jboolean flag) { return flag; }

// Left undefined, so a function type that the specialisation below does not match fails to
// compile.
template <typename F> struct SentinelCall;

// Splits a native method's type into its result R and the parameters A that follow the JNIEnv*.
template <typename R, typename... A> struct SentinelCall<R(JNICALL *)(JNIEnv *, A...)> {
    static Outcome Run(void *export_, int order) {
        return Run(export_, order, std::index_sequence_for<A...>());
    }

    template <size_t... I> static Outcome Run(void *export_, int order, std::index_sequence<I...>) {
        // Position 0 is the JNIEnv*, then the parameters in order.
        JNIEnv *env = Sentinel<JNIEnv *>(order, 0);
        // Held in a tuple so that the values recorded and the values passed are the same ones.
        const std::tuple<A...> args{Sentinel<A>(order, static_cast<int>(I) + 1)...};
        Outcome outcome;
        outcome.argumentCount = static_cast<int>(sizeof...(A)) + 1;
        outcome.arguments[0] = Raw(env);
        ((outcome.arguments[I + 1] = Raw(std::get<I>(args))), ...);

        auto function = reinterpret_cast<R(JNICALL *)(JNIEnv *, A...)>(export_);
        // A void call leaves result at 0 and hasResult false, which turns off the comparison with
        // rawAnswer.
        if constexpr (std::is_void_v<R>) {
            function(env, std::get<I>(args)...);
        } else {
            outcome.result = Raw(function(env, std::get<I>(args)...));
            outcome.hasResult = true;
            // The answer is computed here from what was sent, so a result altered on its way back
            // shows even if the bridge's record looks right.
            const uint64_t mix = LmJniRawAnswer(order, outcome.arguments, outcome.argumentCount);
            // A jboolean result carries only the low byte: a mix ending in 0x1234 is expected back
            // as 0x34.
            outcome.rawAnswer = std::is_same_v<R, jboolean> ? (mix & 0xFF) : mix;
        }
        return outcome;
    }
};

// Gives every signature the same plain function type, so that its instances fit
// ForwardingCase::call.
template <typename F> Outcome CallWithSentinels(void *export_, int order) {
    return SentinelCall<F>::Run(export_, order);
}

// The order both seeds the sentinels and is the method number expected in the bridge's record; the
// signature only appears in failure messages.
struct ForwardingCase {
    int order;
    const char *exportName;
    int signature;
    Outcome (*call)(void *, int);
};

const ForwardingCase kCases[] = {
#include "forwarding_cases.inc"
};

class Forwarding : public ::testing::Test {
protected:
    // Runs once for the suite. The rows must be in place before dlopen, because javaferry loads
    // them during its static initialisation. A failed assertion returns early and leaves the later
    // pointers null.
    static void SetUpTestSuite() {
        installation_ = new ScratchInstallation("forwarding");
        installation_->PlaceAllRows(BridgeLibrary());
        javaferry_ = dlopen(installation_->Javaferry().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(javaferry_, nullptr) << dlerror();
        // javaferry loaded the bridge; this only takes a second reference to the same module.
        const std::string bridge =
            installation_->PathOf(ScratchInstallation::Common, "liblmjniproxy.so");
        // RTLD_NOLOAD gives null unless the module is already loaded, so this also proves that
        // javaferry took the bridge from the common folder.
        bridge_ = dlopen(bridge.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(bridge_, nullptr) << dlerror();
        lastCall_ = reinterpret_cast<decltype(lastCall_)>(dlsym(bridge_, "LmJniProxyLastCall"));
        callCount_ = reinterpret_cast<decltype(callCount_)>(dlsym(bridge_, "LmJniProxyCallCount"));
        auto setJavaAnswers = reinterpret_cast<decltype(&LmJniProxySetJavaAnswers)>(
            dlsym(bridge_, "LmJniProxySetJavaAnswers"));
        ASSERT_TRUE(lastCall_ && callCount_ && setJavaAnswers);
        // Must come before the first call: the expected answers are those of the raw mode.
        setJavaAnswers(0);
    }

    static void TearDownTestSuite() {
        // The null checks cover a setup that stopped halfway.
        if (bridge_)
            dlclose(bridge_);
        if (javaferry_)
            dlclose(javaferry_);
        delete installation_;
    }

    static ScratchInstallation *installation_;
    static void *javaferry_;
    static void *bridge_;
    static decltype(&LmJniProxyLastCall) lastCall_;
    static decltype(&LmJniProxyCallCount) callCount_;
};

ScratchInstallation *Forwarding::installation_ = nullptr;
void *Forwarding::javaferry_ = nullptr;
void *Forwarding::bridge_ = nullptr;
decltype(&LmJniProxyLastCall) Forwarding::lastCall_ = nullptr;
decltype(&LmJniProxyCallCount) Forwarding::callCount_ = nullptr;

TEST_F(Forwarding, EveryExportReachesItsOwnEntryPointWithItsArgumentsAndReturnsItsAnswer) {
    ASSERT_EQ(std::size(kCases), 1129u);
    // The bridge and its counter are shared by the suite, so only the difference counts.
    const uint64_t callsBefore = callCount_();
    int failures = 0;
    for (const ForwardingCase &c : kCases) {
        SCOPED_TRACE(c.exportName);
        void *export_ = dlsym(javaferry_, c.exportName);
        ASSERT_NE(export_, nullptr) << dlerror();
        Dl_info where;
        // dlsym on a handle also searches the module's dependencies; this makes sure the symbol
        // lies in javaferry's own file.
        ASSERT_TRUE(dladdr(export_, &where));
        ASSERT_EQ(std::string(where.dli_fname), installation_->Javaferry());

        const Outcome sent = c.call(export_, c.order);
        // Read straight after the call, before another one replaces the record.
        const LmJniCallRecord got = lastCall_();
        // The counts are compared before the arguments, and the result is checked against both the
        // bridge's record and the computed answer.
        const bool same =
            got.method == c.order && got.argumentCount == sent.argumentCount &&
            std::equal(sent.arguments, sent.arguments + sent.argumentCount, got.arguments) &&
            got.result == sent.result && (!sent.hasResult || sent.result == sent.rawAnswer);
        EXPECT_TRUE(same) << "signature " << c.signature << ": bridge saw method " << got.method
                          << " with " << got.argumentCount << " arguments";
        if (!same && ++failures == 10)
            FAIL() << "stopping after 10 broken exports";
    }
    // Each export must make exactly one bridge call; an extra one would not show in the last
    // record.
    EXPECT_EQ(callCount_() - callsBefore, 1129u);
}

TEST_F(Forwarding, FlagReachesTheBridgeAsItsLowByteWhateverTheRestOfTheRegisterHolds) {
    // LMFolder.GetChildNames(jlong, jboolean, jlong), called as if the flag were a full 32-bit
    // slot with garbage above the byte.
    using Widened = jobjectArray (*)(JNIEnv *, jobject, jlong, uint32_t, jlong);
    auto function = reinterpret_cast<Widened>(
        dlsym(javaferry_, "Java_com_velmora_lumarc_lmjni_LMFolder_GetChildNames"));
    ASSERT_NE(function, nullptr);
    // The flag 0xFFFFFF01 must arrive as 0x01. It is argument 3, after the JNIEnv*, the object and
    // the first jlong.
    function(nullptr, nullptr, 1, 0xFFFFFF01u, 2);
    const LmJniCallRecord got = lastCall_();
    EXPECT_EQ(got.method, 989);
    EXPECT_EQ(got.arguments[3], 1u);
}

TEST_F(Forwarding, JavaferryExportsTheNativeMethodsAndNothingElse) {
    auto nm =
        lumarc::testing::RunProcess({"nm", "-D", "--defined-only", installation_->Javaferry()});
    ASSERT_EQ(nm.status, 0) << nm.err;
    std::set<std::string> exported;
    std::istringstream lines(nm.out);
    std::string address, type, name;
    // Each line of nm for a defined symbol has three fields: address, type and name.
    while (lines >> address >> type >> name)
        exported.insert(name);
    std::set<std::string> expected;
    for (const ForwardingCase &c : kCases)
        expected.insert(c.exportName);
    // Comparing whole sets catches a missing export as well as a surplus one.
    EXPECT_EQ(exported, expected);
}

} // namespace
} // namespace javaferry::testing
