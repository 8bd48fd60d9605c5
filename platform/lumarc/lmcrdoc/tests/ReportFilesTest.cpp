// The report format's designer files: temporary names made safely in their folder, the report
// file written and read back (never through a link, never larger than a layout may be, never an
// unsound layout), the field-definition file, and what a report of a format prints.
#include "lmcrdoc.h"

#include "lumarc/CStringText.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumarc::report::LayoutColumn;
using lumarc::report::LayoutSort;
using lumarc::report::ReportLayout;
using lumarc::testing::MakeScratchDir;
using lumarc::testing::ReadFile;
using lumarc::testing::Utf8;
using lumarc::testing::Wide;
using lumarc::testing::WriteFile;

using OwnedFormat = std::unique_ptr<CReportFormat>;

// A Defect format of three fields, a sort key and a group, without a layout.
OwnedFormat DefectFormat() {
    OwnedFormat format(BuildReportFormat(nullptr, L"Test designer"));
    format->SetEntityDefName(L"Defect");
    // The helper returns a value, so it can use only the EXPECT checks; the ASSERT ones need a
    // function returning void.
    EXPECT_EQ(format->AddField(L"id", AD_FIELD_DISPLAY_ID, 13, L"Number"), 1);
    EXPECT_EQ(format->AddField(L"severity", AD_FIELD_TEXT, 0, L""), 1);
    EXPECT_EQ(format->AddField(L"headline", AD_FIELD_TEXT, 40, L"What"), 1);
    EXPECT_TRUE(format->AddSortField(L"headline", CReportFormat::SortDescending));
    EXPECT_TRUE(format->AddGroupField(L"severity"));
    return format;
}

// The cast is not checked. It holds for formats made by BuildReportFormat, but must not be used on
// a plain CReportFormat.
CCrystalReportFormat &Designed(const OwnedFormat &format) {
    return *static_cast<CCrystalReportFormat *>(format.get());
}

// A designer layout over the Defect fields above plus "customer", which the format lacks.
ReportLayout DesignerLayout() {
    ReportLayout layout;
    // The title holds an accented letter, a tab and a Chinese character. The tab also separates
    // the parts of a layout line, so the title survives only if the writer and the parser treat it
    // specially.
    layout.title = L"Defects by severity \u00e9\t\u4e2d";
    layout.databaseFields = {{L"id", AD_FIELD_DISPLAY_ID},
                             {L"severity", AD_FIELD_TEXT},
                             {L"headline", AD_FIELD_TEXT},
                             {L"customer", AD_FIELD_REFERENCE}};
    // The three columns are in another order than the format's fields, leave out severity, and
    // include a heading that ends in a backslash.
    layout.columns = {
        {L"headline", L"Headline\\", 50}, {L"customer", L"Customer", 10}, {L"id", L"", 0}};
    // The missing customer field is first among both sorts and groups, so dropping it must move
    // the next key up and not cut the list short.
    layout.sorts = {{L"customer", CReportFormat::SortAscending},
                    {L"id", CReportFormat::SortDescending}};
    layout.groups = {L"customer", L"severity"};
    return layout;
}

std::string LayoutBytes(const std::vector<BYTE> &bytes) {
    // The bytes are turned into a string so that they can be compared directly with what
    // WriteLayout returns and ReadFile reads.
    return std::string(bytes.begin(), bytes.end());
}

// A new temporary report file in `folder`.
CString TempFile(const CReportFormat &format, const std::string &folder, const wchar_t *ext) {
    CString path;
    EXPECT_TRUE(format.MakeTempFile(Wide(folder), ext, path));
    return path;
}

