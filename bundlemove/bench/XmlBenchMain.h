// The main of a bundlemove benchmark: the XML libraries initialised around the run (as a host
// does), a failure printed under the program's name, and a run that measured nothing ending
// with `result <name> nan <goal>` and status 1, never a passing number.
#pragma once

#include "BenchSupport.h"

#include <afx.h>
#include <lumarc/text.h>

#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cmath>
#include <cstdio>
#include <exception>

namespace lumarc::bench {

template <class Run>
int RunXmlBenchmark(const char *program, const char *result, const char *goal, Run &&run) {
    xercesc::XMLPlatformUtils::Initialize();
    xalanc::XPathEvaluator::initialize();
    int status = 0;
    try {
        status = run();
    } catch (CException *failure) {
        wchar_t text[4096] = {};
        failure->GetErrorMessage(text, 4096);
        failure->Delete();
        std::fprintf(stderr, "%s: %s\n", program, lumarc::text::ToUtf8(text).c_str());
        status = 1;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s: %s\n", program, failure.what());
        status = 1;
    }
    if (status != 0)
        PrintResult(result, std::nan(""), goal);
    xalanc::XPathEvaluator::terminate();
    xercesc::XMLPlatformUtils::Terminate();
    return status;
}

} // namespace lumarc::bench
