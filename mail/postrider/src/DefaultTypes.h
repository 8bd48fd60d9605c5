// The reply defaults of a mailbox, one per record type: the action and field a reply uses and
// whether replies become discussion responses. Kept under the mailbox's key, one subkey per
// record type.
#pragma once

#include "mail/keyed_collection.h"

#include <string>

namespace postrider {

struct DefaultType {
    std::wstring Name;
    std::wstring Action;
    std::wstring Field;
    bool IsDiscussion = false;
    bool IsReply = false;

    // Writes Action, Field and the two flags ("True"/"False") under MailBoxes\<Config>\<Name>;
    // false when a value could not be written.
    bool Save(const std::wstring &Config) const;
    // A type without stored settings loads empty texts and false flags; a flag is true only
    // for the exact text "True".
    void Load(const std::wstring &Config, const std::wstring &TypeName);
};

// Keyed by record type name, keys compared without letter case.
class DefaultTypes {
public:
    DefaultType &Add(DefaultType objNewMember, const std::wstring &sKey = L"") {
        return members_.Add(std::move(objNewMember), sKey);
    }
    DefaultType &Item(long position) { return members_.Item(position); }
    DefaultType &Item(const std::wstring &key) { return members_.Item(key); }
    const DefaultType &Item(const std::wstring &key) const { return members_.Item(key); }
    long Count() const { return members_.Count(); }
    void Remove(long position) { members_.Remove(position); }
    void Remove(const std::wstring &key) { members_.Remove(key); }

    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }

private:
    lumarc::mail::KeyedCollection<DefaultType> members_;
};

} // namespace postrider
