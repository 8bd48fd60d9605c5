// lmcrdoc in a bare process: opened as the Java bridge preloads it (no session, no application
// object, nothing in $LUMARC_HOME), its classes made by name, and closed again, taking its
// classes with it.
#include <afx.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(ReportLibrary, LoadsAndWorksAndUnloadsInABareProcess) {
    ASSERT_EQ(CRuntimeClass::FromName("CCrystalReportFormat"), nullptr);
    void *library = dlopen(LMCRDOC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "_Z17BuildReportFormatP11AdEntityDefPKw"), nullptr);
    EXPECT_NE(dlsym(library, "_ZN11AdBucketMgr17BuildRptFmtBucketElPKwP11AdEntityDefP13"
                             "CReportFormatl"),
              nullptr);

    CRuntimeClass *crystal = CRuntimeClass::FromName("CCrystalReportFormat");
    ASSERT_NE(crystal, nullptr);
    EXPECT_TRUE(crystal->IsDerivedFrom(CRuntimeClass::FromName("CReportFormat")));
    CObject *format = crystal->CreateObject();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetRuntimeClass(), crystal);
    delete format;

    EXPECT_EQ(dlclose(library), 0);
    EXPECT_EQ(CRuntimeClass::FromName("CCrystalReportFormat"), nullptr);
}

} // namespace
