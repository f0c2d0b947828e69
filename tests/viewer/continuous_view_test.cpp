// The continuous view through the viewer's messages: every page one under
// another on the desk, the page shown following the scroll, page keys going
// to a page's top, pages decoded as they come into view within a budget, a
// guessed height corrected without moving the page read, marks on one page,
// turns and zooms for every page, two pages side by side.
#include "fake_host.h"

#include <functional>

namespace {

using namespace kfx::test;
using kfx::RasterPage;
using kfx::viewer::DeskRect;

class ContinuousView : public ViewerTest {
protected:
    std::vector<kfx::platform::Rgb> pixels = std::vector<kfx::platform::Rgb>(400 * 300);
    kfx::platform::RgbSurface surface{pixels.data(), 400, 300, 400};

    void SetUp() override
    {
        ViewerTest::SetUp();
        host.client = {400, 300};
        send(apw_ViewSetPageLayout, kViewContinuous);
    }
    // A fax of pages 1728 pixels wide and `heights` lines long, loaded and
    // shown at `div`: 1/4 makes pages of 800 lines 432 x 200, 212 apart.
    void open(const std::vector<unsigned>& heights, std::uint32_t div = 4)
    {
        std::vector<RasterPage> pages;
        for (unsigned h : heights)
            pages.push_back(cornerPage(1728, h));
        ASSERT_EQ(load(fax("pages.apf", pages)), 0);
        setScale(1, div, 1, div);
        host.sent.clear();
    }
    // The view painted, and what painting asked for done.
    void paint()
    {
        TPaintRequest req{&surface, {0, 0, 400, 300}};
        send(WM_PAINT, 0, reinterpret_cast<LPARAM>(&req));
        deliverPosted();
    }
    void scrollTo(int y) { send(WM_VSCROLL, makeScrollParam(SB_THUMBPOSITION, y)); }
    // The pages the window was told of, in order.
    std::vector<LPARAM> told() const
    {
        std::vector<LPARAM> pages;
        for (const Message& m : host.sent)
            if (m.msg == apw_ViewPageChange)
                pages.push_back(m.lParam);
        return pages;
    }
    bool held(unsigned page) { return v().Pages[page - 1].Bitmap != nullptr; }
    int top(unsigned page) { return v().pageOrigin(page).y; }
};

// Only page 1 is decoded to open a fax; the others are laid out at its height
// until they come into view.
TEST_F(ContinuousView, OpensOnPageOneWithOnlyItDecoded)
{
    open({800, 800, 800, 800, 800}, 1);
    EXPECT_EQ(send(apw_ViewGetCurPage), 1);
    EXPECT_TRUE(held(1));
    for (unsigned page = 2; page <= 5; ++page)
        EXPECT_FALSE(held(page)) << page;
    EXPECT_EQ(v().Desk.extent(), (kfx::viewer::DeskSize{1728, 5 * 800 + 4 * kfx::viewer::kPageGap}));
    EXPECT_EQ(v().VertPos, -kDesk);
    EXPECT_EQ(v().VertMax, 5 * 800 + 4 * 12 + kDesk - 300);
}

// The pages' headers are read after the fax opens, a slice at a time: they
// give the widths and resolutions of the pages not yet decoded.
TEST_F(ContinuousView, HeadersCorrectTheGuessesWithoutDecoding)
{
    ASSERT_EQ(load(fax("mixed.apf", {cornerPage(1728, 800), cornerPage(1728, 800), cornerPage(2048, 800),
                                     cornerPage(1728, 400, false)})),
              0);
    EXPECT_EQ(v().Desk.extent().width, 1728); // all guessed from page 1
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].msg, static_cast<unsigned>(apw_ViewReadPageFlags));
    deliverPosted();
    EXPECT_EQ(v().Desk.extent().width, 2048);
    EXPECT_EQ(v().Desk.page(3).width, 2048);
    // A normal page doubled in height: an A4 page's normal lines, twice.
    EXPECT_EQ(v().Desk.page(4).height, 2 * kfx::viewer::kNormalPageLines);
    for (unsigned page = 2; page <= 4; ++page)
        EXPECT_FALSE(held(page)) << page;
    EXPECT_EQ(send(apw_ViewGetCurPage), 1);
    EXPECT_EQ(v().VertPos, -kDesk);
}

