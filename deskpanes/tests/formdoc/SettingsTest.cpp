// The record form's setting the client installs as it starts: "Forms" "EditAfterMarkDup" 0 on a
// fresh installation, written once per process, so a value the person set later stays. A
// program of its own, since the installation happens once per process.
#include "DeskClientFixture.h"

#include <CPFormDoc.h>
#include <CPRegistry.h>

namespace {

using FormSettingsTest = deskclient::testing::DeskClientTest;

DWORD EditAfterMarkDup() {
    CPRegistry settings;
    DWORD value = 0xFFFFFFFF;
    EXPECT_TRUE(settings.PushDirectory(L"Forms") && settings.GetValue(L"EditAfterMarkDup", value))
        << "no value Forms\\EditAfterMarkDup";
    return value;
}

TEST_F(FormSettingsTest, EditAfterMarkDupIsInstalledAtStartAndAPersonsValueStays) {
    EXPECT_EQ(EditAfterMarkDup(), 0u);
    {
        CPRegistry settings;
        ASSERT_TRUE(settings.PushDirectory(L"Forms"));
        ASSERT_TRUE(settings.SetValue(L"EditAfterMarkDup", 1, CPRegistry::Replace));
    }
    CPFormDoc::InstallRegistryValues();
    EXPECT_EQ(EditAfterMarkDup(), 1u);
}

} // namespace
