// What the chart object's tests share: a top-level window that is the chart's parent and keeps
// every chart notification it receives, and a chart object created in it as the chart view does.
#pragma once

#include "CPChartObj.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace lmutil_testing {

struct Notice {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Notice &other) const {
        return message == other.message && wParam == other.wParam && lParam == other.lParam;
    }
};

inline void PrintTo(const Notice &notice, std::ostream *out) {
    *out << "{message " << notice.message << ", " << notice.wParam << ", " << notice.lParam << "}";
}

class ChartParent : public CWnd {
public:
    std::vector<Notice> notices;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == CHARTOBJ_DRILLDOWN || message == CHARTOBJ_REPAINT ||
            message == CHARTOBJ_QUERYDIRTY || message == CHARTOBJ_EDITPROPERTIES)
            notices.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class ChartObjTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, L"chart parent", WS_POPUP | WS_VISIBLE, 0, 0, 420,
                                    320, nullptr, nullptr));
        chart = std::make_unique<CPChartObj>(0);
        ASSERT_TRUE(chart->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &parent, 0));
    }
    void TearDown() override {
        chart.reset();
        if (::IsWindow(parent.m_hWnd))
            parent.DestroyWindow();
    }

    ChartParent parent;
    std::unique_ptr<CPChartObj> chart;
};

} // namespace lmutil_testing