TEST_F(ContinuousView, ThePageShownFollowsTheScroll)
{
    open({800, 800, 800, 800, 800}); // tops 0, 212, 424, 636, 848
    struct Case {
        const char* name;
        int pos;
        unsigned wantPage;
    } cases[] = {
        {"page 1 fills most", 50, 1},
        {"page 2 fills most", 150, 2},
        {"page 4", 600, 4},
        {"past the end: the bottom, page 5", 5000, 5},
        {"back up: page 3", 400, 3},
        {"the top", -kDesk, 1},
    };
    std::vector<LPARAM> wantTold;
    for (const Case& c : cases) {
        scrollTo(c.pos);
        EXPECT_EQ(send(apw_ViewGetCurPage), static_cast<LRESULT>(c.wantPage)) << c.name;
        if (wantTold.empty() || wantTold.back() != static_cast<LPARAM>(c.wantPage))
            wantTold.push_back(c.wantPage);
    }
    wantTold.erase(wantTold.begin()); // page 1 was shown already
    EXPECT_EQ(told(), wantTold);
    EXPECT_EQ(v().VertPos, -kDesk);
    // The wheel and Space cross from page to page without resistance.
    for (int i = 0; i < 20; ++i)
        send(WM_MOUSEWHEEL, static_cast<WPARAM>(-3));
    EXPECT_EQ(v().VertPos, -kDesk + 20 * 3 * 8);
    EXPECT_EQ(send(apw_ViewGetCurPage), 3);
    key(VK_SPACE);
    EXPECT_EQ(v().VertPos, -kDesk + 480 + 300 - 8);
    EXPECT_EQ(send(apw_ViewGetCurPage), 5);
}

TEST_F(ContinuousView, PageKeysGoToAPagesTop)
{
    open({800, 800, 800, 800, 800});
    key(VK_NEXT);
    EXPECT_EQ(send(apw_ViewGetCurPage), 2);
    EXPECT_EQ(v().VertPos, top(2) - kDesk);
    for (int i = 0; i < 4; ++i)
        key(VK_NEXT); // the last page's top is past the bottom: the bottom
    EXPECT_EQ(send(apw_ViewGetCurPage), 5);
    EXPECT_EQ(v().VertPos, v().VertMax);
    key(VK_PRIOR);
    EXPECT_EQ(send(apw_ViewGetCurPage), 4);
    EXPECT_EQ(v().VertPos, top(4) - kDesk);
    key(VK_CONTROL);
    key(VK_HOME);
    EXPECT_EQ(send(apw_ViewGetCurPage), 1);
    EXPECT_EQ(v().VertPos, -kDesk);
    key(VK_END);
    EXPECT_EQ(send(apw_ViewGetCurPage), 5);
    send(WM_KEYUP, VK_CONTROL);
    // The page asked for is decoded at once, at its true size.
    EXPECT_EQ(send(apw_ViewGotoPage, 3), 0);
    EXPECT_TRUE(held(3));
    EXPECT_EQ(v().VertPos, top(3) - kDesk);
    EXPECT_EQ(told(), (std::vector<LPARAM>{2, 3, 4, 5, 4, 1, 5, 3}));
    // Ctrl+PgDn and Ctrl+PgUp: the bottom and the top of the page shown.
    setScale(1, 2, 1, 2); // pages 864 x 400, taller than the view
    send(apw_ViewGotoPage, 2);
    key(VK_CONTROL);
    key(VK_NEXT);
    EXPECT_EQ(v().VertPos, top(2) + 400 + kDesk - 300);
    key(VK_PRIOR);
    EXPECT_EQ(v().VertPos, top(2) - kDesk);
    send(WM_KEYUP, VK_CONTROL);
}

TEST_F(ContinuousView, PagesAreDecodedAsTheyComeIntoView)
{
    open({800, 800, 800, 800, 800});
    paint(); // pages 1 and 2 in view
    EXPECT_TRUE(held(1) && held(2));
    EXPECT_FALSE(held(3));
    scrollTo(700); // pages 4 and 5
    paint();
    EXPECT_TRUE(held(4) && held(5));
    EXPECT_FALSE(held(3));
    // Drawn again with nothing new in view: nothing to decode.
    TPaintRequest req{&surface, {0, 0, 400, 300}};
    send(WM_PAINT, 0, reinterpret_cast<LPARAM>(&req));
    EXPECT_TRUE(host.posted.empty());
}

