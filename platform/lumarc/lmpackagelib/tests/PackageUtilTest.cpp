// The package tool against the sample installation: the vectors it records, registration of a
// folder, installation into a set and application to a schema, and each refusal.
#include "AdPackageUtil.h"

#include "lumarc/packages/PackageRecorder.h"

#include <KeMsgException.h>

#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/test_support.h"

#include "lumarc/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace packages = lumarc::packages;
namespace sample = lumarc::store::sample;

class PackageTool : public ::testing::Test {
protected:
    void SetUp() override {
        lumarc::store::testing::UseFastPasswordHashes();
        lumarc::store::testing::SampleStore();
        // The recorded calls belong to the process, not to a tool object. Without clearing, calls
        // of an earlier test would upset the exact count in the recording test.
        packages::ClearRecordedPackageCalls();
        folder_ = lumarc::text::FromUtf8(lumarc::testing::MakeScratchDir("package"));
    }

    int Register(std::vector<std::wstring> args) {
        return Run(&AdPackageUtil::RegisterPath, std::move(args));
    }
    int Insert(std::vector<std::wstring> args) {
        return Run(&AdPackageUtil::InsertPackage, std::move(args));
    }
    int Apply(std::vector<std::wstring> args) {
        return Run(&AdPackageUtil::ApplyToSchema, std::move(args));
    }
    int Run(int (AdPackageUtil::*operation)(int, const wchar_t *const *, std::wostream &),
            std::vector<std::wstring> args) {
        // The pointers refer to the strings in `args`, a by-value parameter that outlives the call
        // made below.
        std::vector<const wchar_t *> vector;
        for (const std::wstring &arg : args)
            vector.push_back(arg.c_str());
        // Emptied before each operation, so expectations on the output see the last call alone.
        out_.str(L"");
        // A new tool for each call shows that registrations and installations carry over through
        // the registry store and not through the object.
        AdPackageUtil tool;
        return (tool.*operation)(static_cast<int>(vector.size()), vector.data(), out_);
    }

    // The seven arguments of InsertPackage with an empty set name, which the tool resolves to the
    // active set.
    std::vector<std::wstring> InstallArgs(const wchar_t *password, const wchar_t *flag) {
        return {L"-dbset", L"", sample::kAdmin.login, password, L"Audit", L"3", flag};
    }

    std::wstring folder_;
    std::wostringstream out_;
};

TEST_F(PackageTool, RecordsEveryVectorAsGivenEvenWhenItRefusesIt) {
    Register({L"Audit", L"3", folder_});
    // Two arguments instead of three, both empty: refused as a usage error, yet recorded with its
    // length and its empty strings intact.
    Register({L"", L""});
    std::vector<packages::PackageCall> calls = packages::RecordedPackageCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, L"RegisterPath");
    EXPECT_EQ(calls[0].arguments, (std::vector<std::wstring>{L"Audit", L"3", folder_}));
    EXPECT_EQ(calls[1].arguments, (std::vector<std::wstring>{L"", L""}));
}

TEST_F(PackageTool, RegisteringKeepsTheFolderAndRefusesAMissingOne) {
    EXPECT_EQ(Register({L"Audit", L"3", folder_}), 0);
    // The folder comes back unchanged because the scratch path is already absolute; a relative one
    // would be stored in its absolute form.
    EXPECT_EQ(packages::RegisteredFolder(L"Audit", L"3"), folder_);
    EXPECT_NE(out_.str().find(L"Registered package Audit revision 3"), std::wstring::npos);

    // Another revision is used here, so the successful registration of "3" cannot hide a wrongly
    // stored one.
    EXPECT_EQ(Register({L"Audit", L"4", folder_ + L"/missing"}), 1);
    EXPECT_NE(out_.str().find(L"does not exist"), std::wstring::npos);
    EXPECT_FALSE(packages::RegisteredFolder(L"Audit", L"4"));
}

