// The report format's designer files: temporary names, the report file (the layout's plain
// form) and the field-definition file (see CReportFormat.h), and what a report of a format
// prints. The files live in a folder other people may write to, so every open refuses to follow
// a link or to wait on anything but a plain file.
#include "CReportFormat.h"
#include "lmcrdoc.h"

#include "lumarc/ReplacingFile.h"
#include "lumarc/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using lumarc::report::LayoutColumn;
using lumarc::report::LayoutField;
using lumarc::report::LayoutSort;
using lumarc::report::ReportLayout;

// An open file descriptor, closed when it goes.
class OpenFile {
public:
    explicit OpenFile(int fd = -1) : m_fd(fd) {}
    ~OpenFile() { Reset(-1); }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    void Reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Opens `path` (never through a link, never blocking on a FIFO or device) and checks that it is
// a plain file; 0 or the errno of the failure.
int OpenPlainFile(const wchar_t *path, int flags, OpenFile &file) {
    const std::string name = lumarc::text::ToUtf8(path);
    file.Reset(::open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file.IsOpen())
        return errno;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EINVAL;
    const int mode = ::fcntl(file.Get(), F_GETFL);
    if (mode < 0 || ::fcntl(file.Get(), F_SETFL, mode & ~O_NONBLOCK) != 0)
        return errno;
    return 0;
}

// Replaces the plain file `path` by one holding `bytes`, through the one replacing writer; a
// link where the file should be is refused. FALSE with `error` saying why.
BOOL WritePlainFile(const wchar_t *path, const std::string &bytes, CString &error) {
    error.Empty();
    if (path == nullptr || *path == L'\0') {
        error = L"No file name was given.";
        return FALSE;
    }
    const std::string target = lumarc::text::ToUtf8(path);
    if (const int failure =
            lumarc::files::ReplaceFileRefusingLinks(target, bytes.data(), bytes.size())) {
        error.Format(L"%s: %S", path, lumarc::files::FailureReason(target, failure).c_str());
        return FALSE;
    }
    return TRUE;
}

// The plain file's bytes, at most `limit` of them. FALSE when it cannot be read or is larger.
BOOL ReadPlainFile(const wchar_t *path, size_t limit, std::string &bytes) {
    if (path == nullptr || *path == L'\0')
        return FALSE;
    OpenFile file;
    if (OpenPlainFile(path, O_RDONLY, file) != 0)
        return FALSE;
    std::string content;
    char piece[64 * 1024];
    // One byte beyond the limit shows the file is too large; nothing more is read.
    while (content.size() <= limit) {
        const ssize_t got = ::read(file.Get(), piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FALSE;
        if (got == 0)
            break;
        content.append(piece, static_cast<size_t>(got));
    }
    if (content.size() > limit)
        return FALSE;
    bytes.swap(content);
    return TRUE;
}

// An extension of letters, digits, '_' and '-' (a leading dot is allowed and dropped), so the
// name made with it stays in its folder.
bool SoundExtension(const wchar_t *extension, CString &plain) {
    if (extension == nullptr)
        return false;
    if (*extension == L'.')
        ++extension;
    if (*extension == L'\0' || std::wcslen(extension) > 16)
        return false;
    for (const wchar_t *c = extension; *c != L'\0'; ++c) {
        const bool letterOrDigit =
            (*c >= L'a' && *c <= L'z') || (*c >= L'A' && *c <= L'Z') || (*c >= L'0' && *c <= L'9');
        if (!letterOrDigit && *c != L'_' && *c != L'-')
            return false;
    }
    plain = extension;
    return true;
}

std::vector<LayoutField> FieldsOf(const CReportFormat &format) {
    std::vector<LayoutField> fields;
    for (int i = 0; i < format.GetFieldCount(); ++i) {
        const CReportFldDscr *field = format.GetFieldDscr(i);
        fields.push_back({field->GetName(), field->GetType()});
    }
    return fields;
}

// The layout the designer saved, when the format holds a sound one.
bool SavedLayout(const CReportFormat &format, ReportLayout &layout) {
    const auto *designed =
        DYNAMIC_DOWNCAST(CCrystalReportFormat, const_cast<CReportFormat *>(&format));
    if (designed == nullptr || designed->GetLayout().empty())
        return false;
    const std::vector<BYTE> &bytes = designed->GetLayout();
    CString error;
    return lumarc::report::ParseLayout(std::string(bytes.begin(), bytes.end()), layout, error) !=
           FALSE;
}

} // namespace

BOOL CReportFormat::MakeTempFile(const wchar_t *folder, const wchar_t *extension,
                                 CString &path) const {
    path.Empty();
    CString plainExtension;
    if (folder == nullptr || *folder == L'\0' || !SoundExtension(extension, plainExtension))
        return FALSE;
    CString prefix = folder;
    if (prefix.Right(1) != L"/")
        prefix += L"/";
    std::random_device random;
    for (int attempt = 0; attempt < 32; ++attempt) {
        CString candidate;
        candidate.Format(L"%slmrpt-%08x%08x.%s", prefix.GetString(), random(), random(),
                         plainExtension.GetString());
        OpenFile file(::open(lumarc::text::ToUtf8(candidate.GetString()).c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.IsOpen()) {
            if (errno == EEXIST)
                continue;
            return FALSE;
        }
        // The person's umask may take more away; the file must stay writable by its owner.
        if (::fchmod(file.Get(), 0600) != 0)
            return FALSE;
        path = candidate;
        return TRUE;
    }
    return FALSE;
}

BOOL CCrystalReportFormat::WriteReportFile(const wchar_t *path, CString &error) const {
    error.Empty();
    if (m_layout.empty())
        return FALSE;
    return WritePlainFile(path, std::string(m_layout.begin(), m_layout.end()), error);
}

BOOL CCrystalReportFormat::ReadReportFile(const wchar_t *path) {
    std::string bytes;
    if (!ReadPlainFile(path, lumarc::report::kMaxLayoutBytes, bytes))
        return FALSE;
    ReportLayout layout;
    CString error;
    if (!lumarc::report::ParseLayout(bytes, layout, error))
        return FALSE;
    // The bytes stay as the designer saved them: columns on fields the format has lost are kept
    // and only left out when the report prints.
    SetLayout(bytes.data(), bytes.size());
    return TRUE;
}

BOOL CCrystalReportFormat::WriteTtxFile(const wchar_t *path) const {
    CString error;
    return WritePlainFile(path, lumarc::report::WriteFieldDefinitions(FieldsOf(*this)), error);
}

ReportLayout ReportLayoutOf(const CReportFormat &format) {
    ReportLayout layout;
    if (SavedLayout(format, layout)) {
        auto lost = [&](const CString &field) { return !format.FieldExists(field); };
        layout.columns.erase(std::remove_if(layout.columns.begin(), layout.columns.end(),
                                            [&](const LayoutColumn &c) { return lost(c.field); }),
                             layout.columns.end());
        layout.sorts.erase(std::remove_if(layout.sorts.begin(), layout.sorts.end(),
                                          [&](const LayoutSort &s) { return lost(s.field); }),
                           layout.sorts.end());
        layout.groups.erase(std::remove_if(layout.groups.begin(), layout.groups.end(), lost),
                            layout.groups.end());
    } else {
        layout.title = format.GetTitle();
        for (int i = 0; i < format.GetFieldCount(); ++i) {
            const CReportFldDscr *field = format.GetFieldDscr(i);
            layout.columns.push_back({field->GetName(), field->GetHeading(), field->GetWidth()});
        }
        for (int i = 0; i < format.GetSortCount(); ++i) {
            LayoutSort sort;
            format.GetSortField(i, sort.field, sort.order);
            layout.sorts.push_back(sort);
        }
        for (int i = 0; i < format.GetGroupCount(); ++i)
            layout.groups.push_back(format.GetGroupField(i));
    }
    // The source of the report offers the format's fields, whatever the layout last knew.
    layout.databaseFields = FieldsOf(format);
    if (layout.title.IsEmpty())
        layout.title = format.GetEntityDefName();
    return layout;
}
