// The parsed fields of a mail, in the order of their lines.
#pragma once

#include "mail/keyed_collection.h"

#include <string>

namespace postrider {

// Command 1: the value replaces the field's value; 2: it is appended to it.
enum FieldCommand : long { kFieldSingleLine = 1, kFieldMultiLine = 2 };

struct FieldDesc {
    std::wstring Name;
    long Command = kFieldSingleLine;
    std::wstring Value;
};

class FieldDescs {
public:
    // A duplicate key raises the collection's error; the parser adds without keys, so one name
    // may appear on several members.
    FieldDesc &Add(const std::wstring &value, long command, const std::wstring &name,
                   const std::wstring &key = L"") {
        return members_.Add(FieldDesc{name, command, value}, key);
    }
    const FieldDesc &Item(long position) const { return members_.Item(position); }
    const FieldDesc &Item(const std::wstring &key) const { return members_.Item(key); }
    long Count() const { return members_.Count(); }
    void Remove(long position) { members_.Remove(position); }

    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }

private:
    lumarc::mail::KeyedCollection<FieldDesc> members_;
};

} // namespace postrider
