// Parsing, checking and running hook programs.
#include "lumarc/store/HookScript.h"

#include "lumarc/text.h"

namespace lumarc::store {
namespace {

// The carriage return is trimmed as well, because ParseLines splits at line feeds only and would
// otherwise keep it at the end of each CRLF line.
std::wstring Trim(const std::wstring &s) {
    size_t first = s.find_first_not_of(L" \t\r");
    if (first == std::wstring::npos)
        return {};
    size_t last = s.find_last_not_of(L" \t\r");
    return s.substr(first, last - first + 1);
}

// A quoted text with doubled quotes inside, or the trimmed rest; false for an unterminated quote.
bool ReadValue(const std::wstring &rest, std::wstring &value) {
    // Quotes matter only when the value begins with one: a "b" c stays as written, quotes
    // included.
    std::wstring trimmed = Trim(rest);
    if (trimmed.empty() || trimmed[0] != L'"') {
        value = trimmed;
        return true;
    }
    value.clear();
    for (size_t i = 1; i < trimmed.size(); ++i) {
        if (trimmed[i] != L'"') {
            value += trimmed[i];
            continue;
        }
        // A doubled quote stands for one quote, and the extra step skips its second half. Thus
        // "say ""hi""" gives say "hi".
        if (i + 1 < trimmed.size() && trimmed[i + 1] == L'"') {
            value += L'"';
            ++i;
            continue;
        }
        // This is the closing quote. Only blanks may follow it, so "a" b is refused.
        return Trim(trimmed.substr(i + 1)).empty();
    }
    return false;
}

// Expects a line that is trimmed and not empty, as ParseLines passes it.
bool IsComment(const std::wstring &line) {
    if (line[0] == L'\'' || line[0] == L'#')
        return true;
    // Four characters are enough to tell the word rem from a longer one: "remove" is cut to "remo"
    // and is not a comment.
    std::wstring folded = text::FoldCase(line.substr(0, 4));
    return folded == L"rem" || folded == L"rem " || folded.rfind(L"rem\t", 0) == 0;
}

// `lineNumber` goes on from the caller's value and counts blank and comment lines too. An empty
// source still counts as one line, and text ending in a line feed counts the empty line after it,
// so "a\n" adds 2.
void ParseLines(const std::wstring &source, int &lineNumber, std::vector<HookStatement> &out,
                std::vector<Problem> &problems) {
    size_t start = 0;
    while (start <= source.size()) {
        size_t end = source.find(L'\n', start);
        if (end == std::wstring::npos)
            end = source.size();
        std::wstring line = Trim(source.substr(start, end - start));
        ++lineNumber;
        start = end + 1;
        if (line.empty() || IsComment(line)) {
            if (end == source.size())
                break;
            continue;
        }
        size_t space = line.find_first_of(L" \t");
        std::wstring keyword = text::FoldCase(line.substr(0, space));
        std::wstring rest = space == std::wstring::npos ? L"" : line.substr(space + 1);
        HookStatement statement;
        statement.line = lineNumber;
        bool ok = true;
        if (keyword == L"set") {
            // Only the first equals sign divides the line: set Title = a=b gives Title the text
            // a=b. An empty field name is an error, but an empty value is allowed.
            size_t equals = rest.find(L'=');
            statement.kind = HookStatement::Kind::Set;
            if (equals == std::wstring::npos) {
                ok = false;
            } else {
                statement.field = Trim(rest.substr(0, equals));
                ok = !statement.field.empty() && ReadValue(rest.substr(equals + 1), statement.text);
            }
        } else if (keyword == L"require") {
            statement.kind = HookStatement::Kind::Require;
            statement.field = Trim(rest);
            ok = !statement.field.empty();
        } else if (keyword == L"message" || keyword == L"error") {
            statement.kind =
                keyword == L"error" ? HookStatement::Kind::Error : HookStatement::Kind::Message;
            ok = ReadValue(rest, statement.text);
        } else {
            ok = false;
        }
        // A bad line is recorded and parsing goes on, so one pass reports each bad line with its
        // number.
        if (ok)
            out.push_back(std::move(statement));
        else
            problems.push_back(
                {msg::kHookSyntax, {{L"line", std::to_wstring(lineNumber)}, {L"text", line}}});
        if (end == source.size())
            break;
    }
}

} // namespace

std::vector<HookStatement> ParseHookProgram(const HookProgram &program,
                                            std::vector<Problem> &problems) {
    std::vector<HookStatement> statements;
    int line = 0;
    ParseLines(program.prologue, line, statements, problems);
    ParseLines(program.body, line, statements, problems);
    ParseLines(program.epilogue, line, statements, problems);
    return statements;
}

// Only the syntax is checked. Whether the named fields exist is not looked at here, since no
// target is involved.
std::vector<Problem> CheckHookProgram(const HookProgram &program) {
    std::vector<Problem> problems;
    ParseHookProgram(program, problems);
    return problems;
}

// Each part is a line starting with an apostrophe, so an unedited template parses to no statements
// and does nothing when run.
HookProgram HookTemplate(const std::wstring &recordTypeName, const std::wstring &hookName,
                         int language) {
    HookProgram program;
    program.prologue = L"' Hook " + hookName + L" of " + recordTypeName + L" (language " +
                       std::to_wstring(language) + L")";
    program.body = L"' set <field> = <value> | require <field> | message <text> | error <text>";
    program.epilogue = L"' End of hook " + hookName;
    return program;
}

HookOutcome RunHookProgram(const std::wstring &hookName, const HookProgram &program,
                           HookTarget &target) {
    HookOutcome outcome;
    std::vector<Problem> problems;
    std::vector<HookStatement> statements = ParseHookProgram(program, problems);
    // The whole program is parsed before the first statement runs, so a syntax error anywhere
    // leaves the target untouched. Only the first problem is returned.
    if (!problems.empty()) {
        outcome.failure = problems.front();
        return outcome;
    }
    for (const HookStatement &statement : statements) {
        switch (statement.kind) {
        case HookStatement::Kind::Set:
            outcome.failure = target.SetFieldText(statement.field, statement.text);
            break;
        case HookStatement::Kind::Require:
            // The target is asked at this moment, so a set earlier in the program has already been
            // passed to it, while a later one has not.
            if (target.FieldText(statement.field).empty())
                outcome.failure = Problem{msg::kMandatoryEmpty, {{L"field", statement.field}}};
            break;
        case HookStatement::Kind::Message:
            // Several messages are joined with line feeds in program order.
            if (!outcome.message.empty())
                outcome.message += L"\n";
            outcome.message += statement.text;
            break;
        case HookStatement::Kind::Error:
            outcome.failure =
                Problem{msg::kHookFailed, {{L"hook", hookName}, {L"text", statement.text}}};
            break;
        }
        // The first failure ends the run. Messages gathered and fields set before it stay as they
        // are; nothing is undone here.
        if (outcome.failure)
            break;
    }
    return outcome;
}

} // namespace lumarc::store
