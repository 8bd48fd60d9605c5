// The one place where the system asks the person in front of it. Message boxes (AfxMessageBox,
// MessageBoxW, CException::ReportError) go to the installed UiDriver; the dialogs, file dialogs
// and menus of the headless UI join this interface as they are built. A host or a test installs
// its driver; without one, every question gets the answer of its default button.
#pragma once

#include <windef.h>

#include <deque>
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

// The buttons a message-box style offers, in order (IDOK, IDCANCEL, ...).
std::vector<int> MessageBoxButtons(UINT type);
// The button MB_DEFBUTTONn selects; the first button when n is beyond the buttons.
int DefaultMessageBoxAnswer(UINT type);

class UiDriver {
public:
    virtual ~UiDriver() = default;
    // The button the person chose (IDOK, IDYES, ...).
    virtual int MessageBox(const MessageBoxRequest &request);
};

// Installs a driver for the whole process (null: none) and returns the previous one. The
// caller keeps ownership.
UiDriver *SetUiDriver(UiDriver *driver);
UiDriver *GetUiDriver();

// Asks the installed driver, or answers the default button.
int AskMessageBox(const MessageBoxRequest &request);

// A test double: records every request and answers from a queue, then with the default button.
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

    std::vector<MessageBoxRequest> messageBoxes;
    std::deque<int> messageBoxAnswers;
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
