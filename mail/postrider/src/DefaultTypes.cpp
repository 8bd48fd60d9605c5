// Loading and saving one record type's reply defaults.
#include "DefaultTypes.h"

#include "MRegistry.h"

namespace postrider {

// Stores and reads back one record type's reply defaults through the registry helpers; a flag
// travels as the text "True" or "False", so Load understands what Save wrote.
bool DefaultType::Save(const std::wstring &Config) const {
    bool written = WriteTypeSetting(Config, Name, L"Action", Action);
    // The write stands left of && so that it still runs after an earlier one failed.
    written = WriteTypeSetting(Config, Name, L"Field", Field) && written;
    written = WriteTypeSetting(Config, Name, L"IsDiscussion", IsDiscussion ? L"True" : L"False") &&
              written;
    return WriteTypeSetting(Config, Name, L"IsReply", IsReply ? L"True" : L"False") && written;
}

void DefaultType::Load(const std::wstring &Config, const std::wstring &TypeName) {
    Name = TypeName;
    Action = GetTypeSetting(Config, TypeName, L"Action");
    Field = GetTypeSetting(Config, TypeName, L"Field");
    IsDiscussion = GetTypeSetting(Config, TypeName, L"IsDiscussion") == L"True";
    IsReply = GetTypeSetting(Config, TypeName, L"IsReply") == L"True";
}

} // namespace postrider
