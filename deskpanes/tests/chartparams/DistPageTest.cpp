// The distribution chart's parameter page as a person meets it in the chart wizard: the field
// lists (all fields to the configured depth, the favourites, a grid query's columns), the
// defaults a new chart gets, the checks of Next, and what leaving the page writes into the chart
// query - its fields, the legends, the X-axis label and the grid query's filter.
#include "ChartParamsFixture.h"

#include "CChartDistPage.h"
#include "CChartProperites.h"
#include "CChartView.h"
#include "ChartFieldLists.h"
#include "DeskClientDocuments.h"

#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <lumarc/metadata/testing/PlatformTestSupport.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <algorithm>
#include <functional>
#include <map>

namespace chartparams_test {
namespace {

using Page = CChartDistPage;

bool Has(const std::vector<std::wstring> &entries, const wchar_t *text) {
    return std::find(entries.begin(), entries.end(), text) != entries.end();
}

// The most reference steps any entry takes ("owner.login" takes one).
long DeepestSteps(const std::vector<std::wstring> &entries) {
    long deepest = 0;
    for (const std::wstring &entry : entries)
        deepest =
            std::max(deepest, static_cast<long>(std::count(entry.begin(), entry.end(), L'.')));
    return deepest;
}

// A word of a chart word list as the page shows it, without the blanks it may be padded with.
std::wstring Trimmed(std::wstring word) {
    word.erase(word.find_last_not_of(L' ') + 1);
    return word;
}

// The entry of that word (the lists may hold it padded).
std::wstring WordEntry(HWND page, int id, const wchar_t *word) {
    for (const std::wstring &entry : ChartParamsTest::Entries(page, id))
        if (Trimmed(entry) == word)
            return entry;
    return word;
}

// What the chart query holds of one of its fields.
struct FieldSeen {
    std::wstring path;
    AdDbAggregate_t aggregate;
    std::wstring label;
    AdSort_t sort;
    bool operator==(const FieldSeen &other) const {
        return path == other.path && aggregate == other.aggregate && label == other.label &&
               sort == other.sort;
    }
};

std::ostream &operator<<(std::ostream &out, const FieldSeen &field) {
    return out << std::string(field.path.begin(), field.path.end()) << " aggregate "
               << field.aggregate << " label \""
               << std::string(field.label.begin(), field.label.end()) << "\" sort " << field.sort;
}

std::vector<FieldSeen> FieldsOf(AdQueryDefPtr query) {
    std::vector<FieldSeen> fields;
    for (int position = 1; position <= query->GetFieldCount(); ++position) {
        AdQueryFieldDef *field = query->GetField(position);
        fields.push_back(
            {field->GetFieldPath() ? field->GetFieldPath()->GetName().GetString() : L"",
             field->GetAggregate(), Trimmed(field->GetLabelValue().GetString()),
             field->GetSortType()});
    }
    return fields;
}

// The fields the comparisons of a filter tree compare, sorted.
std::vector<std::wstring> ComparedFields(const AdFilterNode *top) {
    std::vector<std::wstring> fields;
    std::function<void(const AdFilterNode *)> walk = [&](const AdFilterNode *node) {
        if (const auto *comparison = dynamic_cast<const AdFieldFilter *>(node))
            fields.push_back(comparison->GetFieldPath()->GetName().GetString());
        for (int index = 0; index < node->NumChildren(); ++index)
            walk(node->GetChild(index));
    };
    if (top != nullptr)
        walk(top);
    std::sort(fields.begin(), fields.end());
    return fields;
}

class DistPageTest : public ChartParamsTest {
protected:
    // From the chart-kind page (distribution, as a new chart starts) on to the parameters.
    static HWND ToDistPage(CChartProperites &sheet) {
        EXPECT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
        EXPECT_EQ(sheet.GetActivePage(), static_cast<CPropertyPage *>(sheet.m_pDistPage))
            << "Next on the chart-kind page did not show the distribution parameters";
        return ActivePage(sheet);
    }
    static bool OnDistPage(CChartProperites &sheet) {
        return sheet.GetActivePage() == static_cast<CPropertyPage *>(sheet.m_pDistPage);
    }
};

TEST_F(DistPageTest, WithoutFavoritesOrSourceEveryListShowsAllFieldsAndANewChartGetsItsYField) {
    struct Case {
        const wchar_t *recordType;
        const wchar_t *yDefault;
        bool dbidAdded;         // a stateless type's list always offers its record id
        const wchar_t *reached; // a field one reference step away
    };
    const Case cases[] = {
        {L"Defect", L"id", false, L"owner.login"},
        {L"Customer", L"dbid", true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.recordType, c.recordType + wcslen(c.recordType)));
        OpenNewChart(
            std::wstring(c.recordType).append(L" chart").c_str(),
            [&](CChartProperites &sheet) {
                HWND page = ToDistPage(sheet);
                EXPECT_FALSE(IsEnabled(page, Page::kShowAllFields))
                    << "nothing but all fields to show";
                EXPECT_EQ(sheet.m_queryDef->GetChartDef()->YField, c.yDefault)
                    << "the default Y field is written as the page opens";
                EXPECT_EQ(Selected(page, Page::kYField), c.yDefault);
                EXPECT_EQ(Trimmed(Selected(page, Page::kFunction)), L"Count");
                const std::vector<std::wstring> x = Entries(page, Page::kXField);
                if (c.dbidAdded) {
                    EXPECT_TRUE(Has(x, L"dbid"));
                }
                if (c.reached != nullptr) {
                    EXPECT_TRUE(Has(x, c.reached));
                }
                // Long texts, reference lists and attachments are not offered.
                // Nor are the paths through a reference list, which no query can join.
                for (const wchar_t *hidden :
                     {L"description", L"notes", L"related", L"attachments", L"responses",
                      L"related.headline", L"owner.groups.name"})
                    EXPECT_FALSE(Has(x, hidden)) << hidden;
                for (int id : {Page::kLegend1Field, Page::kLegend2Field})
                    EXPECT_EQ(Entries(page, id), x);
                // The Y list is the same but for the state.
                std::vector<std::wstring> y = x;
                y.erase(std::remove(y.begin(), y.end(), L"State"), y.end());
                EXPECT_EQ(Entries(page, Page::kYField), y);
            },
            c.recordType);
    }
}

TEST_F(DistPageTest, TheFavoriteFieldsAreListedOnceShowAllFieldsIsCleared) {
    StoreFavoriteChartFields(L"Defect",
                             {L"severity", L"owner.login", L"no_such_field", L"priority"});
    OpenNewChart(L"Favourites", [&](CChartProperites &sheet) {
        HWND page = ToDistPage(sheet);
        ASSERT_TRUE(IsEnabled(page, Page::kShowAllFields));
        EXPECT_TRUE(Has(Entries(page, Page::kXField), L"customer.name")) << "all fields first";
        ASSERT_TRUE(lumarc::mfc::ClickButton(page, Page::kShowAllFields));
        lumarc::mfc::PumpMessages();
        const std::vector<std::wstring> favourites{L"owner.login", L"priority", L"severity"};
        EXPECT_EQ(Entries(page, Page::kXField), favourites);
        // The Y field chosen stays listed and chosen.
        EXPECT_EQ(Entries(page, Page::kYField),
                  (std::vector<std::wstring>{L"id", L"owner.login", L"priority", L"severity"}));
        EXPECT_EQ(Selected(page, Page::kYField), L"id");
        EXPECT_TRUE(NewBoxes().empty()) << "an unknown favourite is passed over quietly";
    });
}

TEST_F(DistPageTest, ADamagedFavoritesBlockKeepsTheNamesReadBeforeTheDamageAndSaysNothing) {
    // One name, but a count that claims some 4.6e18 of them: reading stops at the block's end.
    std::vector<BYTE> block = ArchivedNames({L"severity"});
    ASSERT_EQ(block[0], 1);
    ASSERT_EQ(block[1], 0);
    const BYTE hugeCount[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x40};
    block.erase(block.begin(), block.begin() + 2);
    block.insert(block.begin(), std::begin(hugeCount), std::end(hugeCount));
    StoreFavoriteBlock(L"Defect", block);
    OpenNewChart(L"Damaged", [&](CChartProperites &sheet) {
        HWND page = ToDistPage(sheet);
        ASSERT_TRUE(IsEnabled(page, Page::kShowAllFields)) << "the name read counts";
        ASSERT_TRUE(lumarc::mfc::ClickButton(page, Page::kShowAllFields));
        lumarc::mfc::PumpMessages();
        EXPECT_EQ(Entries(page, Page::kXField), std::vector<std::wstring>{L"severity"});
    });
    EXPECT_TRUE(NewBoxes().empty());
}

TEST_F(DistPageTest, AChartFromAGridQueryListsItsColumnsAndTakesItsFilter) {
    StoreGridQuery(L"High ones", {L"id", L"headline", L"severity", L"owner.login"},
                   [](AdQueryDefPtr query) {
                       query->BuildFilter(nullptr, L"severity", AD_COMP_OP_EQ, L"High");
                   });
    AdQueryDefPtr written;
    EXPECT_TRUE(ShowAsChart(L"High ones", [&](CChartProperites &sheet) {
        HWND page = ToDistPage(sheet);
        EXPECT_TRUE(IsEnabled(page, Page::kShowAllFields));
        const std::vector<std::wstring> columns{L"headline", L"id", L"owner.login", L"severity"};
        EXPECT_EQ(Entries(page, Page::kXField), columns);
        EXPECT_EQ(Entries(page, Page::kYField), columns);
        EXPECT_EQ(Selected(page, Page::kYField), L"id");
        ASSERT_TRUE(Choose(page, Page::kXField, L"severity"));
        ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
        EXPECT_FALSE(OnDistPage(sheet));
        written = sheet.m_queryDef;
        AdFilterNode *top = written->GetTopFilterNode();
        ASSERT_NE(top, nullptr) << "the grid query's filter was not copied";
        auto *comparison = dynamic_cast<AdFieldFilter *>(top);
        ASSERT_NE(comparison, nullptr);
        EXPECT_EQ(comparison->GetFieldPath()->GetName(), L"severity");
        ASSERT_EQ(comparison->GetValues().GetSize(), 1);
        EXPECT_EQ(comparison->GetValues()[0], L"High");
        // Back on the page, every field can be offered again.
        ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZBACK));
        page = ActivePage(sheet);
        ASSERT_TRUE(lumarc::mfc::ClickButton(page, Page::kShowAllFields));
        lumarc::mfc::PumpMessages();
        EXPECT_TRUE(Has(Entries(page, Page::kXField), L"customer.name"));
        EXPECT_EQ(Selected(page, Page::kXField), L"severity") << "the choice survives a refill";
    }));
}

