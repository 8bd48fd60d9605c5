// The tests play the host: they initialise Xerces-C and Xalan-C's XPath support once per test
// process, as every host of bundlemove must, and end them after the last test.
#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <gtest/gtest.h>

namespace {

class XmlLibraries : public ::testing::Environment {
public:
    void SetUp() override {
        xercesc::XMLPlatformUtils::Initialize();
        xalanc::XPathEvaluator::initialize();
    }
    void TearDown() override {
        xalanc::XPathEvaluator::terminate();
        xercesc::XMLPlatformUtils::Terminate();
    }
};

const ::testing::Environment *const registered =
    ::testing::AddGlobalTestEnvironment(new XmlLibraries);

} // namespace
