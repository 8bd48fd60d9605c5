// The record reader and resource-chain search shared by the dialog and menu template parsers.
#include "template_reader.h"

#include "internal.h"
#include "lumarc/mfc/extension_module.h"
#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/resource_strings.h"

#include <lumarc/text.h>
#include <winbase.h>

#include <stdexcept>

namespace lumarc::mfc::internal {

namespace {

// Reads template text one record at a time and looks up resources module by module. Next finds the
// next record and leaves its fields and line number in the reader, which Number, Unescape and Fail
// then use to convert fields or throw an error naming that line. SearchResourceChain is separate
// from the reader and stops at the first module for which the callback returns non-null.
std::vector<std::wstring> SplitTabs(const std::wstring &line) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find(L'\t', start);
        fields.push_back(line.substr(start, tab == std::wstring::npos ? tab : tab - start));
        if (tab == std::wstring::npos)
            return fields;
        start = tab + 1;
    }
}

} // namespace

// Only a reference to the source is kept, so the string must outlive the reader.
TemplateReader::TemplateReader(const char *kind, const std::wstring &source)
    : kind_(kind), source_(source) {}

bool TemplateReader::Next() {
    // A text ending in a line feed has an empty last line, which counts for the line numbers.
    while (start_ <= source_.size()) {
        size_t end = source_.find(L'\n', start_);
        std::wstring line = source_.substr(start_, end == std::wstring::npos ? end : end - start_);
        // Going one past the size ends the loop. For "a\n" (size 2) the starts are 0, 2 and 3, so
        // two lines are counted.
        start_ = end == std::wstring::npos ? source_.size() + 1 : end + 1;
        ++line_;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        // The blank test comes first because it also catches an empty line, for which line[0]
        // would not be a character. A '#' after leading spaces does not start a comment.
        if (line.find_first_not_of(L" \t") == std::wstring::npos || line[0] == L'#')
            continue;
        fields_ = SplitTabs(line);
        return true;
    }
    fields_.clear();
    return false;
}

void TemplateReader::Fail(const std::string &what) const {
    throw std::invalid_argument(std::string(kind_) + ", line " + std::to_string(line_) + ": " +
                                what);
}

long long TemplateReader::Number(const std::wstring &field, const char *what) const {
    std::string narrow = text::ToUtf8(field);
    try {
        size_t used = 0;
        // Base 0 picks the base from the prefix, so "0x1F" gives 31.
        long long value = std::stoll(narrow, &used, 0);
        // "12px" uses 2 of 4 characters and is refused.
        if (used == narrow.size() && !narrow.empty())
            return value;
    } catch (const std::logic_error &) {
    }
    // Text that is no number and a value out of range both end here. Fail stays outside the try
    // because its own exception is a logic_error and would be swallowed.
    Fail(std::string("bad ") + what + " '" + narrow + "'");
}

std::wstring TemplateReader::Unescape(const std::wstring &field) const {
    std::wstring out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != L'\\') {
            out += field[i];
            continue;
        }
        // A backslash at the end of the field reads as L'\0' and so fails as an unknown escape.
        switch (i + 1 < field.size() ? field[i + 1] : L'\0') {
        case L'n':
            out += L'\n';
            break;
        case L't':
            out += L'\t';
            break;
        case L'r':
            out += L'\r';
            break;
        case L'\\':
            out += L'\\';
            break;
        default:
            Fail("unknown escape (use \\n, \\t, \\r or \\\\)");
        }
        ++i;
    }
    return out;
}

const void *SearchResourceChain(const std::function<const void *(HMODULE)> &find) {
    AFX_MODULE_STATE *state = AfxGetModuleState();
    HMODULE first = state->m_hCurrentResourceHandle;
    if (const void *found = find(first != nullptr ? first : GetModuleHandleW(nullptr)))
        return found;
    {
        // The lock keeps the library list steady during the walk. TemplateRegistry's callback
        // takes its own mutex inside this one, so code holding that mutex must not ask for
        // FrameworkLock.
        std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
        for (CDynLinkLibrary *library = state->m_libraryList; library != nullptr;
             library = library->m_pNextDLL) {
            if (const void *found = find(library->m_hResource))
                return found;
        }
    }
    return find(FrameworkModule());
}

} // namespace lumarc::mfc::internal
