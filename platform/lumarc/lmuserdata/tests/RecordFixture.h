// The shared fixture of lmuserdata's tests: the sample installation, alice's session on SAMPL,
// and shortcuts to the sample's record types, actions and files.
#pragma once

#include "lmmetadata.h"
#include "lmuserdata.h"

#include <PdDatabase.h>

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/userdata/testing/TextChecks.h"

#include <gtest/gtest.h>

#include <string>

namespace lumarc::userdata::testing {

namespace sample = store::sample;
using metadata::testing::FailureOf;
using store::testing::Sqlite3;

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        installation_ = &store::testing::SampleStore();
        session_ = metadata::testing::LogOn(sample::kAlice);
        defects_ = GetEntityDef(session_, L"Defect");
        database_ = store::testing::DatabaseFile(sample::kDatabase);
    }

    AdActionDef *Action(const wchar_t *name) const { return defects_->LookupActionDef(name); }

    // A new Defect with the mandatory fields set, committed unless told otherwise.
    AdEntityPtr SubmitDefect(const wchar_t *headline, bool commit = true) {
        AdEntityPtr defect = BuildEntity(session_, defects_);
        EXPECT_EQ(defect->SetFieldValue(L"headline", headline), CString());
        if (commit) {
            EXPECT_EQ(defect->Commit(), CString());
        }
        return defect;
    }

    CString Value(const AdEntityPtr &record, const wchar_t *field) const {
        return record->GetFieldValue(field)->GetValue();
    }

    // What the file says about a Defect, through the sqlite3 shell.
    std::string StoredState(const AdEntityPtr &record) const {
        return Sqlite3(database_, "SELECT s.name FROM Defect d JOIN statedef s ON s.id = d.state "
                                  "WHERE d.dbid = " +
                                      std::to_string(record->GetDbId()) + ";");
    }

    const sample::SampleInstallation *installation_ = nullptr;
    AdSessionPtr session_;
    AdEntityDef *defects_ = nullptr;
    std::filesystem::path database_;
};

} // namespace lumarc::userdata::testing
