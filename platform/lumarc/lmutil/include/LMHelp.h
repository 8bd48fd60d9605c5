// LMHelp: the suite's help, shown by topic path ("lm_native_client/<name>.htm"). Headless, a
// topic is recorded through the UiDriver's help record (a HelpRequest whose file is the topic,
// command LMHelp::kShowTopic, window the main window) and nothing is opened.
#pragma once

#include <windef.h>

class LMHelp {
public:
    // The command of the help record of a shown topic.
    static constexpr UINT kShowTopic = 0;

    // TRUE once the topic was handed to the help system; FALSE for a null or empty topic or when
    // the help system failed. Never throws.
    static BOOL LMShowHelp(const wchar_t *topic);
};