TEST_F(DistPageTest, AGridQueryGivesTheYFieldItsIdOrElseItsFirstColumn) {
    struct Case {
        const wchar_t *name;
        std::vector<std::wstring> columns;
        const wchar_t *y;
    };
    const Case cases[] = {
        {L"With id", {L"headline", L"severity", L"id"}, L"id"},
        {L"Without id", {L"headline", L"severity"}, L"headline"},
    };
    for (const Case &c : cases) {
        StoreGridQuery(c.name, c.columns);
        EXPECT_TRUE(ShowAsChart(c.name, [&](CChartProperites &sheet) {
            HWND page = ToDistPage(sheet);
            EXPECT_EQ(Selected(page, Page::kYField), c.y);
            EXPECT_EQ(sheet.m_queryDef->GetChartDef()->YField, c.y);
        }));
    }
}

// A record type whose records refer to a parent of their own type, so its full field list could
// go on for ever: "parent.parent.name" is two reference steps away.
class DistPageDepthTest : public DistPageTest {
protected:
    void PrepareStore() override {
        const std::wstring problem = lumarc::metadata::testing::AddSelfReferringType(L"Part");
        ASSERT_TRUE(problem.empty()) << lumarc::text::ToUtf8(problem);
    }
};

TEST_F(DistPageDepthTest, TheFieldDepthSettingBoundsTheFullList) {
    // Read once per process: each case writes the setting and forgets what was read of it.
    struct Case {
        std::optional<DWORD> level;
        long steps;
    };
    const Case cases[] = {{std::nullopt, 2}, {0, 2}, {1, 1}, {2, 2}, {3, 3}, {1000000, 5}};
    std::map<long, int> droppedWidths;
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level ? std::to_string(*c.level) : std::string("absent"));
        SetChartFieldLevel(c.level);
        OpenNewChart((L"Depth " + std::to_wstring(++made)).c_str(),
                     [&](CChartProperites &sheet) {
                         HWND page = ToDistPage(sheet);
                         const std::vector<std::wstring> x = Entries(page, Page::kXField);
                         EXPECT_EQ(DeepestSteps(x), c.steps);
                         std::wstring deepest = L"name";
                         for (long step = 0; step < c.steps; ++step)
                             deepest.insert(0, L"parent.");
                         EXPECT_TRUE(Has(x, deepest.c_str()));
                         droppedWidths[c.steps] = static_cast<int>(::SendMessageW(
                             ::GetDlgItem(page, Page::kXField), CB_GETDROPPEDWIDTH, 0, 0));
                     },
                     L"Part");
    }
    // The drop-down is made wide enough for the longer paths of the deeper list.
    EXPECT_GT(droppedWidths[5], droppedWidths[1]);
    EXPECT_GT(droppedWidths[1], 0);
}