TEST(TempFiles, EachCallMakesAnEmptyFileOfItsOwnReadableByTheOwnerAlone) {
    const std::string folder = MakeScratchDir("work");
    OwnedFormat format = DefectFormat();
    // A narrow umask must not leave the file unwritable for the designer, nor a wide one open it.
    const mode_t saved = ::umask(0277);
    // The checks up to the restored umask are EXPECT, not ASSERT. An ASSERT would leave the test
    // early and keep the changed umask for the rest of the process.
    CString first, second, third;
    // Under umask 0277 a file created with mode 0600 comes out as 0400, so the expected 0600 is
    // reached only if the mode is set explicitly afterwards.
    EXPECT_TRUE(format->MakeTempFile(Wide(folder), L"rpt", first));
    ::umask(0000);
    // With umask 0 nothing is masked off, so a file created with a wide mode would stay open to
    // others. The closing slash on the folder must make no difference.
    EXPECT_TRUE(format->MakeTempFile(Wide(folder + "/"), L"rpt", second));
    EXPECT_TRUE(format->MakeTempFile(Wide(folder), L".ttx", third));
    ::umask(saved);

    EXPECT_NE(first, second);
    for (const CString &path : {first, second, third}) {
        const fs::path file(Utf8(path));
        // Both sides are made canonical, so a doubled slash or a link in the path of the scratch
        // folder does not count as a difference.
        EXPECT_EQ(fs::canonical(file.parent_path()), fs::canonical(folder)) << file;
        EXPECT_EQ(file.filename().string().rfind("lmrpt-", 0), 0u) << file;
        struct stat status {};
        // lstat looks at the entry itself, so a link to a regular file would not pass the check
        // that follows.
        ASSERT_EQ(::lstat(file.c_str(), &status), 0) << file;
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // The mask 07777 takes in the set-id and sticky bits too, so none of those may be set
        // either.
        EXPECT_EQ(status.st_mode & 07777, 0600u) << file;
        EXPECT_EQ(status.st_size, 0);
    }
    EXPECT_EQ(fs::path(Utf8(first)).extension(), ".rpt");
    EXPECT_EQ(fs::path(Utf8(third)).extension(), ".ttx");
    // Three calls must leave exactly three entries; a helper file left behind would raise the
    // count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

TEST(TempFiles, NoFileIsMadeOutsideAnExistingFolderOrWithANameThatLeavesIt) {
    const std::string home = MakeScratchDir("home");
    const std::string folder = home + "/work";
    fs::create_directory(folder);
    OwnedFormat format = DefectFormat();
    // The inputs fail in the folder (missing, empty, or a plain file) or in the extension (empty,
    // null, or holding a separator that could lead out of the folder).
    const struct {
        std::string folder;
        const wchar_t *extension;
    } refused[] = {
        {home + "/missing", L"rpt"}, {"", L"rpt"},           {folder, L"/../../x"},
        {folder, L"../x"},           {folder, L"r/t"},       {folder, L""},
        {folder, nullptr},           {folder, L"rpt\\..\\"}, {home + "/file", L"rpt"},
    };
    // This file must exist before the loop runs, or the last case would only repeat the one with a
    // missing folder.
    WriteFile(home + "/file", "a plain file, not a folder");
    for (const auto &input : refused) {
        // The path starts with text in it, so the check that it is empty proves that a refusal
        // clears it.
        CString path = L"left over";
        EXPECT_FALSE(format->MakeTempFile(Wide(input.folder), input.extension, path))
            << input.folder << " " << (input.extension ? Utf8(input.extension) : "(null)");
        EXPECT_TRUE(path.IsEmpty());
    }
    CString path;
    EXPECT_FALSE(format->MakeTempFile(nullptr, L"rpt", path));
    EXPECT_TRUE(fs::is_empty(folder));
    // The two entries are the work folder and the plain file, so no extension with ".." managed to
    // create anything one level up.
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 2);
}

