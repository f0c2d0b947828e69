// Find's logic without a window: matches across pages, the steps between
// them (round at the ends), what the bar says, word boxes as stored, and the
// words a marked area holds.
#include "app/text_find.h"

#include <gtest/gtest.h>

using kfx::app::FindMatches;
using kfx::app::FoundMatch;
using kfx::app::PageBox;
using kfx::app::ReadingState;
using kfx::ocr::PageText;
using kfx::ocr::Word;

namespace {

// A page of words laid out in lines, each word 50 pixels wide, lines 40 apart.
PageText pageOf(const std::vector<std::vector<std::string>>& lines)
{
    PageText p;
    p.width = 1728;
    p.height = 800;
    int y = 10;
    for (const auto& line : lines) {
        int x = 10;
        for (std::size_t i = 0; i < line.size(); ++i) {
            Word w;
            w.left = x;
            w.top = y;
            w.right = x + 50;
            w.bottom = y + 30;
            w.lineStart = i == 0;
            w.text = line[i];
            p.words.push_back(w);
            x += 60;
        }
        y += 40;
    }
    return p;
}

using Pages = std::vector<std::optional<PageText>>;

Pages fax()
{
    return {pageOf({{"Invoice", "for", "March"}}),
            pageOf({{"the", "harbour", "office"}, {"HARBOUR", "fees"}}),
            std::nullopt, // not read yet
            pageOf({{"no", "harbour"}, {"here", "either"}})};
}

} // namespace

TEST(FindMatches, AcrossPagesInOrderCaseIgnored)
{
    FindMatches m;
    m.setQuery("harbour", fax());
    EXPECT_EQ(m.matches(), (std::vector<FoundMatch>{{2, 1, 1}, {2, 3, 3}, {4, 1, 1}}));
    EXPECT_FALSE(m.current());
    m.setQuery("harbour fees", fax());
    EXPECT_EQ(m.matches(), (std::vector<FoundMatch>{{2, 3, 4}}));
    m.setQuery("  ", fax());
    EXPECT_TRUE(m.matches().empty());
}

TEST(FindMatches, StepsWrapAtBothEnds)
{
    struct Step {
        const char* name;
        bool forward;
        std::size_t want;
    };
    FindMatches m;
    m.setQuery("harbour", fax());
    // From page 3, without a current match: the first on or after it.
    ASSERT_EQ(m.next(3), 2u);
    const Step steps[] = {{"round to the first", true, 0}, {"on", true, 1}, {"back", false, 0},
                          {"back round to the last", false, 2}, {"on round again", true, 0}};
    for (const Step& s : steps) {
        const std::optional<std::size_t> got = s.forward ? m.next(3) : m.previous(3);
        ASSERT_TRUE(got) << s.name;
        EXPECT_EQ(*got, s.want) << s.name;
    }
    // Previous without a current match: the last on the page or before it.
    m.setQuery("harbour", fax());
    EXPECT_EQ(m.previous(3), 1u);
    m.setQuery("harbour", fax());
    EXPECT_EQ(m.previous(1), 2u) << "none on page 1 or before: round to the last";
    m.setQuery("zebra", fax());
    EXPECT_FALSE(m.next(1));
    EXPECT_FALSE(m.previous(1));
}

TEST(FindMatches, TheCurrentMatchStaysAsPagesAreRead)
{
    Pages pages = fax();
    pages[1].reset();
    FindMatches m;
    m.setQuery("harbour", pages);
    ASSERT_EQ(m.next(1), 0u);
    EXPECT_EQ(m.matches()[0].page, 4u);
    // Page 2 read: two matches before the one the user is on.
    pages[1] = fax()[1];
    m.update(pages);
    ASSERT_EQ(m.matches().size(), 3u);
    EXPECT_EQ(m.current(), 2u);
    EXPECT_EQ(m.matches()[2].page, 4u);
}

TEST(FindStatus, SaysWhatWasFoundAndWhereReadingIs)
{
    struct Case {
        const char* name;
        std::string query;
        std::size_t matches;
        std::optional<std::size_t> current;
        ReadingState reading;
        std::string want;
    };
    const ReadingState done{}, reading{true, 4, 10};
    const Case cases[] = {
        {"reading, nothing typed", "", 0, {}, {true, 3, 10}, "Reading page 3 of 10..."},
        {"done, nothing typed", "", 0, {}, done, ""},
        {"on a match", "x", 12, 2, done, "3 of 12 matches"},
        {"one match", "x", 1, 0, done, "1 of 1 match"},
        {"before a step", "x", 12, {}, done, "12 matches"},
        {"none", "x", 0, {}, done, "No matches"},
        {"none yet", "x", 0, {}, reading, "No matches yet: reading page 4 of 10"},
        {"some so far", "x", 2, 0, reading, "1 of 2 matches so far: reading page 4 of 10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kfx::app::findStatus(c.query, c.matches, c.current, c.reading), c.want) << c.name;
}

TEST(StoredBox, NormalPagesHaveTheirRowsHalved)
{
    Word w;
    w.left = 10;
    w.top = 21;
    w.right = 60;
    w.bottom = 51;
    EXPECT_EQ(kfx::app::storedBox(w, true), (PageBox{10, 21, 60, 51}));
    // Picture rows 21 to 50 are the page's rows 10 to 25.
    EXPECT_EQ(kfx::app::storedBox(w, false), (PageBox{10, 10, 60, 26}));
}

TEST(MatchBoxes, ABoxALineOfTheMatch)
{
    const PageText page = fax()[1].value();
    // "office HARBOUR": the end of one line and the start of the next.
    const std::vector<PageBox> boxes = kfx::app::matchBoxes(page, {2, 2, 3}, true);
    EXPECT_EQ(boxes, (std::vector<PageBox>{{130, 10, 180, 40}, {10, 50, 60, 80}}));
    EXPECT_EQ(kfx::app::matchBoxes(page, {2, 0, 1}, true), (std::vector<PageBox>{{10, 10, 120, 40}}));
}

TEST(MarkedText, TheWordsInsideWithTheirLines)
{
    const PageText page = pageOf({{"one", "two", "three"}, {"four", "five", "six"}, {"seven"}});
    // A mark over the first two words of the first two lines, in the
    // picture's pixels as the page's image (1:1, upright).
    const kfx::app::ImageRect mark{0, 0, 125, 95};
    const std::string text = kfx::app::wordsText(page, [&](std::size_t i) {
        const Word& w = page.words[i];
        return kfx::app::wordInMark({w.left, w.top, w.right, w.bottom}, mark);
    });
    EXPECT_EQ(text, "one two\nfour five");
    EXPECT_EQ(kfx::app::wordsText(page, [](std::size_t) { return false; }), "");
    EXPECT_EQ(kfx::app::wordsText(page, [](std::size_t i) { return i == 2 || i == 6; }), "three\nseven");
    // A word only touched by the mark's edge stays out.
    EXPECT_FALSE(kfx::app::wordInMark({10, 10, 60, 40}, {50, 0, 200, 200}));
    EXPECT_TRUE(kfx::app::wordInMark({10, 10, 60, 40}, {30, 20, 200, 200}));
}
