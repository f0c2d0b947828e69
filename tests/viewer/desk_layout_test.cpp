// The desk's arithmetic: scroll ranges, where pages lie one under another
// and two side by side, which page a view is on, the room a fit has; the
// page sizes guessed before decoding, and the cache of decoded pages.
#include "engine/fax_records.h"
#include "viewer/desk_layout.h"
#include "viewer/page_cache.h"
#include "viewer/page_sizes.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::viewer;

TEST(AxisRange, Table)
{
    struct Case {
        const char* name;
        std::int64_t content, view, pos;
        bool holding;
        AxisRange want;
    } cases[] = {
        {"larger: a margin either side", 2200, 300, 0, false, {-12, 1912}},
        {"fits, but not with its margins: scrolls", 290, 300, 0, false, {-12, 2}},
        {"fits with its margins: centred", 200, 300, 0, false, {-50, -50}},
        {"odd room: the extra pixel below", 201, 300, 0, false, {-49, -49}},
        {"exactly the view with margins", 276, 300, 0, false, {-12, -12}},
        {"one pixel more scrolls", 277, 300, 0, false, {-12, -11}},
        {"held below the centre", 200, 300, 40, true, {-50, 40}},
        {"held above the centre", 200, 300, -80, true, {-80, -50}},
        {"held, larger: as ever", 2200, 300, 5000, true, {-12, 1912}},
        {"nothing to show", 0, 300, 0, false, {-150, -150}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(axisRange(c.content, c.view, kDeskMargin, c.pos, c.holding), c.want) << c.name;
}

TEST(DeskLayout, OneUnderAnotherCentredAcrossTheWidest)
{
    const DeskLayout desk(1, {{1728, 2200}, {2048, 1000}, {864, 500}}, 1, 12);
    EXPECT_EQ(desk.extent(), (DeskSize{2048, 2200 + 12 + 1000 + 12 + 500}));
    EXPECT_EQ(desk.page(1), (DeskRect{160, 0, 1728, 2200}));
    EXPECT_EQ(desk.page(2), (DeskRect{0, 2212, 2048, 1000}));
    EXPECT_EQ(desk.page(3), (DeskRect{592, 3224, 864, 500}));
    EXPECT_EQ(desk.rowTop(3), 3224);
    EXPECT_EQ(desk.rowStart(3), 3u);
}

TEST(DeskLayout, TwoSideBySideMeetAtTheGap)
{
    // Odd pages left, even right; a row as tall as its taller page.
    const DeskLayout desk(1, {{1728, 2200}, {1000, 2300}, {2048, 100}}, 2, 12);
    EXPECT_EQ(desk.extent(), (DeskSize{2048 + 12 + 1000, 2300 + 12 + 100}));
    EXPECT_EQ(desk.page(1), (DeskRect{320, 0, 1728, 2200}));
    EXPECT_EQ(desk.page(2), (DeskRect{2060, 0, 1000, 2300}));
    EXPECT_EQ(desk.page(3), (DeskRect{0, 2312, 2048, 100}));
    EXPECT_EQ(desk.rowStart(2), 1u);
    EXPECT_EQ(desk.rowTop(2), 0);
    // One page alone side by side keeps its column: no gap, no neighbour.
    const DeskLayout alone(5, {{1728, 2200}}, 2, 12);
    EXPECT_EQ(alone.extent(), (DeskSize{1728, 2200}));
    EXPECT_EQ(alone.page(5), (DeskRect{0, 0, 1728, 2200}));
}

TEST(DeskLayout, OnePageAloneIsAtTheOrigin)
{
    const DeskLayout desk(7, {{432, 550}}, 1, 12);
    EXPECT_TRUE(desk.holds(7));
    EXPECT_FALSE(desk.holds(6));
    EXPECT_FALSE(desk.holds(8));
    EXPECT_EQ(desk.page(7), (DeskRect{0, 0, 432, 550}));
    EXPECT_EQ(desk.extent(), (DeskSize{432, 550}));
}

// Three pages of 100 x 1000 with gaps of 10: tops at 0, 1010 and 2020.
TEST(DeskLayout, ThePageAViewIsOn)
{
    const DeskLayout desk(1, {{100, 1000}, {100, 1000}, {100, 1000}}, 1, 10);
    struct Case {
        const char* name;
        DeskRect view;
        unsigned want;
    } cases[] = {
        {"at the top", {-12, -12, 300, 400}, 1},
        {"mostly page 1", {0, 800, 300, 400}, 1},
        {"mostly page 2", {0, 900, 300, 400}, 2},
        {"equal halves: the first", {0, 805, 300, 400}, 1},
        {"inside page 2", {0, 1200, 300, 400}, 2},
        {"a view taller than a page", {0, 500, 300, 2000}, 2},
        {"in the gap only: the nearer", {0, 1001, 300, 8}, 2},
        {"below the end", {0, 4000, 300, 400}, 3},
        {"the last page's bottom", {0, 2632, 300, 400}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desk.pageInView(c.view), c.want) << c.name;
}

TEST(DeskLayout, PagesInAndAtAPoint)
{
    const DeskLayout desk(1, {{100, 1000}, {100, 1000}, {100, 1000}, {100, 1000}}, 2, 10);
    EXPECT_EQ(desk.pagesIn({0, 0, 50, 10}), std::make_pair(1u, 1u));
    EXPECT_EQ(desk.pagesIn({0, 995, 300, 30}), std::make_pair(1u, 4u));
    EXPECT_EQ(desk.pagesIn({105, 0, 30, 10}), std::make_pair(2u, 2u));
    const auto none = desk.pagesIn({100, 0, 10, 10}); // the gap between the columns
    EXPECT_GT(none.first, none.second);
    EXPECT_EQ(desk.pageAt(50, 50), 1u);
    EXPECT_EQ(desk.pageAt(150, 50), 2u);
    EXPECT_EQ(desk.pageAt(150, 1003), 2u); // the gap: nearer the page above
    EXPECT_EQ(desk.pageAt(150, 1008), 4u);
    EXPECT_EQ(desk.pageAt(-500, 5000), 3u);
}

// A long fax: the page for a position found without walking every page.
TEST(DeskLayout, AThousandPages)
{
    const DeskLayout desk(1, std::vector<DeskSize>(1000, {432, 572}), 1, 12);
    EXPECT_EQ(desk.extent().height, 1000 * 572 + 999 * 12);
    EXPECT_EQ(desk.rowTop(1000), 999 * 584);
    EXPECT_EQ(desk.pageInView({0, 500 * 584 - 12, 800, 600}), 501u);
    EXPECT_EQ(desk.pagesIn({0, 500 * 584 - 12, 800, 600}), std::make_pair(501u, 502u));
}

TEST(FitRoom, Table)
{
    struct Case {
        const char* name;
        bool continuous, twoPages;
        unsigned pages;
        FitRoom want;
    } cases[] = {
        {"one page", false, false, 3, {800 - 24, 600 - 24, 1, false}},
        {"continuous: the bar is always there", true, false, 3, {800 - 24 - 15, 600 - 24, 1, true}},
        {"continuous, one page: no bar", true, false, 1, {800 - 24, 600 - 24, 1, false}},
        {"two pages: the gap and twice the paper", false, true, 3, {800 - 24 - 12, 600 - 24, 2, false}},
        {"two pages of two, continuous: one row", true, true, 2, {800 - 24 - 12, 600 - 24, 2, false}},
        {"two pages of one: a page alone", false, true, 1, {800 - 24, 600 - 24, 1, false}},
    };
    for (const Case& c : cases) {
        const FitRoom room = fitRoom(800, 600, 15, c.continuous, c.twoPages, c.pages);
        EXPECT_EQ(room.width, c.want.width) << c.name;
        EXPECT_EQ(room.height, c.want.height) << c.name;
        EXPECT_EQ(room.columns, c.want.columns) << c.name;
        EXPECT_EQ(room.barAlways, c.want.barAlways) << c.name;
    }
}

TEST(PageSizes, GuessesUntilDecoded)
{
    PageSizes sizes;
    sizes.reset(5, pfHighResolution, ufDoubleHeight);
    sizes.setFlags(2, pfHighResolution | pfWide);
    sizes.setFlags(3, 0);
    sizes.setFlags(4, 0);
    // Nothing decoded yet: an A4 page's lines at each resolution.
    EXPECT_EQ(sizes.upright(1), (PageSize{1728, kFinePageLines}));
    EXPECT_EQ(sizes.upright(2), (PageSize{2048, kFinePageLines}));
    EXPECT_EQ(sizes.upright(3), (PageSize{1728, 2 * kNormalPageLines})); // doubled
    // Then the height of the page of that resolution decoded last.
    sizes.decoded(1, {1728, 2200});
    EXPECT_TRUE(sizes.known(1));
    EXPECT_EQ(sizes.upright(2), (PageSize{2048, 2200}));
    EXPECT_EQ(sizes.upright(4), (PageSize{1728, 2 * kNormalPageLines}));
    sizes.decoded(3, {1728, 1900});
    EXPECT_EQ(sizes.upright(4), (PageSize{1728, 1900}));
    // A page that stopped early is no guess for the others.
    sizes.decoded(4, {1728, 30}, false);
    EXPECT_EQ(sizes.upright(4), (PageSize{1728, 30}));
    sizes.decoded(2, {2048, 40}, false);
    EXPECT_EQ(sizes.upright(5), (PageSize{1728, 2200}));
    // Squeezed to half width, normal pages decode anew: all is a guess.
    sizes.setOptions(ufHalfWidth);
    EXPECT_FALSE(sizes.known(1));
    EXPECT_EQ(sizes.upright(3), (PageSize{864, kNormalPageLines}));
    EXPECT_EQ(sizes.upright(2), (PageSize{2048, kFinePageLines}));
    EXPECT_EQ(sizes.paperWidth(1), 1728u);
}

TEST(PageCache, LetsTheLongestUnseenGoFirst)
{
    PageCache cache(1000);
    cache.add(1, 400);
    cache.add(2, 400);
    cache.add(3, 400);
    EXPECT_EQ(cache.bytes(), 1200u);
    cache.touch(1); // seen again: now 2 is the oldest
    EXPECT_EQ(cache.evict({}), std::vector<unsigned>{2});
    EXPECT_EQ(cache.bytes(), 800u);
    EXPECT_FALSE(cache.holds(2));
    // Pages in view stay even over the budget.
    cache.add(4, 400);
    const auto inView = [](unsigned page) { return page == 3 || page == 1; };
    EXPECT_EQ(cache.evict(inView), std::vector<unsigned>{4});
    cache.add(5, 400);
    cache.setBudget(100);
    EXPECT_EQ(cache.evict(inView), std::vector<unsigned>{5});
    EXPECT_EQ(cache.bytes(), 800u);
    EXPECT_TRUE(cache.holds(1) && cache.holds(3));
    // A page added again counts once, at its new size.
    cache.add(3, 50);
    EXPECT_EQ(cache.bytes(), 450u);
    cache.remove(1);
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0u);
}

} // namespace