TEST_F(DistPageTest, NextRefusesEachBrokenRuleWithItsMessageAndStays) {
    struct Case {
        const char *rule;
        const wchar_t *y; // nullptr: as the page opens ("id", counted)
        const wchar_t *x;
        const wchar_t *legend1;
        const wchar_t *legend2;
        UINT message; // 0: accepted
    };
    const Case cases[] = {
        {"no X", nullptr, nullptr, nullptr, nullptr, 1519},
        {"X is Y", nullptr, L"id", nullptr, nullptr, 1682},
        {"legend 1 is Y", nullptr, L"severity", L"id", nullptr, 1683},
        {"legend 2 is Y", nullptr, L"severity", nullptr, L"id", 1683},
        {"legend 1 is X", nullptr, L"severity", L"severity", nullptr, 1684},
        {"legend 2 is X", nullptr, L"severity", L"priority", L"severity", 1684},
        {"legends alike", nullptr, L"severity", L"priority", L"priority", 1685},
        {"new Y, no function", L"priority", L"severity", nullptr, nullptr, 1686},
        {"all well", nullptr, L"severity", L"priority", L"owner.login", 0},
    };
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        OpenNewChart((L"Rules " + std::to_wstring(++made)).c_str(), [&](CChartProperites &sheet) {
            HWND page = ToDistPage(sheet);
            NewBoxes();
            if (c.y != nullptr) {
                ASSERT_TRUE(Choose(page, Page::kYField, c.y));
            }
            if (c.x != nullptr) {
                ASSERT_TRUE(Choose(page, Page::kXField, c.x));
            }
            if (c.legend1 != nullptr) {
                ASSERT_TRUE(Choose(page, Page::kLegend1Field, c.legend1));
            }
            if (c.legend2 != nullptr) {
                ASSERT_TRUE(Choose(page, Page::kLegend2Field, c.legend2));
            }
            ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
            if (c.message == 0) {
                EXPECT_TRUE(NewBoxes().empty());
                EXPECT_FALSE(OnDistPage(sheet));
                EXPECT_EQ(sheet.m_parametersAccepted, 1);
            } else {
                EXPECT_EQ(NewBoxes(), std::vector<std::wstring>{Text(c.message)});
                EXPECT_TRUE(OnDistPage(sheet));
                EXPECT_EQ(sheet.m_parametersAccepted, 0);
            }
        });
    }
}

