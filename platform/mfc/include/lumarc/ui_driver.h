// The one place where the system asks the person in front of it, and where what it only shows
// that person is recorded. Message boxes (AfxMessageBox, MessageBoxW, CException::ReportError)
// and the print dialog are answered by the installed UiDriver; beeps, help calls and status-bar
// texts are reported to it. A modal dialog (and a property sheet) is handed to the driver once its
// OnInitDialog has run; the driver acts on its windows as a person would (lumarc/mfc/
// user_actions.h: type into controls, choose items, press buttons and keys) and returns; a
// dialog still open then is cancelled. A popup menu (TrackPopupMenu) asks the driver for the
// command a person picks, and a file dialog for the path a person chooses. A host or a test
// installs its driver; without one, every question gets the answer of its default button, every
// dialog and file dialog is cancelled and every popup menu dismissed.
#pragma once

#include <windef.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace lumarc::mfc {

struct MessageBoxRequest {
    std::wstring text;
    // The application name for the framework's boxes; as given for MessageBoxW.
    std::wstring caption;
    UINT type = 0;
    UINT helpId = 0;
    // The string id when the box was asked for by id, else 0.
    UINT stringId = 0;
    HWND owner = nullptr;
};

// The print dialog of a print job: the driver may change the pages to print.
struct PrintDialogRequest {
    HWND owner = nullptr;
    std::wstring documentName;
    UINT minPage = 1;
    UINT maxPage = 0xFFFF;
    // The range the person chose; both 0 means all pages.
    UINT fromPage = 0;
    UINT toPage = 0;
};

// WinHelp as the framework or a window called it.
struct HelpRequest {
    HWND window = nullptr;
    std::wstring file;
    UINT command = 0;
    ULONG_PTR data = 0;
};

// A modal dialog or property sheet waiting for its person.
struct DialogRequest {
    HWND dialog = nullptr;
    // The template id of a dialog (of a sheet: 0).
    UINT templateId = 0;
    bool propertySheet = false;
    // The window text when the dialog was handed over.
    std::wstring caption;
};

// A popup menu shown by TrackPopupMenu; the owner has already had WM_INITMENUPOPUP, so the
// menu's items show the state its update handlers gave them.
struct PopupMenuRequest {
    HMENU menu = nullptr;
    HWND owner = nullptr;
    UINT flags = 0;
    // Where the menu opens, in screen coordinates.
    POINT point{0, 0};
};

// An open or save file dialog. The driver puts the chosen full path in `path`.
struct FileDialogRequest {
    HWND owner = nullptr;
    bool open = true;
    std::wstring title;
    // The filter as the caller gave it ("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||").
    std::wstring filter;
    // Without its leading dot.
    std::wstring defaultExtension;
    // The file name the dialog opens with.
    std::wstring fileName;
    DWORD flags = 0;
    std::wstring path;
};

// A modeless pop-up a window opened to show a text (a tool help): it stays until the person
// closes it, clicks it or moves on to another window.
struct PopupWindowRequest {
    HWND window = nullptr;
    std::wstring text;
    // Where it opened, in screen coordinates.
    POINT point{0, 0};
};

// The buttons a message-box style offers, in order (IDOK, IDCANCEL, ...).
std::vector<int> MessageBoxButtons(UINT type);
// The button MB_DEFBUTTONn selects; the first button when n is beyond the buttons.
int DefaultMessageBoxAnswer(UINT type);

class UiDriver {
public:
    virtual ~UiDriver() = default;
    // The button the person chose (IDOK, IDYES, ...).
    virtual int MessageBox(const MessageBoxRequest &request);
    // IDOK to print (with the pages the request now holds) or IDCANCEL.
    virtual int PrintDialog(PrintDialogRequest &request);
    virtual void Beep(UINT type);
    virtual void Help(const HelpRequest &request);
    // A frame's status-bar text changed.
    virtual void StatusText(HWND frame, const std::wstring &text);
    // Acts on a modal dialog; the default does nothing, so the dialog is cancelled.
    virtual void Dialog(const DialogRequest &request);
    // The command id of the item the person picked, 0 when the menu was dismissed. The default
    // dismisses it.
    virtual UINT PopupMenu(const PopupMenuRequest &request);
    // IDOK with request.path set, or IDCANCEL (the default).
    virtual int FileDialog(FileDialogRequest &request);
    // A modeless pop-up was shown; the driver may act on it as a person would (close it). The
    // default leaves it open.
    virtual void PopupWindow(const PopupWindowRequest &request);
};

// Installs a driver for the whole process (null: none) and returns the previous one. The
// caller keeps ownership.
UiDriver *SetUiDriver(UiDriver *driver);
UiDriver *GetUiDriver();

