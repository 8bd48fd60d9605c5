// The shared fixture of the workspace tests (lmuserdata's and those of the libraries above it):
// sessions of alice and bob on the sample database, the two top-level folders of an owner, and
// the sqlite3 shell as an outside reader of the database file.
#pragma once

#include "lmmetadata.h"
#include "lmuserdata.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/userdata/testing/TextChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

namespace lumarc::userdata::testing {

namespace sample = store::sample;
using metadata::testing::FailureOf;
using store::testing::Sqlite3;

// Folder permissions as the permissions dialog builds them: for each (group name, kind), a
// permission of that kind for the group on the folder (object type 2).
AdPermissionSetPtr PermissionSet(AdSessionPtr session, AdFolderPtr folder,
                                 std::initializer_list<std::pair<const wchar_t *, int>> grants);

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The owner's top-level folder of that name, made on first use as the picker makes it.
    static AdBucketPtr TopFolder(AdSessionPtr session, long owner, const CString &label);

    AdBucketPtr PublicTop(AdSessionPtr session) { return GetPublicTopFolder(session); }
    AdBucketPtr PersonalTop(AdSessionPtr session);

    // A new folder in `parent`, owned by the parent's owner.
    static AdBucketPtr Folder(AdSessionPtr session, AdBucketPtr parent, const wchar_t *name);

    // What the sqlite3 shell prints for `sql` on the sample database file.
    std::string Stored(const std::string &sql) const { return Sqlite3(database_, sql); }

    AdSessionPtr alice_;
    AdSessionPtr bob_;
    std::filesystem::path database_;
};

} // namespace lumarc::userdata::testing