TEST_F(DistPageTest, LeavingThePageRebuildsTheChartFieldsInOrderWithTheLegendsMovedUp) {
    OpenNewChart(L"Rebuilt", [&](CChartProperites &sheet) {
        HWND page = ToDistPage(sheet);
        ASSERT_TRUE(Choose(page, Page::kYField, L"priority"));
        ASSERT_TRUE(Choose(page, Page::kFunction, WordEntry(page, Page::kFunction, L"Sum")));
        ASSERT_TRUE(Choose(page, Page::kXField, L"severity"));
        ASSERT_TRUE(Choose(page, Page::kXSort, WordEntry(page, Page::kXSort, L"Descending")));
        // Only the second legend, sorted ascending: it becomes the first.
        ASSERT_TRUE(Choose(page, Page::kLegend2Field, L"owner.login"));
        ASSERT_TRUE(
            Choose(page, Page::kLegend2Sort, WordEntry(page, Page::kLegend2Sort, L"Ascending")));
        ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
        ASSERT_FALSE(OnDistPage(sheet));
        AdChartDef *chart = sheet.m_queryDef->GetChartDef();
        EXPECT_EQ(chart->YField, L"priority");
        EXPECT_EQ(chart->XField, L"severity");
        EXPECT_EQ(chart->Legend1Field, L"owner.login");
        EXPECT_EQ(chart->Legend2Field, L"");
        EXPECT_EQ(sheet.m_queryDef->GetTrendType(), AD_TREND_DISTRIBUTION);
        // The "id" the page counted as it opened is gone; the rest in the page's order.
        EXPECT_EQ(FieldsOf(sheet.m_queryDef),
                  (std::vector<FieldSeen>{{L"priority", AD_AGGREGATE_SUM, L"Sum", AD_SORT_NONE},
                                          {L"severity", AD_AGGREGATE_NONE, L"", AD_SORT_DESC},
                                          {L"owner.login", AD_AGGREGATE_NONE, L"", AD_SORT_ASC}}));
        // Back on the page the moved legend shows as the first, and leaving again keeps it so.
        ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZBACK));
        page = ActivePage(sheet);
        EXPECT_EQ(Selected(page, Page::kLegend1Field), L"owner.login");
        EXPECT_EQ(Selected(page, Page::kLegend2Field), L"");
        ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
        EXPECT_FALSE(OnDistPage(sheet));
        EXPECT_EQ(NewBoxes(), std::vector<std::wstring>{});
        EXPECT_EQ(FieldsOf(sheet.m_queryDef).size(), 3u);
    });
}