// Page 2 is twice as tall as the page it was guessed from. Decoded once in
// view, it grows above the page being read, which stays where it was.
TEST_F(ContinuousView, AGuessedHeightIsCorrectedWithoutMovingThePageRead)
{
    open({800, 1600, 800, 800, 800});
    send(apw_ViewGotoPage, 3);
    scrollTo(v().VertPos - 50); // the guessed page 2's foot in view
    ASSERT_FALSE(held(2));
    ASSERT_EQ(v().Desk.page(2).height, 200);
    const int onScreen = top(3) - v().VertPos;
    paint();
    EXPECT_TRUE(held(2));
    EXPECT_EQ(v().Desk.page(2).height, 400);
    EXPECT_EQ(top(3) - v().VertPos, onScreen);
    EXPECT_EQ(send(apw_ViewGetCurPage), 3);
}

TEST_F(ContinuousView, ABudgetBoundsThePagesKept)
{
    open(std::vector<unsigned>(10, 800));
    const std::size_t page = 216 * 800; // the bytes of one page's image
    v().setPageBudget(3 * page);
    for (int y = -kDesk; y <= v().VertMax; y += 100) {
        scrollTo(y);
        paint();
        EXPECT_LE(v().pageBytesHeld(), 3 * page) << y;
    }
    // The pages read long ago are let go; those in view are kept.
    for (unsigned p = 1; p <= 6; ++p)
        EXPECT_FALSE(held(p)) << p;
    EXPECT_TRUE(held(9) && held(10));
    // Back at the top, page 1 is decoded again.
    scrollTo(-kDesk);
    paint();
    EXPECT_TRUE(held(1));
    EXPECT_LE(v().pageBytesHeld(), 3 * page);
}

// However the view goes through a long fax (page jumps, the paging keys,
// the wheel, selecting the page shown), the decoded pages held never pass
// the budget.
TEST_F(ContinuousView, PagingThroughALongFaxKeepsToTheBudget)
{
    open(std::vector<unsigned>(40, 800));
    const std::size_t page = 216 * 800;
    v().setPageBudget(4 * page);
    const std::pair<const char*, std::function<void(unsigned)>> ways[] = {
        {"go to page", [&](unsigned p) { send(apw_ViewGotoPage, p); }},
        {"page down", [&](unsigned) { key(VK_NEXT); }},
        {"wheel", [&](unsigned) { send(WM_MOUSEWHEEL, static_cast<WPARAM>(-30)); }},
        {"select all", [&](unsigned p) {
             send(apw_ViewGotoPage, p);
             send(apw_ViewSelectAll);
         }},
    };
    for (const auto& [way, step] : ways) {
        send(apw_ViewGotoPage, 1);
        for (unsigned p = 1; p <= 40; ++p) {
            step(p);
            paint();
            EXPECT_LE(v().pageBytesHeld(), 4 * page) << way << " at page " << p;
        }
        EXPECT_GT(send(apw_ViewGetCurPage), 20) << way; // it went far
    }
}

// A mark lies on the page it starts on: dragged onto the next page it stops
// at its own page's foot, and it stays when the view moves on.
TEST_F(ContinuousView, AMarkLiesOnThePageItStartsOn)
{
    open({800, 800, 800, 800, 800});
    paint();
    // Page 1's point (0, 150) is at the client's (kDesk, kDesk + 150).
    send(WM_LBUTTONDOWN, 0, makePointParam(kDesk, kDesk + 150));
    send(WM_MOUSEMOVE, 0, makePointParam(kDesk + 50, 290)); // on page 2
    send(WM_LBUTTONUP);
    EXPECT_EQ(v().MarkPage, 1u);
    EXPECT_EQ(v().MarkRect, (TViewerRect{0, 150, 50, 199}));
    ASSERT_EQ(send(apw_ViewCopy), 0);
    ASSERT_NE(host.clipboard, nullptr);
    EXPECT_EQ(host.clipboard->width(), 51u);
    EXPECT_EQ(host.clipboard->height(), 50u);
    EXPECT_FALSE(host.clipboard->pixel(0, 49)); // page 1's bottom-left corner, black
    EXPECT_TRUE(host.clipboard->pixel(25, 25));
    scrollTo(200);
    EXPECT_EQ(send(apw_ViewGetCurPage), 2);
    EXPECT_TRUE(v().Marked);
    EXPECT_EQ(v().MarkPage, 1u);
    // Select all: the page shown, decoded for it if it has not been drawn
    // yet.
    scrollTo(450);
    ASSERT_EQ(send(apw_ViewGetCurPage), 3);
    ASSERT_FALSE(held(3));
    send(apw_ViewSelectAll);
    EXPECT_EQ(v().MarkPage, 3u);
    EXPECT_EQ(v().MarkRect, (TViewerRect{0, 0, 431, 199}));
}

