// The installed UiDriver and what happens without one: message boxes answer their default button,
// dialogs are cancelled, and what is only shown is dropped.
#include "lumarc/ui_driver.h"

#include "winuser.h"

#include <atomic>

namespace lumarc::mfc {

namespace {
// Passes message boxes, dialogs, menus and notices to one process-wide driver. Each Ask or Report
// function loads this pointer and calls the driver, or without one gives the same result as the
// UiDriver base method. The driver is not owned here, so whoever installs it must keep it alive
// until it is replaced and calls already running in it have returned.
std::atomic<UiDriver *> g_driver{nullptr};
} // namespace

// The order is the button order on screen, and DefaultMessageBoxAnswer uses it as an index.
std::vector<int> MessageBoxButtons(UINT type) {
    // The mask drops the icon and default-button bits, which share the same value.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {IDOK};
    }
}

int DefaultMessageBoxAnswer(UINT type) {
    std::vector<int> buttons = MessageBoxButtons(type);
    // The default button is stored in bits 8 to 11, counted from 0. MB_YESNOCANCEL with
    // MB_DEFBUTTON2 (0x100) gives index 1, so IDNO.
    size_t index = (type & MB_DEFMASK) >> 8;
    // A default beyond the last button falls back to the first: MB_OK with MB_DEFBUTTON3 gives
    // index 2 of 1 button and answers IDOK.
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int UiDriver::MessageBox(const MessageBoxRequest &request) {
    return DefaultMessageBoxAnswer(request.type);
}

int UiDriver::PrintDialog(PrintDialogRequest &) { return IDCANCEL; }

void UiDriver::Beep(UINT) {}

void UiDriver::Help(const HelpRequest &) {}

void UiDriver::StatusText(HWND, const std::wstring &) {}

void UiDriver::Dialog(const DialogRequest &) {}

// 0 means that no command was chosen.
UINT UiDriver::PopupMenu(const PopupMenuRequest &) { return 0; }

int UiDriver::FileDialog(FileDialogRequest &) { return IDCANCEL; }

void UiDriver::PopupWindow(const PopupWindowRequest &) {}

// Returns the previous driver so that the caller can put it back. Passing null uninstalls the
// current one.
UiDriver *SetUiDriver(UiDriver *driver) { return g_driver.exchange(driver); }

UiDriver *GetUiDriver() { return g_driver.load(); }

int AskMessageBox(const MessageBoxRequest &request) {
    // The pointer is loaded once, so the null test and the call see the same driver even if
    // another thread swaps it in between.
    UiDriver *driver = GetUiDriver();
    return driver != nullptr ? driver->MessageBox(request) : DefaultMessageBoxAnswer(request.type);
}

int AskPrintDialog(PrintDialogRequest &request) {
    UiDriver *driver = GetUiDriver();
    return driver != nullptr ? driver->PrintDialog(request) : IDCANCEL;
}

void ReportBeep(UINT type) {
    if (UiDriver *driver = GetUiDriver())
        driver->Beep(type);
}

void ReportPopupWindow(const PopupWindowRequest &request) {
    if (UiDriver *driver = GetUiDriver())
        driver->PopupWindow(request);
}

void ReportHelp(const HelpRequest &request) {
    if (UiDriver *driver = GetUiDriver())
        driver->Help(request);
}

void ReportStatusText(HWND frame, const std::wstring &text) {
    if (UiDriver *driver = GetUiDriver())
        driver->StatusText(frame, text);
}

void AskDialog(const DialogRequest &request) {
    if (UiDriver *driver = GetUiDriver())
        driver->Dialog(request);
}

UINT AskPopupMenu(const PopupMenuRequest &request) {
    UiDriver *driver = GetUiDriver();
    return driver != nullptr ? driver->PopupMenu(request) : 0;
}

int RecordingUiDriver::FileDialog(FileDialogRequest &request) {
    // The request is recorded before the answer is filled in, so the record shows the path as the
    // program proposed it.
    fileDialogs.push_back(request);
    if (fileDialogAnswers.empty())
        return IDCANCEL;
    request.path = std::move(fileDialogAnswers.front());
    fileDialogAnswers.pop_front();
    // Answers are used up in order. An empty path stands for a cancelled dialog, and it still
    // overwrites request.path.
    return request.path.empty() ? IDCANCEL : IDOK;
}

int AskFileDialog(FileDialogRequest &request) {
    UiDriver *driver = GetUiDriver();
    return driver != nullptr ? driver->FileDialog(request) : IDCANCEL;
}

} // namespace lumarc::mfc
