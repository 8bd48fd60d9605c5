// A scratch test program for the harness's own tests (harness_test.cpp), never run by CTest: each
// suite misbehaves in one way (crashes, breaks a sanitizer's rule, leaks, hangs in a case, in its
// suite's set-up or tear-down) and the harness test runs it with a filter that picks one of them,
// then reads what the shared test main reported. HARNESS_SCRATCH_HANG_ENVIRONMENT=1 makes the
// global environment's set-up hang.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

// Waits for the harness's alarm, which ends the program.
[[noreturn]] void Hang() {
    for (;;)
        pause();
}

class HangingEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("HARNESS_SCRATCH_HANG_ENVIRONMENT") != nullptr)
            Hang();
    }
};
::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new HangingEnvironment);

TEST(Quick, Passes) { SUCCEED(); }

TEST(Crash, WritesToAnUnmappedAddress) {
    // Not null, which the undefined-behaviour checks would catch before the store faults.
    volatile uintptr_t address = 16;
    volatile int *nowhere = reinterpret_cast<volatile int *>(address);
    *nowhere = 1;
}

TEST(Crash, Aborts) { std::abort(); }

TEST(Sanitized, ReadsPastAnArray) {
    volatile char *block = new char[8];
    volatile size_t end = 8;
    volatile char past = block[end];
    (void)past;
    delete[] block;
}

TEST(Sanitized, OverflowsASignedInteger) {
    volatile int largest = INT_MAX;
    volatile int more = largest + 1;
    (void)more;
}

// In a thread of its own, so no register or stack slot of the main thread keeps the block's
// address.
void Lose(size_t size) {
    std::thread([size] {
        volatile char *lost = static_cast<char *>(std::malloc(size));
        lost[0] = 1;
    }).join();
}

TEST(Leak, KeepsNothing) { delete new int(1); }
TEST(Leak, LosesABlock) { Lose(24); }
TEST(Leak, KeepsNothingAfterTheLeak) { delete new int(2); }

TEST(Slow, HangsPastItsOwnLimit) { Hang(); }

class SlowSetUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Hang(); }
};
TEST_F(SlowSetUp, NeverRuns) { FAIL() << "the suite's set-up should not have ended"; }

class SlowTearDown : public ::testing::Test {
protected:
    static void TearDownTestSuite() { Hang(); }
};
TEST_F(SlowTearDown, Passes) { SUCCEED(); }

} // namespace
