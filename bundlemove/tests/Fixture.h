// What bundlemove's tests share: the sample installation with alice's session, helpers for the
// messages bundlemove throws, and xmllint as the outside judge of every document.
#pragma once

#include <AdSession.h>
#include <AdWorkspaceFunctions.h>
#include <KeMsgException.h>

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bundlemove::testing {

inline std::string Utf8(const CString &text) { return lumarc::text::ToUtf8(text.GetString()); }

inline CString Wide(const std::string &text) {
    return CString(lumarc::text::FromUtf8(text).c_str());
}

// The first message of the KeMsgException that body throws (freed here).
struct Failure {
    bool thrown = false;
    int id = 0;
    int type = -1;
    std::string text;
};

template <typename Body> Failure FailureOf(Body &&body) {
    Failure failure;
    try {
        body();
    } catch (KeMsgException *exception) {
        failure.thrown = true;
        POSITION first = exception->GetExcpMsg().FirstPos();
        if (first) {
            const KeMessage &message = exception->GetExcpMsg().GetAtPos(first);
            failure.id = message.GetID();
            failure.type = message.Type();
            failure.text = Utf8(message.GetFullMsg());
        }
        exception->Delete();
    }
    return failure;
}

// One of bundlemove's grammars by file name, or a test grammar given by its whole path.
inline std::string SchemaFile(const std::string &name) {
    return name.rfind('/', 0) == 0 ? name : std::string(BUNDLEMOVE_SCHEMA_DIR) + "/" + name;
}

// The record grammar tightened for the sample schema: its Defect fields bound to the shape
// their type gives (tests/schema/sample-record.xsd).
inline std::string SampleRecordGrammar() {
    return std::string(BUNDLEMOVE_TEST_SCHEMA_DIR) + "/sample-record.xsd";
}

// xmllint's verdict on a document against one of bundlemove's grammars ("" = valid), with
// xmllint's own options when given.
inline std::string Lint(const std::string &utf8, const std::string &schema,
                        const std::vector<std::string> &options = {}) {
    std::string path = lumarc::testing::MakeScratchDir("lint") + "/document.xml";
    lumarc::testing::WriteFile(path, utf8);
    std::vector<std::string> command{"xmllint", "--noout"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {"--schema", SchemaFile(schema), path});
    auto run = lumarc::testing::RunProcess(command);
    return run.status == 0 ? std::string() : run.err + run.out;
}

// A UTF-16 document as UTF-8 with its declaration saying so, for outside tools.
inline std::string AsUtf8Document(const CString &text) {
    std::string utf8 = Utf8(text);
    const std::string from = "encoding=\"UTF-16\"";
    size_t at = utf8.find(from);
    if (at != std::string::npos)
        utf8.replace(at, from.size(), "encoding=\"UTF-8\"");
    return utf8;
}

// The session user's personal top-level folder, made when the user has none yet.
inline AdBucketPtr PersonalFolder(AdSessionPtr session) {
    CString name = GetPersonalFolderNameFromResource();
    AdBucketPtr folder =
        GetWorkspaceMgr(session)->LookupBucketByPathName(session->GetSessionUserId(), name);
    if (folder == nullptr || folder->GetUserId() != session->GetSessionUserId())
        folder = BuildBucket(session, session->GetSessionUserId(), name, 4, 0, AdBucketPtr(),
                             nullptr, nullptr, 0);
    return folder;
}

class SampleTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumarc::store::testing::SampleStore();
        alice_ = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
    }
    AdSessionPtr alice_;
};

} // namespace bundlemove::testing
