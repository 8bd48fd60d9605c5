// Hook programs: the small statement language in which this store's hooks are written, whatever
// script-language number the schema files them under.
//
//   ' a comment           (also "#" or "REM" at the start of a line)
//   set <field> = <value> changes a field of the record
//   require <field>       fails when the field is empty
//   message <text>        a message for the user
//   error <text>          fails with the text
//
// A value or text is a "quoted text" (a quote inside doubled) or the rest of the line, trimmed.
// Keywords compare without regard to case.
#pragma once

#include "lumarc/store/Schema.h"
#include "lumarc/store/StoreError.h"

#include <optional>
#include <string>
#include <vector>

namespace lumarc::store {

struct HookStatement {
    enum class Kind { Set, Require, Message, Error };
    Kind kind = Kind::Message;
    std::wstring field;
    std::wstring text;
    int line = 0;
};

// The statements of a program; each line that is no statement adds a kHookSyntax problem.
std::vector<HookStatement> ParseHookProgram(const HookProgram &program,
                                            std::vector<Problem> &problems);

// The syntax errors of a program (empty when it is well formed).
std::vector<Problem> CheckHookProgram(const HookProgram &program);

// The skeleton a new hook of that language starts from.
HookProgram HookTemplate(const std::wstring &recordTypeName, const std::wstring &hookName,
                         int language);

// What a hook works on while it runs.
class HookTarget {
public:
    virtual ~HookTarget() = default;
    virtual std::wstring FieldText(const std::wstring &field) = 0;
    // The problem when the value cannot be set.
    virtual std::optional<Problem> SetFieldText(const std::wstring &field,
                                                const std::wstring &value) = 0;
};

struct HookOutcome {
    std::wstring message;           // the messages, one per line
    std::optional<Problem> failure; // the first failure; none when the hook succeeded
};

// Runs the program's statements in order until the first failure. An "error" statement fails
// with kHookFailed naming the hook; "require" with kMandatoryEmpty; a syntax error with the first
// kHookSyntax problem.
HookOutcome RunHookProgram(const std::wstring &hookName, const HookProgram &program,
                           HookTarget &target);

} // namespace lumarc::store
