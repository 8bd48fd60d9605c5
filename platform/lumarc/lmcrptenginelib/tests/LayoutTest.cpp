// The layout's plain form: awkward texts survive a round trip, every refusal names its line and
// leaves the caller's layout alone, and the field-definition file lists the fields.
#include <ReportLayout.h>

#include <lumarc/CStringText.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace lumarc::report;
using lumarc::testing::Utf8;

// The texts contain what the plain form uses as syntax (tab, line break, backslash) and characters
// outside ASCII, so writing them unescaped or in the wrong encoding would show up. Each column,
// sort and group names one of the fields below, because a reference to an unknown field is refused
// when the form is read back.
ReportLayout AwkwardLayout() {
    ReportLayout layout;
    // In UTF-8 the last four characters take two, two, three and four bytes, which covers each
    // multi-byte length.
    layout.title = L"Open \\ defects\tby owner\nsecond line \x00e9\x0416\x4e2d\U0001F600";
    layout.databaseFields = {{L"Headline", AD_FIELD_TEXT},
                             {L"Owner\tName", AD_FIELD_REFERENCE},
                             {L"\x0417\x0430\x043f\x0438\x0441\x044c", AD_FIELD_INTEGER},
                             {L"Submitted", AD_FIELD_DATE_TIME},
                             {L"back\\slash", AD_FIELD_MASTERSHIP}};
    // The second column has an empty heading and a width of 0, and both must come back as they
    // are. The third spells its field in lower case: names match with case aside, yet the column
    // has to keep its own spelling.
    layout.columns = {{L"Headline", L"Head\\line\n\"<&>\"", 40},
                      {L"\x0417\x0430\x043f\x0438\x0441\x044c", L"", 0},
                      {L"owner\tname", L"Owner", 12}};
    layout.sorts = {{L"Submitted", 2}, {L"Headline", 1}};
    layout.groups = {L"Owner\tName", L"back\\slash"};
    return layout;
}

// The size checks are ASSERTs because the loops index both layouts by the size of `a`. A failed
// ASSERT returns from this helper alone, and the calling test goes on.
void ExpectEqual(const ReportLayout &a, const ReportLayout &b) {
    EXPECT_EQ(Utf8(a.title), Utf8(b.title));
    ASSERT_EQ(a.databaseFields.size(), b.databaseFields.size());
    for (size_t i = 0; i < a.databaseFields.size(); ++i) {
        EXPECT_EQ(Utf8(a.databaseFields[i].name), Utf8(b.databaseFields[i].name));
        EXPECT_EQ(a.databaseFields[i].type, b.databaseFields[i].type);
    }
    ASSERT_EQ(a.columns.size(), b.columns.size());
    for (size_t i = 0; i < a.columns.size(); ++i) {
        EXPECT_EQ(Utf8(a.columns[i].field), Utf8(b.columns[i].field));
        EXPECT_EQ(Utf8(a.columns[i].heading), Utf8(b.columns[i].heading));
        EXPECT_EQ(a.columns[i].width, b.columns[i].width);
    }
    ASSERT_EQ(a.sorts.size(), b.sorts.size());
    for (size_t i = 0; i < a.sorts.size(); ++i) {
        EXPECT_EQ(Utf8(a.sorts[i].field), Utf8(b.sorts[i].field));
        EXPECT_EQ(a.sorts[i].order, b.sorts[i].order);
    }
    ASSERT_EQ(a.groups.size(), b.groups.size());
    for (size_t i = 0; i < a.groups.size(); ++i)
        EXPECT_EQ(Utf8(a.groups[i]), Utf8(b.groups[i]));
}

