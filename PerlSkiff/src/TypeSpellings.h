// The spellings under which one C++ type may meet the argument check: a script's object may be
// blessed into any package name that is registered as the same type as the one a sub expects.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace perlskiff {

class TypeSpellings {
public:
    // Records that all the given spellings name one type; they join the group of the first of
    // them that is already registered. Registering a group again adds nothing.
    void RegisterSame(std::initializer_list<const char *> spellings);

    // Every spelling registered as the same type as `spelling`, itself first; just `spelling`
    // when it was never registered.
    std::vector<std::string> SameAs(const std::string &spelling) const;

private:
    // Index of the group holding `spelling`, or -1.
    int GroupOf(const std::string &spelling) const;

    std::vector<std::vector<std::string>> groups_;
};

} // namespace perlskiff