// Ask the installed driver, or answer as a person who only presses Enter or Escape would.
int AskMessageBox(const MessageBoxRequest &request);
int AskPrintDialog(PrintDialogRequest &request);
void ReportBeep(UINT type);
void ReportHelp(const HelpRequest &request);
void ReportStatusText(HWND frame, const std::wstring &text);
// Hands a modal dialog to the installed driver; without a driver nothing happens.
void AskDialog(const DialogRequest &request);
UINT AskPopupMenu(const PopupMenuRequest &request);
int AskFileDialog(FileDialogRequest &request);
void ReportPopupWindow(const PopupWindowRequest &request);

// A test double: records every request and answers from its queues, then as a driverless run
// does (default button; dialogs cancelled).
class RecordingUiDriver : public UiDriver {
public:
    int MessageBox(const MessageBoxRequest &request) override {
        messageBoxes.push_back(request);
        if (messageBoxAnswers.empty())
            return DefaultMessageBoxAnswer(request.type);
        int answer = messageBoxAnswers.front();
        messageBoxAnswers.pop_front();
        return answer;
    }
    int PrintDialog(PrintDialogRequest &request) override {
        printDialogs.push_back(request);
        if (printDialogAnswers.empty())
            return UiDriver::PrintDialog(request);
        int answer = printDialogAnswers.front();
        printDialogAnswers.pop_front();
        return answer;
    }
    void Beep(UINT type) override { beeps.push_back(type); }
    void Help(const HelpRequest &request) override { helpCalls.push_back(request); }
    void StatusText(HWND frame, const std::wstring &text) override {
        (void)frame;
        statusTexts.push_back(text);
    }
    // Records the dialog, then runs the next queued action on it (none left: nothing is done).
    void Dialog(const DialogRequest &request) override {
        dialogs.push_back(request);
        if (dialogActions.empty())
            return;
        std::function<void(const DialogRequest &)> action = std::move(dialogActions.front());
        dialogActions.pop_front();
        action(request);
    }
    // Records the menu and picks with the next queued choice (which sees the menu), else the
    // next queued command; none left: dismissed.
    UINT PopupMenu(const PopupMenuRequest &request) override {
        popupMenus.push_back(request);
        if (!popupMenuChoices.empty()) {
            std::function<UINT(const PopupMenuRequest &)> choice =
                std::move(popupMenuChoices.front());
            popupMenuChoices.pop_front();
            return choice(request);
        }
        if (popupMenuAnswers.empty())
            return 0;
        UINT answer = popupMenuAnswers.front();
        popupMenuAnswers.pop_front();
        return answer;
    }
    // Records the dialog and chooses the next queued path; an empty path, or none left, cancels.
    int FileDialog(FileDialogRequest &request) override;
    // Records the pop-up, then runs the next queued action on it (none left: it stays open).
    void PopupWindow(const PopupWindowRequest &request) override {
        popupWindows.push_back(request);
        if (popupWindowActions.empty())
            return;
        std::function<void(const PopupWindowRequest &)> action =
            std::move(popupWindowActions.front());
        popupWindowActions.pop_front();
        action(request);
    }

    std::vector<MessageBoxRequest> messageBoxes;
    std::deque<int> messageBoxAnswers;
    std::vector<PrintDialogRequest> printDialogs;
    std::deque<int> printDialogAnswers;
    std::vector<UINT> beeps;
    std::vector<HelpRequest> helpCalls;
    std::vector<std::wstring> statusTexts;
    std::vector<DialogRequest> dialogs;
    std::deque<std::function<void(const DialogRequest &)>> dialogActions;
    std::vector<PopupMenuRequest> popupMenus;
    std::deque<UINT> popupMenuAnswers;
    std::deque<std::function<UINT(const PopupMenuRequest &)>> popupMenuChoices;
    std::vector<FileDialogRequest> fileDialogs;
    std::deque<std::wstring> fileDialogAnswers;
    std::vector<PopupWindowRequest> popupWindows;
    std::deque<std::function<void(const PopupWindowRequest &)>> popupWindowActions;
};

// Installs a driver for the lifetime of the object and puts the previous one back.
class ScopedUiDriver {
public:
    explicit ScopedUiDriver(UiDriver *driver) : previous_(SetUiDriver(driver)) {}
    ~ScopedUiDriver() { SetUiDriver(previous_); }
    ScopedUiDriver(const ScopedUiDriver &) = delete;
    ScopedUiDriver &operator=(const ScopedUiDriver &) = delete;

private:
    UiDriver *previous_;
};

} // namespace lumarc::mfc
