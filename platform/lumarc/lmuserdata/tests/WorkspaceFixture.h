// The shared fixture of the workspace tests: sessions of alice and bob on the sample database,
// the two top-level folders of an owner, and the sqlite3 shell as an outside reader.
#pragma once

#include "lmmetadata.h"
#include "lmuserdata.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace lumarc::userdata::testing {

namespace sample = store::sample;
using metadata::testing::FailureOf;
using store::testing::Sqlite3;

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        store::testing::SampleStore();
        alice_ = metadata::testing::LogOn(sample::kAlice);
        bob_ = metadata::testing::LogOn(sample::kBob);
        database_ = store::testing::DatabaseFile(sample::kDatabase);
    }

    // The owner's top-level folder of that name, made on first use as the picker makes it.
    static AdBucketPtr TopFolder(AdSessionPtr session, long owner, const CString &label) {
        CDWordArray ids;
        GetBucketIds(session, owner, AdBucketPtr(), AD_BUCKET_TYPE_FOLDER, nullptr, ids);
        for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
            AdBucketPtr folder = GetBucket(session, static_cast<long>(ids[i]));
            if (folder->GetName().CompareNoCase(label) == 0)
                return folder;
        }
        return BuildBucket(session, owner, label, AD_BUCKET_TYPE_FOLDER, 0, AdBucketPtr(), nullptr,
                           nullptr, 0);
    }

    AdBucketPtr PublicTop(AdSessionPtr session) { return GetPublicTopFolder(session); }
    AdBucketPtr PersonalTop(AdSessionPtr session) {
        return TopFolder(session, session->GetSessionUserId(), GetPersonalFolderNameFromResource());
    }

    static AdBucketPtr Folder(AdSessionPtr session, AdBucketPtr parent, const wchar_t *name) {
        return BuildBucket(session, parent->GetUserId(), name, AD_BUCKET_TYPE_FOLDER, 0, parent,
                           nullptr, nullptr, 0);
    }

    std::string Stored(const std::string &sql) const { return Sqlite3(database_, sql); }

    AdSessionPtr alice_;
    AdSessionPtr bob_;
    std::filesystem::path database_;
};

inline std::string Narrow(const CString &text) {
    std::wstring wide(text.GetString());
    return std::string(wide.begin(), wide.end());
}

inline bool Contains(const std::wstring &text, const wchar_t *part) {
    return text.find(part) != std::wstring::npos;
}

} // namespace lumarc::userdata::testing
