// The host's objects as a handler calls them, late-bound by name: the incoming message, its
// attachments, the answer that sends through the outbox with the host's subject prefix.
#include "lumarc/mailhost/host_objects.h"

#include "mail_reader.h"

#include "atlbase.h"
#include "lumarc/com/late_binding.h"
#include "lumarc/inet/outbox.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using lumarc::inet::testing::FilesIn;
using lumarc::inet::testing::ReadWithPython;

// Keeps the HRESULT, the returned value and the error text of one call together, so that a test
// can expect a refusal as readily as a value.
struct Result {
    HRESULT hr;
    CComVariant value;
    std::wstring description;
};

// Passes both the method and the property-get flag, so one helper serves `Subject` as well as
// `Send`. It asserts nothing itself: failures come back in `hr` and `description`. With no
// arguments CallByName gets a null array and a count of 0.
Result Call(IDispatch *object, const wchar_t *name, std::vector<CComVariant> args = {}) {
    Result result{};
    lumarc::com::AutomationError error;
    result.hr = lumarc::com::CallByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                        args.empty() ? nullptr : args.data(),
                                        static_cast<UINT>(args.size()), &result.value, &error);
    result.description = error.description;
    return result;
}

// The CComPtr adds its own reference, so the object outlives the Result, whose variant releases
// its reference when it goes. A failed call or a value that is no object gives null without ending
// the test, which is why callers follow with ASSERT_TRUE.
CComPtr<IDispatch> Object(const Result &result) {
    EXPECT_EQ(result.hr, S_OK) << lumarc::text::ToUtf8(result.description);
    return result.value.vt == VT_DISPATCH ? CComPtr<IDispatch>(result.value.pdispVal) : nullptr;
}

// A null BSTR and a value of another type both read as empty text; a failed call is recorded by
// the expectation on `hr`.
std::wstring Text(const Result &result) {
    EXPECT_EQ(result.hr, S_OK) << lumarc::text::ToUtf8(result.description);
    return result.value.vt == VT_BSTR && result.value.bstrVal ? result.value.bstrVal : L"";
}

std::shared_ptr<lumarc::mailhost::MailContext> SampleMail() {
    auto context = std::make_shared<lumarc::mailhost::MailContext>();
    // The line end before a boundary belongs to the boundary, so the body ends at "Grüße" without
    // CR LF. The base64 text AAEC/w== stands for the four bytes 00 01 02 FF, which include a zero
    // and a byte that is not valid UTF-8.
    context->mail = lumarc::mailhost::ParseMail(
        "From: =?utf-8?q?Zo=C3=AB?= <zoe@example.org>\r\n"
        "Subject: Defect [DB00000012] please\r\n"
        "Content-Type: multipart/mixed; boundary=B\r\n\r\n"
        "--B\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHeadline: Grüße\r\n"
        "--B\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename=log.bin\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nAAEC/w==\r\n--B--\r\n");
    // This user becomes the From of the answer in the second test.
    context->mailboxUser = {L"Support Box", L"support@example.org"};
    return context;
}

