// The texts of File > Properties, from the facts a decode gathers.
#include "app/fax_properties.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::app;
using kfx::exporting::FaxInfo;
using kfx::exporting::PageInfo;

// Returns the text of the first field named name. A missing field yields a marker text instead of
// failing, so EXPECT_EQ prints which field was absent.
std::string fieldOf(const FaxProperties& p, const std::string& name)
{
    for (const auto& [field, text] : p.fields)
        if (field == name)
            return text;
    return "(no field " + name + ")";
}

TEST(FaxProperties, Fields)
{
    // A full record: the expected texts split the path into file and folder, group the size by
    // thousands, and turn the date's T into a space.
    FaxInfo info;
    info.pages = 3;
    info.date = "2026-12-15T12:00:00";
    info.stationId = "+1 555 0100";
    const FaxProperties p = faxProperties("/faxes/in/a.apf", 1234567, info);
    EXPECT_EQ(fieldOf(p, "File"), "a.apf");
    EXPECT_EQ(fieldOf(p, "Folder"), "/faxes/in");
    EXPECT_EQ(fieldOf(p, "Size"), "1,234,567 bytes");
    EXPECT_EQ(fieldOf(p, "Station"), "+1 555 0100");
    EXPECT_EQ(fieldOf(p, "Date"), "2026-12-15 12:00:00");
    EXPECT_EQ(fieldOf(p, "Pages"), "3");

    // A sparse record: the root folder stays "/", a size of 1 takes the singular, an absent
    // station and date read (none given), and the problem is appended to the page count in
    // parentheses.
    FaxInfo bare;
    bare.pages = 4;
    bare.problem = "the fax is cut short at page 4";
    const FaxProperties q = faxProperties("/a.apf", 1, bare);
    EXPECT_EQ(fieldOf(q, "Folder"), "/");
    EXPECT_EQ(fieldOf(q, "Size"), "1 byte");
    EXPECT_EQ(fieldOf(q, "Station"), "(none given)");
    EXPECT_EQ(fieldOf(q, "Date"), "(none given)");
    EXPECT_EQ(fieldOf(q, "Pages"), "4 (the fax is cut short at page 4)");
}

// A row a page: its resolution with the dots per inch, width, lines, and
// every kind of damage a decode counts, in the command's words.
TEST(FaxProperties, PageRows)
{
    // Builds an undamaged fine page of 2200 lines with its end-of-page sequence; each case below
    // changes only what it tests.
    auto page = [](unsigned n) {
        PageInfo p;
        p.page = n;
        p.high = true;
        p.lines = 2200;
        p.endOfPage = true;
        return p;
    };
    FaxInfo info;
    info.pages = 6;
    info.page.push_back(page(1));
    // Normal resolution gives 98 dpi vertically, the wide flag gives 2048 pixels, and zero lines
    // read as empty.
    PageInfo normalWide = page(2);
    normalWide.high = false;
    normalWide.wide = true;
    normalWide.lines = 0;
    info.page.push_back(normalWide);
    // The counts and the missing end-of-page sequence join into one comma-separated damage text.
    PageInfo counted = page(3);
    counted.droppedLines = 1;
    counted.badCodes = 3;
    counted.endOfPage = false;
    info.page.push_back(counted);
    // Counts of one and twelve check the singular wording against the plural.
    PageInfo plural = page(4);
    plural.droppedLines = 12;
    plural.badCodes = 1;
    info.page.push_back(plural);
    // When damage text is set, it is the whole damage column: row 5 shows no end-of-page note even
    // though endOfPage is false.
    PageInfo cut = page(5);
    cut.endOfPage = false;
    cut.damage = "damaged (its data ends early)";
    info.page.push_back(cut);
    // With pages and lostFrom both 6, a sixth row is expected with empty columns and the cut-short
    // note, though only five PageInfo entries exist.
    info.lostFrom = 6;
    const FaxProperties p = faxProperties("/f/a.apf", 10, info);
    using Row = std::array<std::string, 5>;
    const std::vector<Row> want = {
        {"1", "fine, 204 \u00D7 196 dpi", "1728 pixels", "2200", "none"},
        {"2", "normal, 204 \u00D7 98 dpi", "2048 pixels", "0 (empty)", "none"},
        {"3", "fine, 204 \u00D7 196 dpi", "1728 pixels", "2200",
         "1 line dropped, 3 bad codes, no end-of-page sequence"},
        {"4", "fine, 204 \u00D7 196 dpi", "1728 pixels", "2200", "12 lines dropped, 1 bad code"},
        {"5", "fine, 204 \u00D7 196 dpi", "1728 pixels", "2200", "damaged (its data ends early)"},
        {"6", "", "", "", "not in the file (the fax is cut short here)"},
    };
    ASSERT_EQ(p.pages.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(p.pages[i], want[i]) << "row " << i + 1;
}

// A station identifier is anyone's bytes: what is not printable UTF-8
// shows as U+FFFD, one a byte, and printable UTF-8 passes.
TEST(FaxProperties, ShownTextKeepsOnlyPrintableUtf8)
{
    // The UTF-8 encoding of U+FFFD, which each rejected byte becomes.
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in, want;
    } cases[] = {
        {"KESTRIX 1", "KESTRIX 1"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {std::string("A\0B", 3), "A" + r + "B"},
        {"\x1b[2J", r + "[2J"},
        {"a\nb\x7f", "a" + r + "b" + r},
        {"\xC2\x9B", r + r},          // a C1 control
        {"\xC0\xAF", r + r},          // an overlong '/'
        {"\xED\xA0\x80", r + r + r},  // a surrogate
        {"\xE2\x82", r + r},          // cut short
        {"\xF0\x9F\x93\xA0", "\xF0\x9F\x93\xA0"},
    };
    // Each case expects one replacement per rejected byte, so the three-byte surrogate gives three
    // and the cut-short pair gives two.
    for (const Case& c : cases)
        EXPECT_EQ(shownText(c.in), c.want) << c.in;
}

} // namespace
