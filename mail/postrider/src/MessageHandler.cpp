// The mail handler class: thin COM members over the handler core. Errors of the handler's own
// members leave as automation errors; the host's members never raise.
#include "MessageHandler.h"

#include "CommandLine.h"
#include "HandlerErrors.h"
#include "MRegistry.h"
#include "MailboxWizard.h"

#include "lumarc/mfc/app_dll.h"
#include "mail/basic_error.h"
#include "mail/late_calls.h"

#include <afxwin.h>

#include <climits>

namespace {

// Exposes the mail handler to its host as a COM object: string arguments are copied into
// std::wstring, the work goes to core_, the wizard or the parsing and registry helpers, and
// answers go back as BSTRs. Host calls that run the core or the wizard first switch to the
// module's MFC state and clear the thread's error info before they succeed. Configure turns the
// exceptions it catches into a false result, while GetNextToken passes a BasicError on as an
// automation error.
std::wstring TextOf(const BSTR *text) {
    return text && *text ? std::wstring(*text, SysStringLen(*text)) : std::wstring();
}

// Replaces an in/out string: the caller's old BSTR is freed, so it must be valid or null. A null
// target is ignored, which makes such arguments optional.
void SetText(BSTR *target, const std::wstring &text) {
    if (!target)
        return;
    SysFreeString(*target);
    *target = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
}

// The member's 16-bit position argument: a position past 32767 overflows it, as it would in
// the interface's own type.
SHORT ShortPosition(long position) {
    // 32767 passes and 32768 raises; without the check the cast would turn 32768 into a negative
    // position.
    if (position > SHRT_MAX)
        postrider::Raise(lumarc::mail::kErrOverflow);
    return static_cast<SHORT>(position);
}

} // namespace

CMessageHandler::CMessageHandler() = default;
CMessageHandler::~CMessageHandler() = default;

HRESULT CMessageHandler::FinalConstruct() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // Keeps the DLL loaded while this object lives; FinalRelease takes the count back, so the two
    // must stay paired.
    AfxOleLockApp();
    return S_OK;
}

void CMessageHandler::FinalRelease() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // Also runs when the host has already called Finalize itself, so the core has to bear a second
    // call. It comes before the unlock, while the module is still held.
    core_.Finalize();
    AfxOleUnlockApp();
}

STDMETHODIMP CMessageHandler::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == IID__MessageHandler ? S_OK : S_FALSE;
}

STDMETHODIMP CMessageHandler::GetRest(SHORT *Index, BSTR *str, BSTR *Token, VARIANT_BOOL *result) {
    if (!Index || !result)
        return E_POINTER;
    std::wstring token;
    postrider::GetRest(*Index, TextOf(str), token);
    SetText(Token, token);
    *result = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CMessageHandler::GetNextToken(SHORT *Index, BSTR *str, BSTR *Token,
                                           VARIANT_BOOL *result) {
    if (!Index || !result)
        return E_POINTER;
    try {
        // The wider copy lets the position pass 32767 so that ShortPosition can notice it. That
        // check runs before Token, Index or result is written, so a failure leaves all three as
        // they were.
        long index = *Index;
        std::wstring token;
        const bool found = postrider::GetNextToken(index, TextOf(str), token);
        const SHORT updated = ShortPosition(index);
        SetText(Token, token);
        *Index = updated;
        *result = found ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    } catch (const lumarc::mail::BasicError &error) {
        return lumarc::mail::ReportAutomationError(error, IID__MessageHandler);
    }
}

STDMETHODIMP CMessageHandler::MailHandler_MboxUpdate(BSTR *, IDispatch **, VARIANT_BOOL *result) {
    if (!result)
        return E_POINTER;
    *result = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CMessageHandler::MailHandler_MboxDelete(BSTR *) { return S_OK; }

STDMETHODIMP CMessageHandler::getRegistryString(LONG *hKey, BSTR *strPath, BSTR *strValue,
                                                VARIANT *result) {
    if (!hKey || !result)
        return E_POINTER;
    // If no text is found the result stays VT_EMPTY and the call still returns S_OK, so the host
    // has to test the variant's type.
    VariantInit(result);
    // The root arrives as the 32-bit number of a predefined key.
    const HKEY root = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<ULONG>(*hKey)));
    if (auto text = postrider::GetRegistryString(root, TextOf(strPath), TextOf(strValue))) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocStringLen(text->c_str(), static_cast<UINT>(text->size()));
    }
    return S_OK;
}

STDMETHODIMP CMessageHandler::Initialize(BSTR Name, IDispatch *MBUser) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    core_.Initialize(Name ? std::wstring(Name, SysStringLen(Name)) : std::wstring(), MBUser);
    // Drops error info left on this thread by earlier calls, so the host does not take it for an
    // error of this one.
    SetErrorInfo(0, nullptr);
    return S_OK;
}

STDMETHODIMP CMessageHandler::HandleMessage(VARIANT Mess, BSTR *result) {
    CComPtr<IDispatch> mail;
    try {
        mail = lumarc::mail::AsObject(Mess);
    } catch (const lumarc::mail::BasicError &) {
        // Not an object at all: handled as a missing mail handle.
    }
    return HandleMail(mail, result);
}

STDMETHODIMP CMessageHandler::HandleMessage(IDispatch *Mess, BSTR *result) {
    return HandleMail(Mess, result);
}

HRESULT CMessageHandler::HandleMail(IDispatch *mail, BSTR *result) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!result)
        return E_POINTER;
    // Gets null when no mail object was passed. The result is a pure output, so unlike in SetText
    // its old value is not freed.
    const std::wstring text = core_.HandleMessage(mail);
    *result = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
    SetErrorInfo(0, nullptr);
    return S_OK;
}

STDMETHODIMP CMessageHandler::Finalize() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    core_.Finalize();
    SetErrorInfo(0, nullptr);
    return S_OK;
}

STDMETHODIMP CMessageHandler::Configure(SHORT AddMode, BSTR *MailBoxName, BSTR *ProductName,
                                        IDispatch *, VARIANT_BOOL *result) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!result)
        return E_POINTER;
    SetText(ProductName, L"Lumarc");
    *result = VARIANT_FALSE;
    // The result is already false here, so a cancelled wizard and each caught exception end with
    // S_OK, false and an empty mailbox name.
    try {
        // A non-zero AddMode sets up a new mailbox; zero edits the one named.
        frmWizard wizard(AfxGetStaticModuleState()->m_hCurrentInstanceHandle);
        if (AddMode == 0)
            wizard.ConfigName = TextOf(MailBoxName);
        wizard.Show();
        if (wizard.Success) {
            SetText(MailBoxName, wizard.ConfigName);
            *result = VARIANT_TRUE;
        } else {
            SetText(MailBoxName, L"");
        }
    } catch (const lumarc::mail::BasicError &) {
        SetText(MailBoxName, L"");
    } catch (CException *exception) {
        // MFC exceptions are thrown by pointer, and whoever catches one has to delete it.
        exception->Delete();
        SetText(MailBoxName, L"");
    }
    SetErrorInfo(0, nullptr);
    return S_OK;
}

// Accepts each update without looking at its arguments; only a null result pointer fails.
STDMETHODIMP CMessageHandler::MboxUpdate(BSTR, IDispatch *, VARIANT_BOOL *result) {
    if (!result)
        return E_POINTER;
    *result = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CMessageHandler::MboxDelete(BSTR) { return S_OK; }
