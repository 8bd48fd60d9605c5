// The generator refuses a method table that lost, doubled or mistyped a row: each case damages a
// copy of the real tables in one way and expects the generator's check to fail and say why.
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// One damaged row or count and the complaint it must provoke. The name also names the scratch
// folder, so it must be unique and fit for a folder name.
struct Damage {
    const char *name;
    const char *file;
    const char *pattern; // the first match is replaced
    const char *replacement;
    const char *complaint; // part of the generator's message
};

// Patterns for whole rows begin with a newline, so that "2" cannot match the end of "12", and the
// replacement gives that newline back to keep the neighbouring rows apart. In the byte cases
// jobject, jlong, jboolean, jlong count 8 + 8 + 4 + 8 = 28, so without the jboolean the types give
// 24.
const Damage kDamages[] = {
    {"MethodLost", "methods.tsv", "\n1129\tGetXMLData\t3\n", "\n",
     "class LMExporter declares 5 methods but lists 4"},
    {"ClassCountWrong", "methods.tsv", "class\tLMExporter\t5", "class\tLMExporter\t6",
     "declares 6 methods but lists 5"},
    {"SignatureOfAMethodMistyped", "methods.tsv", "\n60\tUnsetMasterProperty\t4\n",
     "\n60\tUnsetMasterProperty\t7\n", "signature 4: 2 methods use it, the table says 3"},
    {"OrderSkipped", "methods.tsv", "\n2\trealDetach\t2\n", "\n3\trealDetach\t2\n",
     "binding order 3 out of sequence"},
    {"ArgumentBytesWrong", "signatures.tsv", "\n88\tjobjectArray\tjobject,jlong,jboolean,jlong\t28",
     "\n88\tjobjectArray\tjobject,jlong,jboolean,jlong\t24",
     "argument bytes 24, the types give 28"},
    {"ParameterTypeLost", "signatures.tsv", "\n88\tjobjectArray\tjobject,jlong,jboolean,jlong\t28",
     "\n88\tjobjectArray\tjobject,jlong,jlong\t28", "argument bytes 28, the types give 24"},
    {"PreloadRowLost", "preload.tsv", "\n52\tliblmobjectmodel.so\tlmobjectmodel\n", "\n",
     "51 rows, expected 52"},
};

std::string Damaged(const std::string &text, const Damage &d) {
    const size_t at = text.find(d.pattern);
    EXPECT_NE(at, std::string::npos) << d.name << ": the pattern is not in the table";
    // EXPECT_NE does not end the function. Going on with npos would wrap the second offset and
    // splice unrelated text, so the table goes back unchanged.
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + d.replacement + text.substr(at + std::strlen(d.pattern));
}

TEST(MethodTable, TheRealTablesPassTheCheck) {
    auto run =
        lumarc::testing::RunProcess({lumarc::testing::Python(), JAVAFERRY_GENERATOR, "check"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// The tables that a case does not damage are copied as they are, so its complaint can only come
// from the one change.
TEST(MethodTable, ADamagedTableFailsTheCheck) {
    for (const Damage &d : kDamages) {
        SCOPED_TRACE(d.name);
        const std::string dir = lumarc::testing::MakeScratchDir(d.name);
        for (const char *file : {"methods.tsv", "signatures.tsv", "preload.tsv"}) {
            std::string text =
                lumarc::testing::ReadFile(std::string(JAVAFERRY_TABLES) + "/" + file);
            if (std::string(file) == d.file)
                text = Damaged(text, d);
            lumarc::testing::WriteFile(dir + "/" + file, text);
        }
        auto run = lumarc::testing::RunProcess(
            {lumarc::testing::Python(), JAVAFERRY_GENERATOR, "check", "--tables", dir});
        EXPECT_EQ(run.status, 1);
        // The status alone would also accept a failure for another reason; the message ties it to
        // this damage.
        EXPECT_NE(run.err.find(d.complaint), std::string::npos) << run.err;
    }
}

} // namespace
