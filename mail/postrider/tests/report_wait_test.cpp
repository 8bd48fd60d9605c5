// Waiting for a report job: the status is asked with pauses until the job leaves "running",
// and a job that never does ends in an error instead of a hung mail.
#include "HandlerErrors.h"
#include "MailHandlerCore.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(ReportWait, AsksUntilTheJobLeavesRunning) {
    int asks = 0;
    postrider::WaitForReport([&asks] { return ++asks < 4 ? 2L : 3L; }, {5s, 1ms});
    EXPECT_EQ(asks, 4);
}

TEST(ReportWait, AJobThatKeepsRunningGivesUpWithAnError) {
    int asks = 0;
    try {
        postrider::WaitForReport(
            [&asks] {
                ++asks;
                return 2L;
            },
            {30ms, 5ms});
        ADD_FAILURE() << "the wait never ended";
    } catch (const postrider::BasicError &error) {
        EXPECT_EQ(error.Number(), postrider::kErrReportTimeout);
        EXPECT_EQ(error.Description().rfind(L"The report did not finish within ", 0), 0u);
    }
    // Paused between asks: far fewer asks than a busy loop would make in that time.
    EXPECT_GE(asks, 1);
    EXPECT_LE(asks, 20);
}

} // namespace
