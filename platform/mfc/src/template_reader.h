// What the dialog and menu template parsers share: the record reader (lines, TAB-separated
// fields, numbers, escapes and errors naming the line) and the per-module registry that finds a
// template through the module-state resource chain. Not part of the framework's interface.
#pragma once

#include "winuser.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lumarc::mfc::internal {

// The records of one template text, in order: blank lines and '#' lines are skipped and a CR
// before the line end is dropped.
class TemplateReader {
public:
    // `kind` names the text in errors ("dialog templates, line 3: ...").
    TemplateReader(const char *kind, const std::wstring &source);

    // Moves to the next record; false after the last.
    bool Next();
    const std::vector<std::wstring> &Fields() const { return fields_; }
    int Line() const { return line_; }

    [[noreturn]] void Fail(const std::string &what) const;
    // A decimal or 0x hexadecimal number filling the whole field.
    long long Number(const std::wstring &field, const char *what) const;
    // The text with \n, \t, \r and \\ replaced.
    std::wstring Unescape(const std::wstring &field) const;

private:
    const char *kind_;
    const std::wstring &source_;
    size_t start_ = 0;
    int line_ = 0;
    std::vector<std::wstring> fields_;
};

// The first hit of `find` on the current resource module (the program when none), then on each
// extension library of the current module state, then on the framework itself.
const void *SearchResourceChain(const std::function<const void *(HMODULE)> &find);

// Each module's templates by id, from its registration until its unload.
template <class Template> class TemplateRegistry {
public:
    void Register(HMODULE module, std::vector<Template> templates) {
        std::lock_guard<std::mutex> lock(lock_);
        auto &table = modules_[module];
        for (Template &item : templates) {
            UINT id = item.id;
            table[id] = std::move(item);
        }
    }

    void Unregister(HMODULE module) {
        std::lock_guard<std::mutex> lock(lock_);
        modules_.erase(module);
    }

    const Template *Find(HMODULE module, UINT id) {
        if (module == nullptr)
            return nullptr;
        std::lock_guard<std::mutex> lock(lock_);
        auto table = modules_.find(module);
        if (table == modules_.end())
            return nullptr;
        auto found = table->second.find(id);
        return found == table->second.end() ? nullptr : &found->second;
    }

    const Template *FindInResourceChain(UINT id) {
        return static_cast<const Template *>(
            SearchResourceChain([this, id](HMODULE module) { return Find(module, id); }));
    }

private:
    std::mutex lock_;
    std::map<HMODULE, std::map<UINT, Template>> modules_;
};

// The process's one registry of each kind of template.
template <class Template> TemplateRegistry<Template> &TheRegistry() {
    static auto *registry = new TemplateRegistry<Template>;
    return *registry;
}

} // namespace lumarc::mfc::internal