TEST_F(ContinuousView, TurnsZoomsAndWhitespaceApplyToEveryPage)
{
    open({800, 800, 800, 800, 800});
    send(apw_ViewGotoPage, 4);
    ASSERT_EQ(send(apw_ViewSetRotation, 1), 0);
    for (unsigned page = 1; page <= 5; ++page) {
        const DeskRect box = v().Desk.page(page);
        EXPECT_EQ(box.width, 200) << page;
        EXPECT_EQ(box.height, 432) << page;
    }
    // The page shown stays shown; the pages out of view were let go.
    EXPECT_EQ(send(apw_ViewGetCurPage), 4);
    EXPECT_TRUE(held(4));
    EXPECT_FALSE(held(1));
    send(apw_ViewSetRotation, 0);
    setScale(1, 2, 1, 2);
    EXPECT_EQ(v().Desk.page(5), (DeskRect{0, 4 * 412, 864, 400}));
    EXPECT_EQ(send(apw_ViewGetCurPage), 4);
    // Whitespace compression: the blank lines between the corners shrink
    // on every page, guessed from the page shown until each is decoded.
    setScale(1, 1, 1, 1);
    send(apw_ViewSetWhitespace, 10, 2);
    EXPECT_EQ(v().Pages[3].Height, 4u);
    EXPECT_EQ(v().Desk.extent().height, 5 * 4 + 4 * kfx::viewer::kPageGap);
}

TEST_F(ContinuousView, TwoPagesSideBySide)
{
    send(apw_ViewSetPageLayout, kViewContinuous | kViewTwoPages);
    open({800, 800, 800, 800, 800});
    EXPECT_EQ(v().Desk.page(1), (DeskRect{0, 0, 432, 200}));
    EXPECT_EQ(v().Desk.page(2), (DeskRect{444, 0, 432, 200}));
    EXPECT_EQ(v().Desk.page(5), (DeskRect{0, 424, 432, 200}));
    key(VK_NEXT); // the next row
    EXPECT_EQ(send(apw_ViewGetCurPage), 3);
    EXPECT_EQ(v().VertPos, 212 - kDesk);
    // One spread at a time: pages 3 and 4, then 5 alone.
    send(apw_ViewSetPageLayout, kViewTwoPages);
    EXPECT_EQ(v().Desk.first(), 3u);
    EXPECT_EQ(v().Desk.last(), 4u);
    EXPECT_TRUE(held(3) && held(4));
    EXPECT_FALSE(held(1));
    key(VK_NEXT);
    EXPECT_EQ(send(apw_ViewGetCurPage), 5);
    EXPECT_EQ(v().Desk.last(), 5u);
    EXPECT_FALSE(held(3));
    key(VK_PRIOR);
    EXPECT_EQ(send(apw_ViewGetCurPage), 3);
}

// Switching between one page and the continuous view keeps the page shown,
// and how far into it the view is.
TEST_F(ContinuousView, SwitchingTheLayoutKeepsThePageShown)
{
    send(apw_ViewSetPageLayout, 0);
    open({800, 800, 800, 800, 800}, 2);
    send(apw_ViewGotoPage, 3);
    scrollTo(100);
    send(apw_ViewSetPageLayout, kViewContinuous);
    EXPECT_EQ(send(apw_ViewGetCurPage), 3);
    EXPECT_EQ(v().pageScrollPos().y, 100);
    EXPECT_EQ(v().Desk.first(), 1u);
    send(apw_ViewSetPageLayout, 0);
    EXPECT_EQ(send(apw_ViewGetCurPage), 3);
    EXPECT_EQ(v().VertPos, 100);
    EXPECT_EQ(v().Desk.first(), 3u);
    EXPECT_FALSE(held(1));
}

} // namespace