TEST(ReportFile, AFormatWithoutALayoutWritesNothingAndSaysNoError) {
    const std::string folder = MakeScratchDir("work");
    OwnedFormat format = DefectFormat();
    const CString path = TempFile(*format, folder, L"rpt");
    WriteFile(Utf8(path), "kept");
    // The stale text shows that the call clears the error. A false result with an empty error
    // means there was nothing to write, which a caller must be able to tell from a failed write.
    CString error = L"stale";
    EXPECT_FALSE(Designed(format).WriteReportFile(path, error));
    EXPECT_TRUE(error.IsEmpty()) << Utf8(error);
    // The content is still there, so the absence of a layout must be noticed before the file is
    // opened for truncation.
    EXPECT_EQ(ReadFile(Utf8(path)), "kept");
}

TEST(ReportFile, ALayoutWrittenOutReadsBackByteForByte) {
    const std::string folder = MakeScratchDir("work");
    OwnedFormat format = DefectFormat();
    const std::string bytes = lumarc::report::WriteLayout(DesignerLayout());
    ASSERT_FALSE(bytes.empty());
    Designed(format).SetLayout(bytes.data(), bytes.size());

    const CString path = TempFile(*format, folder, L"rpt");
    // A longer earlier content must not survive behind the layout.
    WriteFile(Utf8(path), std::string(bytes.size() * 2, '#'));
    CString error;
    ASSERT_TRUE(Designed(format).WriteReportFile(path, error)) << Utf8(error);
    EXPECT_EQ(ReadFile(Utf8(path)), bytes);

    OwnedFormat readBack = DefectFormat();
    ASSERT_TRUE(Designed(readBack).ReadReportFile(path));
    // The bytes are compared, not the parsed parts, so the format has to keep the file's content
    // exactly as it was read.
    EXPECT_EQ(LayoutBytes(Designed(readBack).GetLayout()), bytes);
    // Reading a layout takes only the layout: the fields and keys stay the format's.
    EXPECT_EQ(readBack->GetFieldCount(), 3);
    // The layout in the file names two groups and the format has one, so a count of 1 shows that
    // the layout's groups were not copied into the format.
    EXPECT_EQ(readBack->GetGroupCount(), 1);
}

TEST(ReportFile, ALinkOrSomethingOtherThanAPlainFileIsNeitherWrittenNorRead) {
    const std::string folder = MakeScratchDir("work");
    OwnedFormat format = DefectFormat();
    const std::string bytes = lumarc::report::WriteLayout(DesignerLayout());
    // The format needs a layout here; without one WriteReportFile would return false before the
    // kind of file mattered.
    Designed(format).SetLayout(bytes.data(), bytes.size());

    // A link planted where the report file is expected, pointing at a file of the person's.
    const std::string target = folder + "/precious.txt";
    WriteFile(target, "precious");
    const std::string link = folder + "/lmrpt-planted.rpt";
    fs::create_symlink(target, link);
    const std::string fifo = folder + "/lmrpt-fifo.rpt";
    // Opening a FIFO normally waits until its other end is opened, and nobody does that here. The
    // refusal therefore also has to come without blocking.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A link to where nothing is yet: writing must not make the file it points at.
    const std::string dangling = folder + "/lmrpt-dangling.rpt";
    fs::create_symlink(folder + "/made-through-a-link", dangling);

    for (const std::string &path : {link, fifo, folder, dangling}) {
        CString error;
        EXPECT_FALSE(Designed(format).WriteReportFile(Wide(path), error)) << path;
        // Unlike the case of a format without a layout, each of these refusals must come with a
        // message.
        EXPECT_FALSE(error.IsEmpty()) << path;
    }
    EXPECT_EQ(ReadFile(target), "precious");
    EXPECT_FALSE(fs::exists(folder + "/made-through-a-link"));

    // The same refusal on reading: a link to a sound layout is not taken.
    WriteFile(target, bytes);
    // This format starts without a layout, so the final check for an empty one shows that no
    // refused read left anything behind.
    OwnedFormat other = DefectFormat();
    for (const std::string &path : {link, fifo, folder})
        EXPECT_FALSE(Designed(other).ReadReportFile(Wide(path))) << path;
    EXPECT_TRUE(Designed(other).GetLayout().empty());
}

