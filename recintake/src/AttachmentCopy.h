// What an import reads of the files its packets name as attachments: only a regular file
// inside the folder the host named for the import, no larger than the limit. The file is
// opened once, checked through that open descriptor (so it cannot be swapped for a link, a
// device or a FIFO between the check and the read) and copied into a private folder, from
// which the record takes it under the original's base name.
#pragma once

#include "lumarc/private_folder.h"

#include <cstdint>
#include <string>

namespace recintake {

// Largest attachment file an import takes, in bytes.
constexpr std::int64_t kAttachmentSizeLimit = 64ll * 1024 * 1024;

class AttachmentCopy {
public:
    enum class Outcome { kCopied, kUnreadable, kOutsideFolder, kNotRegular, kTooLarge };

    // `folder` is the import's folder; `named` the packet's path, relative to it or absolute.
    AttachmentCopy(const std::wstring &folder, const std::wstring &named);
    AttachmentCopy(const AttachmentCopy &) = delete;
    AttachmentCopy &operator=(const AttachmentCopy &) = delete;

    Outcome Result() const { return m_outcome; }
    // The private copy, when copied.
    const std::wstring &Path() const { return m_path; }

private:
    Outcome Copy(const std::string &folder, const std::string &named);

    lumarc::win::PrivateFolder m_folder{"recintake"};
    std::wstring m_path;
    Outcome m_outcome;
};

} // namespace recintake