TEST_F(DistPageTest, TheXAxisLabelFollowsTheXFieldUntilThePersonLabelsIt) {
    struct Case {
        const wchar_t *storedLabel;
        const wchar_t *chosenX; // nullptr: the stored X field is kept
        const wchar_t *label;
    };
    const Case cases[] = {
        {L"", nullptr, L"severity"},            // no label yet
        {L"How bad", nullptr, L"How bad"},      // the person's label, same field
        {L"How bad", L"priority", L"priority"}, // another field
    };
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.storedLabel) + " / " +
                     (c.chosenX ? lumarc::text::ToUtf8(c.chosenX) : "kept"));
        OpenNewChart((L"Label " + std::to_wstring(++made)).c_str(),
                     [&](CChartProperites &sheet) {
                         HWND page = ToDistPage(sheet);
                         EXPECT_EQ(Selected(page, Page::kXField), L"severity");
                         if (c.chosenX != nullptr) {
                             ASSERT_TRUE(Choose(page, Page::kXField, c.chosenX));
                         }
                         ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
                         EXPECT_EQ(sheet.m_queryDef->GetChartDef()->XAxisLabel, c.label);
                     },
                     L"Defect",
                     [&](AdQueryDefPtr query) {
                         // Not runnable yet (no Y field), so opening it starts the wizard.
                         query->GetChartDef()->XField = L"severity";
                         query->GetChartDef()->XAxisLabel = c.storedLabel;
                     });
    }
}