TEST(ReportFile, AnUnsoundOrOversizedFileLeavesTheFormatAsItWas) {
    const std::string folder = MakeScratchDir("work");
    OwnedFormat format = DefectFormat();
    const std::string kept = lumarc::report::WriteLayout(DesignerLayout());
    Designed(format).SetLayout(kept.data(), kept.size());

    // Sound lines padded with comments beyond the size a layout may have.
    std::string oversized = kept;
    const std::string comment = "# " + std::string(1000, 'x') + "\n";
    // Each comment line adds 1003 bytes, so the loop stops at most that far above the limit. The
    // lines before the padding are a sound layout, which leaves the size as the reason for
    // refusal.
    while (oversized.size() <= lumarc::report::kMaxLayoutBytes)
        oversized += comment;
    const struct {
        const char *what;
        std::string content;
    } refused[] = {
        {"empty", ""},
        {"not a layout", "hello\n"},
        {"a layout cut after its first line", "LUMARC REPORT LAYOUT 1\ncolumn\theadline\t"},
        {"binary", std::string("\0\xff\x4c\x52\0\n", 6)},
        {"over the size limit", oversized},
    };
    for (const auto &file : refused) {
        // The case's description doubles as the file name, so it must not contain a slash.
        const std::string path = folder + "/" + file.what + ".rpt";
        WriteFile(path, file.content);
        EXPECT_FALSE(Designed(format).ReadReportFile(Wide(path))) << file.what;
        // The old layout is checked after every file, so a read that replaced it before finding
        // the fault would be caught at the case that did it.
        EXPECT_EQ(LayoutBytes(Designed(format).GetLayout()), kept) << file.what;
    }
    EXPECT_FALSE(Designed(format).ReadReportFile(Wide(folder + "/missing.rpt")));
    EXPECT_FALSE(Designed(format).ReadReportFile(nullptr));
    EXPECT_EQ(LayoutBytes(Designed(format).GetLayout()), kept);
}

TEST(FieldDefinitionFile, HoldsOneLinePerFieldOfTheFormatInItsOrder) {
    const std::string folder = MakeScratchDir("work");
    OwnedFormat format = DefectFormat();
    const CString path = TempFile(*format, folder, L"ttx");
    ASSERT_TRUE(Designed(format).WriteTtxFile(path));
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(Utf8(path)));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Each line is the field's name, a tab and the number of its type. Width and heading do
        // not appear in this file.
        const CReportFldDscr *field = format->GetFieldDscr(i);
        EXPECT_EQ(lines[i], Utf8(field->GetName()) + "\t" + std::to_string(field->GetType()));
    }
    // The path of a folder cannot be opened as a file to write, and this has to come back as
    // false.
    EXPECT_FALSE(Designed(format).WriteTtxFile(Wide(folder)));
}