TEST(LayoutForm, AwkwardTextsSurviveARoundTrip) {
    const ReportLayout layout = AwkwardLayout();
    const std::string bytes = WriteLayout(layout);
    // One entry per line: the tabs and line breaks inside texts are escaped.
    size_t lines = 0;
    for (char ch : bytes)
        lines += ch == '\n';
    // The first line, the title, five fields, three columns, two sorts and two groups make 14. The
    // title and one heading each hold a line break, and each would add a line if written raw.
    EXPECT_EQ(lines, 1u + 1u + 5u + 3u + 2u + 2u);
    EXPECT_EQ(bytes.rfind("LUMARC REPORT LAYOUT 1\n", 0), 0u);

    ReportLayout read;
    CString error;
    ASSERT_TRUE(ParseLayout(bytes, read, error)) << Utf8(error);
    ExpectEqual(layout, read);
    // Writing the parsed layout again must give the same bytes, which also covers anything
    // ExpectEqual does not compare.
    EXPECT_EQ(WriteLayout(read), bytes);
}

TEST(LayoutForm, ReadsHandWrittenFormWithCommentsAndBlankLines) {
    // The group and the column stand before the fields they name, so names can be checked against
    // the fields only once the whole form is read. A column line holds field, width and heading,
    // in that order.
    const std::string bytes = "LUMARC REPORT LAYOUT 1\n"
                              "# made by hand\n"
                              "\n"
                              "group\tstate\n"
                              "column\tID\t8\tNumber\n"
                              "field\tid\t8\n"
                              "field\tState\t9\n"
                              "sort\tID\tdescending\n"
                              "title\tA \\\\ b"; // no line break after the last entry
    ReportLayout layout;
    CString error;
    ASSERT_TRUE(ParseLayout(bytes, layout, error)) << Utf8(error);
    // The C++ literal puts two backslashes into the form, and they read back as one.
    EXPECT_EQ(Utf8(layout.title), "A \\ b");
    ASSERT_EQ(layout.databaseFields.size(), 2u);
    EXPECT_EQ(layout.databaseFields[1].type, AD_FIELD_STATE);
    ASSERT_EQ(layout.columns.size(), 1u);
    EXPECT_EQ(Utf8(layout.columns[0].heading), "Number");
    EXPECT_EQ(layout.columns[0].width, 8);
    ASSERT_EQ(layout.sorts.size(), 1u);
    EXPECT_EQ(layout.sorts[0].order, 2);
    ASSERT_EQ(layout.groups.size(), 1u);
    // The group keeps the spelling of its own line, not the field's "State".
    EXPECT_EQ(Utf8(layout.groups[0]), "state");
}