TEST_F(PackageTool, RefusesMalformedVectorsWithTheUsage) {
    // One fault per vector: a missing flag, a wrong first option, an unknown flag, a separator in
    // the package name and an empty revision. All are found before the logon, so none of them
    // throws.
    const std::vector<std::wstring> cases[] = {
        {L"-dbset", L"", L"admin", L"admin-secret", L"Audit", L"3"},
        {L"-set", L"", L"admin", L"admin-secret", L"Audit", L"3", L"-checkin"},
        {L"-dbset", L"", L"admin", L"admin-secret", L"Audit", L"3", L"-maybe"},
        {L"-dbset", L"", L"admin", L"admin-secret", L"Au\\dit", L"3", L"-checkin"},
        {L"-dbset", L"", L"admin", L"admin-secret", L"Audit", L"", L"-checkin"},
    };
    for (const std::vector<std::wstring> &args : cases) {
        // Names the failing case by its option, package and last argument; the first case has no
        // flag and shows "-dbset Audit 3".
        SCOPED_TRACE(args[0] + L" " + args[4] + L" " + args.back());
        EXPECT_EQ(Insert(args), 2);
        EXPECT_NE(out_.str().find(L"Usage: InsertPackage"), std::wstring::npos);
    }
    EXPECT_EQ(Register({L"Audit", L"3"}), 2);
    // Seven arguments would suit InsertPackage, but ApplyToSchema expects eight, so the absent
    // schema is noticed by the count.
    EXPECT_EQ(Apply({L"-dbset", L"", L"admin", L"admin-secret", L"Audit", L"3", L"-checkin"}), 2);
}

TEST_F(PackageTool, InstallingNeedsAValidLogonAndARegisteredRevision) {
    // Nothing is registered yet, so the exception also shows that the logon comes before the
    // registration check; in the other order this would return 1.
    try {
        Insert(InstallArgs(L"wrong", L"-checkin"));
        ADD_FAILURE() << "a refused logon must throw";
    } catch (CException *exception) {
        // The exception is caught by its base class, so its real type is asked of MFC's run-time
        // class information.
        EXPECT_TRUE(exception->IsKindOf(RUNTIME_CLASS(KeMsgException)));
        exception->Delete();
    }
    // With the right password the same command gets past the logon and is refused for the
    // unregistered revision.
    EXPECT_EQ(Insert(InstallArgs(sample::kAdmin.password.c_str(), L"-checkin")), 1);
    EXPECT_NE(out_.str().find(L"is not registered"), std::wstring::npos);
    EXPECT_FALSE(packages::IsInstalled(L"Audit", L"3", L"default"));

    ASSERT_EQ(Register({L"Audit", L"3", folder_}), 0);
    // The upper-case flag checks that case is ignored. It is stored as "0", and the revision must
    // still count as installed.
    EXPECT_EQ(Insert(InstallArgs(sample::kAdmin.password.c_str(), L"-NOCHECKIN")), 0);
    EXPECT_TRUE(packages::IsInstalled(L"Audit", L"3", L"default"));
}

TEST_F(PackageTool, ApplyingNeedsAnInstalledRevisionAndAnExistingSchema) {
    ASSERT_EQ(Register({L"Audit", L"3", folder_}), 0);
    std::vector<std::wstring> apply = {
        L"-dbset", L"",  sample::kAdmin.login, sample::kAdmin.password, L"Sample",
        L"Audit",  L"3", L"-checkin"};
    // The revision is registered and the schema exists, so the absent installation is the one
    // reason left to refuse.
    EXPECT_EQ(Apply(apply), 1);
    EXPECT_NE(out_.str().find(L"is not installed"), std::wstring::npos);

    ASSERT_EQ(Insert(InstallArgs(sample::kAdmin.password.c_str(), L"-checkin")), 0);
    // Index 4 is the schema's place in the eight-argument vector; the rest stays valid.
    apply[4] = L"NoSuchSchema";
    EXPECT_EQ(Apply(apply), 1);
    EXPECT_NE(out_.str().find(L"has no schema"), std::wstring::npos);
    // The refusal must come before the write, so no schema may be listed yet.
    EXPECT_TRUE(packages::AppliedSchemas(L"Audit", L"3", L"default").empty());

    apply[4] = L"Sample";
    EXPECT_EQ(Apply(apply), 0);
    EXPECT_EQ(packages::AppliedSchemas(L"Audit", L"3", L"default"),
              std::vector<std::wstring>{L"Sample"});
}

TEST_F(PackageTool, AFolderRemovedAfterRegistrationIsRefused) {
    // A folder of its own is deleted here, which leaves the fixture's `folder_` alone.
    std::filesystem::path gone(lumarc::testing::MakeScratchDir("gone"));
    ASSERT_EQ(Register({L"Audit", L"5", lumarc::text::FromUtf8(gone.string())}), 0);
    std::filesystem::remove_all(gone);
    // The registration still exists, so this reaches the second check of RequireRegistered, the
    // one that looks at the disk again.
    EXPECT_EQ(Insert({L"-dbset", L"", sample::kAdmin.login, sample::kAdmin.password, L"Audit", L"5",
                      L"-checkin"}),
              1);
    EXPECT_NE(out_.str().find(L"no longer exists"), std::wstring::npos);
}

} // namespace
