// Run-time classes: IsKindOf along the recorded bases (which may differ from the C++ bases),
// dynamic creation, lookup by name, down-casts and the schemas of the three macro families.
#include <afxwin.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class CTestNode : public CObject {
    DECLARE_DYNAMIC(CTestNode)
};
// The dynamic family records a name and a base only. There is no create function, and the schema
// is 0xFFFF, as the tests below check.
IMPLEMENT_DYNAMIC(CTestNode, CObject)

// Derives from CTestNode in C++ but names CException as its run-time base.
class CTestOddChild : public CTestNode {
    DECLARE_DYNCREATE(CTestOddChild)
};
// The second argument alone sets the run-time base, so the recorded chain is CTestOddChild,
// CException, CObject, with CTestNode absent.
IMPLEMENT_DYNCREATE(CTestOddChild, CException)

// Declares no run-time class of its own: its objects report CTestNode's.
class CTestSilent : public CTestNode {};

class CTestLeaf : public CTestSilent {
    DECLARE_SERIAL(CTestLeaf)
public:
    // A value other than zero shows that dynamic creation really ran the constructor.
    int value = 41;
};
// Names CTestNode and skips the direct C++ base CTestSilent, which has no run-time class to point
// to.
IMPLEMENT_SERIAL(CTestLeaf, CTestNode, VERSIONABLE_SCHEMA | 3)

