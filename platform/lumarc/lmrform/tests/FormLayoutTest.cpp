// The layout blocks of stored forms as the sheet reads them: what a block lays out, what it
// leaves out, and the blocks it refuses with the message that says why.
#include "SheetFixture.h"

#include <string>

namespace lmrform_testing {
namespace {

using lumarc::metadata::testing::MessageOf;

// Puts an eight-byte header before the text: the four-byte mark, the version byte and three zero
// bytes. The zeros come from a counted string because a plain literal would end at the first of
// them.
std::string Block(const std::string &text, unsigned char version = 1) {
    return std::string("FORM") + static_cast<char>(version) + std::string(3, '\0') + text;
}

// Each page as "caption:field,field".
std::vector<std::string> Described(const RFormLayout &layout) {
    std::vector<std::string> pages;
    for (const RFormPage &page : layout.Pages()) {
        std::string text = Narrow(page.caption.GetString()) + ":";
        for (size_t i = 0; i < page.fields.size(); ++i)
            text += (i ? "," : "") + Narrow(page.fields[i].GetString());
        // A page without fields still gives its caption and a colon, such as "Empty:", so the
        // cases can tell a kept page from a dropped one.
        pages.push_back(text);
    }
    return pages;
}

class FormLayoutTest : public SheetTest {
protected:
    RFormLayout Read(const std::string &block) {
        // Pointer and size are passed together, so bytes after a NUL in the block still reach the
        // reader.
        return RFormLayout::FromBlock(reinterpret_cast<const unsigned char *>(block.data()),
                                      block.size(), GetEntityDef(alice_, L"Defect"), L"Probe");
    }
};

struct Readable {
    const char *name;
    std::string text;
    std::vector<std::string> pages;
};

TEST_F(FormLayoutTest, ReadsPagesAndFieldsAndLeavesOutWhatTheRecordTypeLacks) {
    // The expected names also pin the spelling: a line that says SEVERITY or Headline must match
    // without case and come out as the record type spells it.
    const Readable cases[] = {
        {"two pages, CR LF line ends, blank lines",
         "page\tMain\r\nfield\theadline\r\n\r\nfield\tSEVERITY\r\npage\tMore\nfield\tpriority\n",
         {"Main:headline,severity", "More:priority"}},
        {"fields before any page go on a page named after the form",
         "field\theadline\npage\tRest\nfield\towner\n",
         {"Probe:headline", "Rest:owner"}},
        {"unknown, repeated and hidden fields left out",
         "page\tMain\nfield\tno_such_field\nfield\theadline\nfield\tHeadline\nfield\tdbid\n"
         "field\thistory\n",
         {"Main:headline"}},
        {"a page without fields is kept",
         "page\tEmpty\npage\tMain\nfield\tid\n",
         {"Empty:", "Main:id"}},
    };
    for (const Readable &layout : cases) {
        SCOPED_TRACE(layout.name);
        EXPECT_EQ(Described(Read(Block(layout.text))), layout.pages);
    }
}

TEST_F(FormLayoutTest, ABlockWithoutFieldsShowsEveryField) {
    RFormLayout every = RFormLayout::EveryField(GetEntityDef(alice_, L"Defect"), L"Probe");
    // A page line alone counts as no fields: the page "Only" is dropped and the result equals the
    // layout for an empty text.
    for (const std::string &text : {std::string(), std::string("page\tOnly\n")}) {
        RFormLayout layout = Read(Block(text));
        EXPECT_EQ(Described(layout), Described(every));
    }
    // The expected number is counted in the database, so the test follows the sample schema.
    // std::stoi stops at the line end that the query output carries.
    EXPECT_EQ(every.FieldCount(),
              static_cast<size_t>(std::stoi(Stored(
                  "SELECT count(*) FROM fielddef WHERE entitydef_id = (SELECT id FROM entitydef "
                  "WHERE name = 'Defect') AND type NOT IN (10, 11);"))));
}

TEST_F(FormLayoutTest, AStoredFormIsFoundByItsNameWithoutCase) {
    AdEntityDef *defects = GetEntityDef(alice_, L"Defect");
    EXPECT_EQ(Described(RFormLayout::StoredForm(defects, L"defect_base")).size(), 3u);
    EXPECT_EQ(MessageOf([&] { RFormLayout::StoredForm(defects, L"Defect_Other"); }), 12806);
    // An empty name is refused with the same message for a record type that has no stored form,
    // rather than falling back to every field.
    EXPECT_EQ(MessageOf([&] { RFormLayout::StoredForm(GetEntityDef(alice_, L"Thread"), L""); }),
              12806);
}

struct Refused {
    const char *name;
    std::string block;
    int message;
};

TEST_F(FormLayoutTest, RefusesWhatItCannotReadWithTheReason) {
    std::string tooManyPages;
    // The <= runs once more than the limit, so the block is exactly one page line too long.
    for (size_t i = 0; i <= RFormLayout::kMaxPages; ++i)
        tooManyPages += "page\tP\n";
    std::string tooManyFields;
    // The same field is repeated on purpose: repeats are left out of a layout, yet they count
    // here, so the limit is on lines read and not on fields kept.
    for (size_t i = 0; i <= RFormLayout::kMaxFields; ++i)
        tooManyFields += "field\theadline\n";
    // Literals with a NUL inside need their length given: 18 is the 8 header bytes plus the 10 of
    // the page line, and 11 counts the NUL in "Ma\0in". The too-large block passes the limit by
    // its header alone, as its text already has kMaxBlockBytes bytes.
    const Refused cases[] = {
        {"no mark", std::string("MROF\1\0\0\0page\tMain\n", 18), 12800},
        {"shorter than its header", "FORM\1", 12800},
        {"another version", Block("page\tMain\n", 2), 12801},
        {"larger than a layout may be", Block(std::string(RFormLayout::kMaxBlockBytes, '\n')),
         12802},
        {"an unknown line", Block("page\tMain\nbutton\tOK\n"), 12803},
        {"a field line without a name", Block("field\n"), 12803},
        {"too many pages", Block(tooManyPages), 12804},
        {"too many field lines", Block(tooManyFields), 12804},
        {"not UTF-8", Block("page\t\xff\xfe\n"), 12805},
        {"a NUL inside", Block(std::string("page\tMa\0in\n", 11)), 12805},
    };
    for (const Refused &refused : cases) {
        SCOPED_TRACE(refused.name);
        // The expected numbers are the values of the Text enum, so renumbering a text there breaks
        // these cases.
        EXPECT_EQ(MessageOf([&] { Read(refused.block); }), refused.message);
    }
}

} // namespace
} // namespace lmrform_testing