// What a report prints, by what the format holds.
TEST(ReportLayoutOf, TakesTheDesignerLayoutWhenSoundElseTheFormatsOwnFields) {
    // These bytes begin with a zero and are no layout text, so SetLayout stores something that can
    // only be found unsound when the report's layout is worked out.
    std::vector<BYTE> junk = {0x00, 0xFF, 0x4C, 0x52, 0x00, 0x0A};
    const std::string designed = lumarc::report::WriteLayout(DesignerLayout());
    struct Case {
        const char *what;
        bool plainClass;
        const wchar_t *title;
        // An empty string means that no layout is set on the format.
        std::string layout;
        // What is expected.
        const wchar_t *printedTitle;
        std::vector<LayoutColumn> columns;
        std::vector<LayoutSort> sorts;
        std::vector<CString> groups;
    };
    // Without a usable layout each field becomes a column in the format's order, with its own
    // heading and width; severity keeps its empty heading and width 0.
    const std::vector<LayoutColumn> ownColumns = {
        {L"id", L"Number", 13}, {L"severity", L"", 0}, {L"headline", L"What", 40}};
    const std::vector<LayoutSort> ownSorts = {{L"headline", CReportFormat::SortDescending}};
    // An empty title falls back to the record type's name, Defect. In the last case the layout's
    // title wins over "Ignored", the columns headline, customer, id become headline, id, the sorts
    // keep only id descending, and the groups keep only severity.
    const Case cases[] = {
        {"no layout, no title", false, L"", "", L"Defect", ownColumns, ownSorts, {L"severity"}},
        {"no layout, a title", false, L"Mine", "", L"Mine", ownColumns, ownSorts, {L"severity"}},
        {"a plain format", true, L"Plain", "", L"Plain", ownColumns, ownSorts, {L"severity"}},
        {"unsound layout bytes",
         false,
         L"",
         std::string(junk.begin(), junk.end()),
         L"Defect",
         ownColumns,
         ownSorts,
         {L"severity"}},
        // The designer's choices, less what names the customer field the format lacks.
        {"a sound layout",
         false,
         L"Ignored",
         designed,
         L"Defects by severity \u00e9\t\u4e2d",
         {{L"headline", L"Headline\\", 50}, {L"id", L"", 0}},
         {{L"id", CReportFormat::SortDescending}},
         {L"severity"}},
    };
    for (const Case &c : cases) {
        OwnedFormat format = DefectFormat();
        if (c.plainClass) {
            // The base class has no layout at all. It gets the same fields and keys as
            // DefectFormat(), so the same expected columns apply; reset frees the format built
            // just above.
            format.reset(new CReportFormat());
            format->SetEntityDefName(L"Defect");
            format->AddField(L"id", AD_FIELD_DISPLAY_ID, 13, L"Number");
            format->AddField(L"severity", AD_FIELD_TEXT, 0, L"");
            format->AddField(L"headline", AD_FIELD_TEXT, 40, L"What");
            format->AddSortField(L"headline", CReportFormat::SortDescending);
            format->AddGroupField(L"severity");
        }
        format->SetTitle(c.title);
        // The plain format's case has no layout, so the unchecked cast in Designed() is never
        // applied to an object of the base class.
        if (!c.layout.empty())
            Designed(format).SetLayout(c.layout.data(), c.layout.size());

        const ReportLayout layout = ReportLayoutOf(*format);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layout.title, CString(c.printedTitle));
        // The sizes are asserted before the loops index both lists, so a short result fails the
        // test instead of being read past its end.
        ASSERT_EQ(layout.columns.size(), c.columns.size());
        for (size_t i = 0; i < c.columns.size(); ++i) {
            EXPECT_EQ(layout.columns[i].field, c.columns[i].field);
            EXPECT_EQ(layout.columns[i].heading, c.columns[i].heading);
            EXPECT_EQ(layout.columns[i].width, c.columns[i].width);
        }
        ASSERT_EQ(layout.sorts.size(), c.sorts.size());
        for (size_t i = 0; i < c.sorts.size(); ++i) {
            EXPECT_EQ(layout.sorts[i].field, c.sorts[i].field);
            EXPECT_EQ(layout.sorts[i].order, c.sorts[i].order);
        }
        EXPECT_EQ(layout.groups, c.groups);
        // The report's source offers the format's fields, so the layout names exactly those.
        ASSERT_EQ(layout.databaseFields.size(), 3u);
        // The designer's layout lists four database fields, yet three are expected: customer is
        // gone, while severity stays although no column shows it.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(layout.databaseFields[i].name, format->GetFieldDscr(i)->GetName());
            EXPECT_EQ(layout.databaseFields[i].type, format->GetFieldDscr(i)->GetType());
        }
        // What is printed is itself a sound layout.
        ReportLayout parsed;
        CString error;
        // Writing the result and parsing it again catches a column or key that names a field
        // missing from the layout's own field list.
        EXPECT_TRUE(lumarc::report::ParseLayout(lumarc::report::WriteLayout(layout), parsed, error))
            << Utf8(error);
    }
}

} // namespace
