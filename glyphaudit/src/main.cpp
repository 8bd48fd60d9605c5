// glyphaudit's program entry: the console application object hands the wide command line to
// RUMain and turns its result into the exit status.
#include "RepairUtil.h"

#include <afxwin.h>
#include <lumarc/mfc/module_state.h>
#include <lumarc/mfc/win_app.h>
#include <lumarc/text.h>

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> g_words;
std::vector<wchar_t *> g_argv;

} // namespace

class CLMConsoleApp : public CWinApp {
public:
    BOOL InitInstance() override {
        int result = RUMain(static_cast<int>(g_words.size()), g_argv.data());
        AfxGetThreadState()->m_msgCur.wParam = static_cast<WPARAM>(result);
        return FALSE;
    }
};

CLMConsoleApp theApp;

int main(int argc, char *argv[]) {
    for (int i = 0; i < argc; ++i)
        g_words.push_back(lumarc::text::FromUtf8(argv[i]));
    for (auto &word : g_words)
        g_argv.push_back(word.data());
    g_argv.push_back(nullptr);
    return lumarc::mfc::RunApplication();
}
