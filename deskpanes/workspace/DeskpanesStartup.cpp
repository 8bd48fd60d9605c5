// deskpanes' library entry and its module-state hooks, over the start-up the extension libraries
// share, and the library-wide values (the chart word lists and the export file name) that live
// from load to unload.
#include "CChartProperites.h"
#include "CReportFormatDlg.h"
#include "CResultSetSheet.h"
#include "DeskpanesState.h"

#include "ExtensionLibraryStartup.h"
#include "SaveDialogs.h"

#include "lumarc/dllentry.h"

#include <memory>

namespace {

lumarc::ExtensionLibraryStartup g_startup;

// Words are stored padded with blanks to a fixed width, as the chart pages show them.
constexpr int kWordWidth = 29;
constexpr int kXAxisWordWidth = 30;

struct WordSpec {
    const wchar_t *word;
    UINT stringId;
};

constexpr WordSpec kSortWords[] = {{L"Ascending", 1802}, {L"Descending", 1803}};
constexpr WordSpec kAggregateWords[] = {
    {L"Count", 1804}, {L"Sum", 1805}, {L"Average", 1806}, {L"Minimum", 1807}, {L"Maximum", 1808}};
constexpr WordSpec kIntervalUnitWords[] = {
    {L"Day", 1809}, {L"Week", 1810}, {L"Month", 1811}, {L"Year", 1812}};

// One word list: the words, then the empty text that ends it.
class WordList {
public:
    template <size_t N>
    WordList(const WordSpec (&specs)[N], int width) : m_specs(specs), m_count(N) {
        m_words = std::make_unique<CString[]>(N + 1);
        for (size_t i = 0; i < N; ++i) {
            CString padded(specs[i].word);
            while (padded.GetLength() < width)
                padded += L' ';
            m_words[i] = padded;
        }
    }
    CString *Words() { return m_words.get(); }
    void Load(HINSTANCE resources) {
        for (size_t i = 0; i < m_count; ++i) {
            wchar_t text[256] = {0};
            if (LoadStringW(resources, m_specs[i].stringId, text, 256) > 0)
                m_words[i] = text;
        }
    }

private:
    const WordSpec *m_specs;
    size_t m_count;
    std::unique_ptr<CString[]> m_words;
};

// Created at load in this order and destroyed at unload in the reverse order.
struct LibraryValues {
    WordList sort{kSortWords, kWordWidth};
    WordList xAxisSort{kSortWords, kXAxisWordWidth};
    WordList aggregates{kAggregateWords, kWordWidth};
    WordList intervalUnits{kIntervalUnitWords, kWordWidth};
    CString exportFileName{L"exportrecords.csv"};
};

std::unique_ptr<LibraryValues> g_values;
HINSTANCE g_module = nullptr;

} // namespace

void DeskpanesInit() { g_startup.JoinCurrentState(); }

void DESKPANESStateInit(AFX_MODULE_STATE *state) { g_startup.InitHook(state); }

void DESKPANESStateFixup(AFX_MODULE_STATE *state) { g_startup.FixupHook(state); }

namespace deskpanes {

CString *SortWords() { return g_values ? g_values->sort.Words() : nullptr; }
CString *XAxisSortWords() { return g_values ? g_values->xAxisSort.Words() : nullptr; }
CString *AggregateWords() { return g_values ? g_values->aggregates.Words() : nullptr; }
CString *IntervalUnitWords() { return g_values ? g_values->intervalUnits.Words() : nullptr; }
CString *ExportFileName() { return g_values ? &g_values->exportFileName : nullptr; }

void LoadChartWords() {
    if (!g_values)
        return;
    HINSTANCE resources = g_startup.ExtensionModule().hResource;
    g_values->sort.Load(resources);
    g_values->xAxisSort.Load(resources);
    g_values->aggregates.Load(resources);
    g_values->intervalUnits.Load(resources);
}

HINSTANCE LibraryModule() { return g_module; }

} // namespace deskpanes

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    BOOL result = g_startup.OnEntry(module, reason);
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        g_values = std::make_unique<LibraryValues>();
        deskpanes::InstallSaveDialogSeams();
        deskpanes::InstallResultExportPage();
        deskpanes::InstallChartSeams();
        deskpanes::InstallReportSeams();
    } else if (reason == DLL_PROCESS_DETACH) {
        g_values.reset();
        g_module = nullptr;
    }
    return result;
}

LUMARC_DLL_ENTRY(DllMain)