TEST(HostObjects, GiveTheIncomingMail) {
    auto context = SampleMail();
    CComPtr<IDispatch> handle;
    // Attach takes over the returned pointer without adding a reference, so the CComPtr releases
    // exactly the one it was given.
    handle.Attach(lumarc::mailhost::CreateMailHandle(context));
    CComPtr<IDispatch> message = Object(Call(handle, L"message"));
    ASSERT_TRUE(message);
    EXPECT_EQ(Text(Call(message, L"Subject")), L"Defect [DB00000012] please");
    // Asked for in capitals here and as `Body` in the next test: member names match without regard
    // to case.
    EXPECT_EQ(Text(Call(message, L"BODY")), L"Headline: Grüße");
    CComPtr<IDispatch> sender = Object(Call(message, L"Sender"));
    ASSERT_TRUE(sender);
    EXPECT_EQ(Text(Call(sender, L"Address")), L"zoe@example.org");
    EXPECT_EQ(Text(Call(sender, L"Name")), L"Zoë");

    CComPtr<IDispatch> attachments = Object(Call(message, L"Attachments"));
    ASSERT_TRUE(attachments);
    Result count = Call(attachments, L"Count");
    EXPECT_EQ(count.value.vt, VT_I4);
    EXPECT_EQ(count.value.lVal, 1);
    // Positions are 1-based; outside them the collection gives Nothing.
    for (SHORT missing : {SHORT(0), SHORT(2), SHORT(-1)}) {
        // Nothing arrives as S_OK with a VT_DISPATCH variant holding a null pointer. Type and
        // pointer are checked apart because Object() returns null for a wrong type as well.
        Result item = Call(attachments, L"Item", {CComVariant(missing)});
        EXPECT_EQ(item.hr, S_OK);
        EXPECT_EQ(item.value.vt, VT_DISPATCH);
        EXPECT_EQ(item.value.pdispVal, nullptr) << missing;
    }
    CComPtr<IDispatch> attachment = Object(Call(attachments, L"Item", {CComVariant(SHORT(1))}));
    ASSERT_TRUE(attachment);
    EXPECT_EQ(Text(Call(attachment, L"FileName")), L"log.bin");
    std::string folder = lumarc::testing::MakeScratchDir("saved");
    // Handlers write Windows paths.
    std::wstring path = lumarc::text::FromUtf8(folder) + L"\\copy.bin";
    EXPECT_EQ(Call(attachment, L"SaveToPath", {CComVariant(path.c_str())}).hr, S_OK);
    // The explicit length 4 is needed: built from the literal alone, the string would end at its
    // leading zero byte and be empty.
    EXPECT_EQ(lumarc::testing::ReadFile(folder + "/copy.bin"), std::string("\x00\x01\x02\xff", 4));
    // Saved through the one writer: a link at the name is replaced, not written through.
    const std::string elsewhere = lumarc::testing::MakeScratchDir("saved-elsewhere") + "/kept";
    lumarc::testing::WriteFile(elsewhere, "kept");
    // Without the link the checks below would also pass for an ordinary new file, so a failed
    // symlink ends the test here.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (folder + "/linked.bin").c_str()), 0);
    EXPECT_EQ(Call(attachment, L"SaveToPath",
                   {CComVariant((lumarc::text::FromUtf8(folder) + L"/linked.bin").c_str())})
                  .hr,
              S_OK);
    EXPECT_EQ(lumarc::testing::ReadFile(elsewhere), "kept");
    EXPECT_EQ(lumarc::testing::ReadFile(folder + "/linked.bin"),
              std::string("\x00\x01\x02\xff", 4));
    // The folders `no/such` do not exist. The failure has to reach the caller as E_FAIL together
    // with a readable description, of which just the fixed part is compared.
    Result refused = Call(attachment, L"SaveToPath",
                          {CComVariant((lumarc::text::FromUtf8(folder) + L"/no/such/x").c_str())});
    EXPECT_EQ(refused.hr, E_FAIL);
    EXPECT_NE(refused.description.find(L"Cannot save the attachment"), std::wstring::npos);

    // An incoming message takes no text; unknown members are unknown.
    EXPECT_EQ(Call(message, L"AppendText", {CComVariant(L"x")}).hr, E_FAIL);
    // An unknown name fails at lookup, unlike AppendText above, which is found and then refuses. A
    // known property given an argument it does not take has a third code.
    EXPECT_EQ(Call(message, L"NoSuchMember").hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(Call(message, L"Subject", {CComVariant(1)}).hr, DISP_E_BADPARAMCOUNT);
}

TEST(HostObjects, AnswerGoesBackToTheSenderWithTheHostPrefix) {
    auto context = SampleMail();
    CComPtr<IDispatch> handle;
    handle.Attach(lumarc::mailhost::CreateMailHandle(context));
    // The answer is held in a variable because reading `Answer` again would give a different,
    // empty one, and Send would then miss the text appended below.
    CComPtr<IDispatch> answer = Object(Call(handle, L"Answer"));
    ASSERT_TRUE(answer);
    CComPtr<IDispatch> message = Object(Call(answer, L"Message"));
    ASSERT_TRUE(message);
    EXPECT_EQ(Text(Call(message, L"Subject")), L"LMHandler Mail: Defect [DB00000012] please");
    EXPECT_EQ(Call(message, L"AppendText", {CComVariant(L"Running query: All\r\n")}).hr, S_OK);
    // A second look at the answer's message sees the same text.
    CComPtr<IDispatch> again = Object(Call(answer, L"Message"));
    // Appends through the second pointer and reads through the first, which shows that both lead
    // to one text and that new text goes at the end.
    EXPECT_EQ(Call(again, L"AppendText", {CComVariant(L"a\tb\t\r\n")}).hr, S_OK);
    EXPECT_EQ(Text(Call(message, L"Body")), L"Running query: All\r\na\tb\t\r\n");
    EXPECT_EQ(Call(answer, L"Send").hr, S_OK);

    ASSERT_EQ(context->answersSent.size(), 1u);
    auto read = ReadWithPython(context->answersSent);
    EXPECT_EQ(read[0].Field("To"), L"zoe@example.org");
    EXPECT_EQ(read[0].Field("From"), L"Support Box <support@example.org>");
    EXPECT_EQ(read[0].Field("Subject"), L"LMHandler Mail: Defect [DB00000012] please");
    // Python reads the line ends back as plain LF. The tab just before the line end must survive
    // the way the mail is encoded.
    EXPECT_EQ(read[0].Field("body"), L"Running query: All\na\tb\t\n");

    // Every read of Answer is a new, empty answer.
    CComPtr<IDispatch> second = Object(Call(handle, L"Answer"));
    EXPECT_EQ(Text(Call(Object(Call(second, L"Message")), L"Body")), L"");

    // The forced failure covers this one Send. It is lifted before the expectations, so that a
    // failing check cannot leave it in force for later tests.
    lumarc::inet::SetForcedDeliveryFailure(L"Mail server not reachable");
    Result failed = Call(second, L"Send");
    lumarc::inet::SetForcedDeliveryFailure(L"");
    EXPECT_EQ(failed.hr, E_FAIL);
    EXPECT_EQ(failed.description, L"Mail server not reachable");
    // The one file is the first answer; the failed Send must not leave a second.
    EXPECT_EQ(FilesIn(lumarc::inet::OutboxDirectory()).size(), 1u);
}

} // namespace
