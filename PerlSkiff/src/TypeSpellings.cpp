// The registry of type spellings.
#include "TypeSpellings.h"

#include <algorithm>

namespace perlskiff {

// Groups are only ever appended, so an index found here stays valid.
int TypeSpellings::GroupOf(const std::string &spelling) const {
    for (size_t i = 0; i < groups_.size(); ++i)
        if (std::find(groups_[i].begin(), groups_[i].end(), spelling) != groups_[i].end())
            return static_cast<int>(i);
    return -1;
}

void TypeSpellings::RegisterSame(std::initializer_list<const char *> spellings) {
    int target = -1;
    // The first spelling that already has a group decides where the rest go: {A, B} followed by
    // {B, C} gives one group A, B, C.
    for (const char *spelling : spellings) {
        target = GroupOf(spelling);
        if (target >= 0)
            break;
    }
    if (target < 0) {
        groups_.emplace_back();
        target = static_cast<int>(groups_.size()) - 1;
    }
    // Bound only after emplace_back, which may move the groups and would leave an earlier
    // reference dangling.
    std::vector<std::string> &group = groups_[static_cast<size_t>(target)];
    for (const char *spelling : spellings)
        if (std::find(group.begin(), group.end(), spelling) == group.end())
            group.emplace_back(spelling);
}

std::vector<std::string> TypeSpellings::SameAs(const std::string &spelling) const {
    // The asked spelling goes in first, so the loop below skips it to avoid listing it twice.
    std::vector<std::string> result{spelling};
    int group = GroupOf(spelling);
    if (group < 0)
        return result;
    for (const std::string &other : groups_[static_cast<size_t>(group)])
        if (other != spelling)
            result.push_back(other);
    return result;
}

} // namespace perlskiff