TEST(RuntimeClass, IsKindOfFollowsTheRecordedBases) {
    CTestOddChild odd;
    EXPECT_TRUE(odd.IsKindOf(RUNTIME_CLASS(CTestOddChild)));
    EXPECT_TRUE(odd.IsKindOf(RUNTIME_CLASS(CException)));
    EXPECT_TRUE(odd.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(odd.IsKindOf(RUNTIME_CLASS(CTestNode))) << "the C++ base is not the run-time base";

    CTestSilent silent;
    EXPECT_EQ(silent.GetRuntimeClass(), RUNTIME_CLASS(CTestNode));

    CTestLeaf leaf;
    EXPECT_TRUE(leaf.IsKindOf(RUNTIME_CLASS(CTestNode)));
    EXPECT_FALSE(leaf.IsKindOf(RUNTIME_CLASS(CException)));
    EXPECT_EQ(CTestLeaf::_GetBaseClass(), RUNTIME_CLASS(CTestNode));
    EXPECT_EQ(CTestLeaf::GetThisClass(), &CTestLeaf::classCTestLeaf);
    EXPECT_EQ(RUNTIME_CLASS(CTestLeaf)->m_pBaseClass, RUNTIME_CLASS(CTestNode));
    // CObject is the root, so its base is null. Asking whether it derives from null must still be
    // false, not a match at the end of the chain.
    EXPECT_EQ(RUNTIME_CLASS(CObject)->GetBaseClass(), nullptr);
    EXPECT_FALSE(RUNTIME_CLASS(CObject)->IsDerivedFrom(nullptr));
}

TEST(RuntimeClass, RecordsCarryNameSizeAndSchema) {
    const CRuntimeClass *leaf = RUNTIME_CLASS(CTestLeaf);
    EXPECT_STREQ(leaf->m_lpszClassName, "CTestLeaf");
    EXPECT_EQ(leaf->m_nObjectSize, static_cast<int>(sizeof(CTestLeaf)));
    EXPECT_EQ(leaf->m_wSchema, VERSIONABLE_SCHEMA | 3u);
    // 0xFFFF marks a class without serialization, and IsSerializable below answers false for it.
    EXPECT_EQ(RUNTIME_CLASS(CTestNode)->m_wSchema, 0xFFFFu);
    EXPECT_EQ(RUNTIME_CLASS(CTestOddChild)->m_wSchema, 0xFFFFu);
    EXPECT_EQ(RUNTIME_CLASS(CTestNode)->m_pfnCreateObject, nullptr);
    CTestLeaf object;
    EXPECT_TRUE(object.IsSerializable());
    EXPECT_FALSE(CTestOddChild().IsSerializable());
}

TEST(RuntimeClass, CreateObjectAndFromName) {
    // The caller owns the object that CreateObject returns and deletes it through the CObject
    // pointer.
    CObject *created = RUNTIME_CLASS(CTestLeaf)->CreateObject();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(static_cast<CTestLeaf *>(created)->value, 41);
    delete created;
    EXPECT_EQ(RUNTIME_CLASS(CTestNode)->CreateObject(), nullptr) << "dynamic only, not creatable";

    // Lookup takes narrow and wide names, is case-sensitive ("ctestleaf" finds nothing) and also
    // reaches the framework's own classes, such as CStringArray.
    EXPECT_EQ(CRuntimeClass::FromName("CTestOddChild"), RUNTIME_CLASS(CTestOddChild));
    EXPECT_EQ(CRuntimeClass::FromName(L"CTestLeaf"), RUNTIME_CLASS(CTestLeaf));
    EXPECT_EQ(CRuntimeClass::FromName("CStringArray"), RUNTIME_CLASS(CStringArray));
    EXPECT_EQ(CRuntimeClass::FromName("ctestleaf"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
    CObject *byName = CRuntimeClass::CreateObject(L"CTestOddChild");
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(byName->IsKindOf(RUNTIME_CLASS(CTestOddChild)));
    delete byName;
    // Classes registered while the program's state was current are on its class list.
    const auto &classes = AfxGetAppModuleState()->m_classList;
    EXPECT_NE(std::find(classes.begin(), classes.end(), RUNTIME_CLASS(CTestLeaf)), classes.end());
}

TEST(RuntimeClass, DownCasts) {
    CTestLeaf leaf;
    CTestOddChild odd;
    CObject *asObject = &leaf;
    EXPECT_EQ(DYNAMIC_DOWNCAST(CTestLeaf, asObject), &leaf);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CTestNode, asObject), static_cast<CTestNode *>(&leaf));
    EXPECT_EQ(DYNAMIC_DOWNCAST(CTestLeaf, static_cast<CObject *>(&odd)), nullptr);
    // Succeeds on the recorded base alone. The object is not a CException in C++, so only the
    // address may be compared; using the result as a CException would be wrong.
    EXPECT_EQ(AfxDynamicDownCast(RUNTIME_CLASS(CException), &odd), &odd);
    // A null object gives null back, so callers need not test before the cast.
    EXPECT_EQ(AfxDynamicDownCast(RUNTIME_CLASS(CObject), nullptr), nullptr);
    EXPECT_EQ(STATIC_DOWNCAST(CTestLeaf, asObject), &leaf);
}

TEST(Diagnostics, VerifyEvaluatesAssertAndTraceDoNot) {
    // Counts how often a macro argument is evaluated. VERIFY raises it to 1; if ASSERT and TRACE
    // evaluated theirs too, it would end at 3.
    int evaluated = 0;
    VERIFY(++evaluated == 1);
    ASSERT(++evaluated == 100);
    TRACE(L"%d %s\n", ++evaluated, L"text");
    ASSERT_VALID(&evaluated);
    EXPECT_EQ(evaluated, 1);
    EXPECT_TRUE(AfxIsValidAddress(&evaluated, sizeof evaluated));
    // Null is rejected for one byte but accepted for a range of no bytes.
    EXPECT_FALSE(AfxIsValidAddress(nullptr, 1));
    EXPECT_TRUE(AfxIsValidAddress(nullptr, 0));
}

TEST(RuntimeClass, DumpNamesTheClass) {
    CMemFile file;
    CDumpContext context(&file);
    CTestLeaf leaf;
    context << &leaf;
    auto length = static_cast<UINT>(file.GetLength());
    std::string text(length, '\0');
    // Dumping leaves the file position at the end, so without the rewind the read would get
    // nothing.
    file.SeekToBegin();
    file.Read(text.data(), length);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The address after the $ differs between runs and is left out.
    EXPECT_EQ(text.rfind("a CTestLeaf at $", 0), 0u) << text;
}

} // namespace