std::string Repeated(const std::string &line, size_t count) {
    std::string out;
    out.reserve(line.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += line;
    return out;
}

// Each name is different, since a repeated field is refused in its own right and would hide the
// effect of the count.
std::string ManyFields(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += "field\tf" + std::to_string(i) + "\t1\n";
    return out;
}

TEST(LayoutForm, RefusesUnsoundInputNamingTheLine) {
    const std::string head = "LUMARC REPORT LAYOUT 1\nfield\tA\t1\nfield\tB\t3\n";
    struct Case {
        const char *what;
        std::string bytes;
        const char *line;
    };
    const Case cases[] = {
        {"empty", "", "Line 1:"},
        {"another first line", "LUMARC REPORT LAYOUT 2\ntitle\tx\n", "Line 1:"},
        {"first line with a carriage return", "LUMARC REPORT LAYOUT 1\r\n", "Line 1:"},
        {"unknown keyword", head + "colour\tA\n", "Line 4:"},
        {"keyword in capitals", head + "Title\tx\n", "Line 4:"},
        {"bad escape", head + "\n# c\ntitle\ta\\x\n", "Line 6:"},
        {"trailing backslash", head + "title\ta\\\n", "Line 4:"},
        {"missing value", head + "column\tA\t4\n", "Line 4:"},
        {"extra value", head + "group\tA\tB\n", "Line 4:"},
        {"width not a number", head + "column\tA\twide\tx\n", "Line 4:"},
        {"negative width", head + "column\tA\t-1\tx\n", "Line 4:"},
        {"huge width", head + "column\tA\t99999999999\tx\n", "Line 4:"},
        {"one beyond the widest column",
         head + "column\tA\t" + std::to_string(kMaxColumnWidth + 1) + "\tx\n", "Line 4:"},
        {"unknown field type", head + "field\tC\t13\n", "Line 4:"},
        {"empty field type", head + "field\tC\t\n", "Line 4:"},
        {"empty field name", head + "field\t\t1\n", "Line 4:"},
        {"bad sort order", head + "sort\tA\tup\n", "Line 4:"},
        {"column of no field", head + "title\tt\ncolumn\tZ\t1\tz\n", "Line 5:"},
        {"sort of no field", head + "sort\tZ\tascending\n", "Line 4:"},
        {"group of no field", head + "group\tZ\n", "Line 4:"},
        {"field twice (case aside)", head + "field\ta\t2\n", "Line 4:"},
        {"column twice", head + "column\tA\t1\tx\ncolumn\ta\t2\ty\n", "Line 5:"},
        {"sort twice", head + "sort\tB\tascending\nsort\tB\tdescending\n", "Line 5:"},
        {"group twice", head + "group\tA\ngroup\tA\n", "Line 5:"},
        {"title twice", head + "title\tx\ntitle\ty\n", "Line 5:"},
        {"invalid UTF-8",
         head + "title\ta\xff"
                "b\n",
         "Line 4:"},
        {"overlong UTF-8", head + "title\t\xc0\xaf\n", "Line 4:"},
        {"NUL character", head + std::string("title\ta\0b\n", 10), "Line 4:"},
        {"too many fields", "LUMARC REPORT LAYOUT 1\n" + ManyFields(kMaxLayoutEntries + 1),
         "Line 1002:"},
        {"too many bytes",
         "LUMARC REPORT LAYOUT 1\n" + Repeated("# filler 123456\n", kMaxLayoutBytes / 16),
         "Line 1048576:"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        ReportLayout layout;
        // Several cases fail after a valid title line has been read, so this value survives only
        // if the parser leaves the caller's layout alone until the whole form is accepted.
        layout.title = L"untouched";
        CString error;
        EXPECT_FALSE(ParseLayout(each.bytes, layout, error));
        EXPECT_EQ(Utf8(error).rfind(each.line, 0), 0u) << Utf8(error);
        EXPECT_EQ(Utf8(layout.title), "untouched");
    }
    // A width is refused naming its column's field.
    ReportLayout layout;
    CString error;
    // This width fits an int, unlike the 99999999999 above, so it is refused for exceeding the
    // widest column and not for failing to convert.
    EXPECT_FALSE(ParseLayout(head + "column\tB\t2000000000\tx\n", layout, error));
    EXPECT_NE(Utf8(error).find("the width of \"B\""), std::string::npos) << Utf8(error);
}

TEST(LayoutForm, TheBoundsThemselvesAreAccepted) {
    std::string bytes = "LUMARC REPORT LAYOUT 1\n" + ManyFields(kMaxLayoutEntries);
    // One long comment line fills the text up to the byte bound, with one byte left for its line
    // break. It adds no entry, so both bounds are met exactly in the same input.
    bytes += std::string(kMaxLayoutBytes - bytes.size() - 1, '#') + "\n";
    ASSERT_EQ(bytes.size(), kMaxLayoutBytes);
    ReportLayout layout;
    CString error;
    ASSERT_TRUE(ParseLayout(bytes, layout, error)) << Utf8(error);
    EXPECT_EQ(layout.databaseFields.size(), kMaxLayoutEntries);
}

TEST(LayoutForm, FieldDefinitionsListEachFieldWithItsTypeNumber) {
    const std::string bytes = WriteFieldDefinitions({{L"Headline", AD_FIELD_TEXT},
                                                     {L"a\tb", AD_FIELD_DATE_TIME},
                                                     {L"\x00c9tat", AD_FIELD_STATE}});
    // There is no first line as in a layout, and a tab inside a name is escaped so that the tab
    // before the type number stays the one separator.
    EXPECT_EQ(bytes, "Headline\t1\na\\tb\t4\n\xc3\x89tat\t9\n");
    EXPECT_EQ(WriteFieldDefinitions({}), "");
}

} // namespace