TEST_F(DistPageTest, AChartDefinedThroughTheWholeWizardDrawsTheStoresGroupedCounts) {
    const long id = OpenNewChart(L"By severity", [&](CChartProperites &sheet) {
        HWND page = ToDistPage(sheet);
        ASSERT_TRUE(Choose(page, Page::kXField, L"severity"));
        ASSERT_TRUE(Choose(page, Page::kXSort, WordEntry(page, Page::kXSort, L"Ascending")));
        // On through the labels, the chart type and its style, then Finish.
        for (int step = 0; step < 3; ++step) {
            CPropertyPage *before = sheet.GetActivePage();
            ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
            ASSERT_NE(sheet.GetActivePage(), before) << "Next stayed on page " << step;
        }
        ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZFINISH));
    });
    EXPECT_TRUE(NewBoxes().empty());

    // The chart runs as the sheet closes: one bar per severity, the store's counts, in order.
    CChartDoc *document = nullptr;
    CDocTemplate *charts = m_app->m_pChartTemplate;
    for (POSITION at = charts->GetFirstDocPosition(); at != nullptr;)
        document = dynamic_cast<CChartDoc *>(charts->GetNextDoc(at));
    ASSERT_NE(document, nullptr) << "no chart window opened";
    CPChartObj *chart = document->GetChartView()->GetChartObj();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->GetSetCount(), 1);
    std::string drawn;
    for (int point = 0; point < chart->GetPointCount(); ++point)
        drawn += lumarc::text::ToUtf8(chart->GetPointLabel(point).GetString()) + "|" +
                 std::to_string(static_cast<long>(chart->GetValue(0, point))) + "\n";
    EXPECT_EQ(drawn,
              Stored("SELECT severity, count(*) FROM Defect GROUP BY severity ORDER BY severity;"));

    // Saved from the tree, the item holds the fields the page wrote.
    const std::string data =
        "SELECT hex(data) FROM buckets WHERE dbid = " + std::to_string(id) + ";";
    const std::string before = Stored(data);
    ASSERT_TRUE(PickFromContextMenu(L"By severity", L"Save"));
    EXPECT_NE(Stored(data), before);
    EXPECT_EQ(Stored("SELECT instr(data, CAST('severity' AS BLOB)) > 0 FROM buckets WHERE dbid = " +
                     std::to_string(id) + ";"),
              "1\n");
}

TEST_F(DistPageTest, F1OnThePageShowsItsHelpTopic) {
    OpenNewChart(L"Help", [&](CChartProperites &sheet) {
        HWND page = ToDistPage(sheet);
        lumarc::mfc::PressKey(::GetDlgItem(page, Page::kXField), VK_F1);
        lumarc::mfc::PumpMessages();
    });
    ASSERT_EQ(m_driver.helpCalls.size(), 1u);
    EXPECT_EQ(m_driver.helpCalls[0].file, L"lm_native_client/parameters_dlg_dist_chart.htm");
}

TEST_F(DistPageTest, CopyingTheSourceFilterKeepsTheTrendFilterInTheTree) {
    AdSessionPtr alice = Session();
    AdEntityDef *defect = GetEntityDef(alice, L"Defect");
    AdQueryDefPtr source = BuildQueryDef(alice, defect, 0);
    source->BuildFilter(nullptr, L"severity", AD_COMP_OP_EQ, L"High");
    struct Case {
        const char *shape;
        bool andTop; // the source's top is an AND node
    };
    for (const Case &c : {Case{"a comparison on top", false}, Case{"an AND node on top", true}}) {
        SCOPED_TRACE(c.shape);
        if (c.andTop) {
            AdFilterNode *comparison = source->GetTopFilterNode();
            AdFilterNode *top = source->BuildFilter(nullptr, AD_BOOL_OP_AND);
            comparison->SetParent(top);
        }
        AdQueryDefPtr chart = BuildQueryDef(alice, defect, 1);
        AdFieldFilter *trend = chart->BuildTrendFilter(nullptr, defect->GetFieldPath(L"State", 0),
                                                       AD_COMP_OP_EQ, L"Opened");
        deskpanes::CopySourceFilter(chart, source);
        EXPECT_EQ(chart->GetTrendFilter(), trend);
        // The trend filter hangs in the tree whose top is the query's top.
        AdFilterNode *up = trend;
        while (up->GetParent() != nullptr)
            up = up->GetParent();
        EXPECT_EQ(up, chart->GetTopFilterNode());
        EXPECT_EQ(chart->GetTopFilterNode()->GetBoolOp(), AD_BOOL_OP_AND);
        EXPECT_EQ(ComparedFields(chart->GetTopFilterNode()),
                  (std::vector<std::wstring>{L"State", L"severity"}));
        // Copying once more (the page is left again) still leaves one trend filter in the tree.
        deskpanes::CopySourceFilter(chart, source);
        EXPECT_EQ(chart->GetTrendFilter(), trend);
        EXPECT_EQ(ComparedFields(chart->GetTopFilterNode()),
                  (std::vector<std::wstring>{L"State", L"severity"}));
    }
}

} // namespace
} // namespace chartparams_test
