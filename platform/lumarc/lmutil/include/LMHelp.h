// LMHelp: the suite's help, shown by topic path ("lm_native_client/<name>.htm"). Headless, a
// topic is recorded through the UiDriver's help record (a HelpRequest whose file is the topic,
// command LMHelp::kShowTopic - or gu_help's command -, window the main window or gu_help's owner)
// and nothing is opened.
#pragma once

#include <windef.h>

class LMHelp {
public:
    // The command of the help record of a shown topic.
    static constexpr UINT kShowTopic = 0;

    // TRUE once the topic was handed to the help system; FALSE for a null or empty topic or when
    // the help system failed. Never throws.
    static BOOL LMShowHelp(const wchar_t *topic);

    // The guided help of the person's own settings: the topic for `owner` (null: the main
    // window), recorded with `command` as the help record's command and, when `extra` is not
    // empty, the anchor "#extra" after the topic. TRUE once handed over; FALSE for a null or
    // empty topic or when the help system failed. Never throws.
    static BOOL gu_help(HWND owner, const wchar_t *topic, int command, const wchar_t *extra);
};
