// The base path of an installation, worked out from where javaferry's own file lies.
#include "module_path.h"

#include <gtest/gtest.h>

namespace javaferry {
namespace {

struct BasePathCase {
    const wchar_t *modulePath;
    const wchar_t *basePath;
    bool absolute;
};

const BasePathCase kCases[] = {
    {L"/opt/suite/Lumarc/libjavaferry.so", L"/opt/suite/", true},
    {L"/opt/libjavaferry.so", L"/", true},
    // Directly in the root there is no parent folder: nothing below it is searched.
    {L"/libjavaferry.so", L"", false},
    {L"D:\\Suite\\bin\\javaferry.dll", L"D:\\Suite\\", false},
    {L"D:\\javaferry.dll", L"", false},
    {L"/opt/suite\\mixed/libjavaferry.so", L"/opt/suite\\", true},
    {L"libjavaferry.so", L"", false},
    {L"relative/dir/libjavaferry.so", L"relative/", false},
};

TEST(BasePath, IsTheParentOfTheModulesFolderWithItsSeparator) {
    for (const BasePathCase &c : kCases) {
        const CString base = BasePathFromModulePath(c.modulePath);
        EXPECT_STREQ(base.GetString(), c.basePath) << c.modulePath;
        EXPECT_EQ(IsAbsolutePath(base), c.absolute) << c.modulePath;
    }
}

} // namespace
} // namespace javaferry
