// Marking with the mouse, autoscroll, select, copy and dropped files.
#include "fake_host.h"

namespace {

using namespace kfx::test;
using kfx::RasterPage;

class Marking : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        host.client = {400, 300};
        ASSERT_EQ(load(fax("page.apf", {cornerPage(1728, 2200)})), 0);
        // The page's top left at the view's (not the desk's margin): client
        // points are page points.
        send(WM_HSCROLL, makeScrollParam(SB_THUMBPOSITION, 0));
        send(WM_VSCROLL, makeScrollParam(SB_THUMBPOSITION, 0));
    }
    void down(int x, int y) { send(WM_LBUTTONDOWN, 0, makePointParam(x, y)); }
    void move(int x, int y) { send(WM_MOUSEMOVE, 0, makePointParam(x, y)); }
    void up() { send(WM_LBUTTONUP); }
};

TEST_F(Marking, ADragFromBottomRightToTopLeft)
{
    down(200, 150);
    EXPECT_TRUE(host.captured);
    move(50, 40);
    EXPECT_EQ(v().MarkRect, (TViewerRect{50, 40, 200, 150}));
    EXPECT_EQ(v().MarkCorner, 3);
    // Back past the start: the other corner follows.
    move(250, 100);
    EXPECT_EQ(v().MarkRect, (TViewerRect{200, 100, 250, 150}));
    up();
    EXPECT_FALSE(host.captured);
    EXPECT_TRUE(v().Marked);
    EXPECT_FALSE(v().Marking);
}

TEST_F(Marking, AClickWithoutMovementLeavesNoMark)
{
    send(apw_ViewSelectAll);
    down(10, 10);
    up();
    EXPECT_FALSE(v().Marked);
    // A single row is a mark.
    down(10, 10);
    move(60, 10);
    up();
    EXPECT_TRUE(v().Marked);
}

// A page smaller than the view lies centred on the desk: a drag past it, or
// from the desk onto it, marks only the page.
TEST_F(Marking, TheMarkIsClippedToThePage)
{
    setScale(1, 8, 1, 8); // 216 x 275 in 400 x 300
    const int left = (400 - 216) / 2, top = (300 - 275) / 2;
    ASSERT_EQ(v().HorizPos, -left);
    down(left + 100, top + 50);
    move(390, 299);
    EXPECT_EQ(v().MarkRect, (TViewerRect{100, 50, 215, 274}));
    move(0, 0);
    EXPECT_EQ(v().MarkRect, (TViewerRect{0, 0, 100, 50}));
    up();
}

TEST_F(Marking, KeysAreSwallowedDuringADrag)
{
    down(10, 10);
    key(VK_DOWN);
    key(VK_NEXT);
    EXPECT_EQ(v().VertPos, 0);
    EXPECT_EQ(v().CurPage, 1u);
}

TEST_F(Marking, AutoscrollLeftOfTheWindow)
{
    send(WM_HSCROLL, SB_THUMBPOSITION | (100u << 16));
    send(WM_HSCROLL, SB_ENDSCROLL);
    down(100, 100);
    host.pointer = {-30, 100};
    move(-30, 100); // leaving the window: one step at once, then the timer
    EXPECT_TRUE(v().AutoScrolling);
    EXPECT_EQ(host.timers.count(kAutoScrollTimer), 1u);
    EXPECT_EQ(v().HorizPos, 84); // 2 x HorizStep: more than 20 pixels outside
    EXPECT_EQ(v().MarkRect.left, 84);
    for (int tick = 0; tick < 10; ++tick)
        send(WM_TIMER, kAutoScrollTimer);
    EXPECT_EQ(v().HorizPos, -kDesk); // the desk's margin left of the page
    EXPECT_EQ(v().MarkRect.left, 0);
    EXPECT_EQ(v().MarkRect.right, 200);
    // Back inside: the timer stops.
    move(50, 100);
    EXPECT_FALSE(v().AutoScrolling);
    EXPECT_EQ(host.timers.count(kAutoScrollTimer), 0u);
    up();
}

TEST_F(Marking, SelectAndCopy)
{
    // Select-all at 50 % on a 1728 x 2200 page copies 864 x 1100 pixels.
    TScaleSettings half{1, 2, 1, 2};
    send(apw_ViewSetScale, 0, reinterpret_cast<LPARAM>(&half));
    EXPECT_EQ(send(apw_ViewCopy), ecNoImageBlockMarked);
    EXPECT_EQ(send(apw_ViewSelectAll), 0);
    EXPECT_EQ(v().MarkRect, (TViewerRect{0, 0, 863, 1099}));
    EXPECT_EQ(send(apw_ViewCopy), 0);
    ASSERT_NE(host.clipboard, nullptr);
    EXPECT_EQ(host.clipboard->width(), 864u);
    EXPECT_EQ(host.clipboard->height(), 1100u);
    EXPECT_FALSE(host.clipboard->pixel(0, 0)); // the black corner survives shrinking
    EXPECT_FALSE(host.clipboard->pixel(863, 1099));
    EXPECT_TRUE(host.clipboard->pixel(400, 500));

    // A rectangle larger than the page marks the whole page.
    TViewerRect big{-5, -5, 5000, 5000};
    EXPECT_EQ(send(apw_ViewSelect, 0, reinterpret_cast<LPARAM>(&big)), 0);
    EXPECT_EQ(v().MarkRect, (TViewerRect{0, 0, 863, 1099}));
    EXPECT_EQ(send(apw_ViewSelect, 0, 0), 0);

    // At 1:1 the copy is the marked block itself.
    TScaleSettings one{1, 1, 1, 1};
    send(apw_ViewSetScale, 0, reinterpret_cast<LPARAM>(&one));
    TViewerRect corner{1720, 2190, 1727, 2199};
    send(apw_ViewSelect, 0, reinterpret_cast<LPARAM>(&corner));
    ASSERT_EQ(send(apw_ViewCopy), 0);
    EXPECT_EQ(host.clipboard->width(), 8u);
    EXPECT_EQ(host.clipboard->height(), 10u);
    EXPECT_FALSE(host.clipboard->pixel(7, 9));
    EXPECT_TRUE(host.clipboard->pixel(6, 9));

    // A clipboard that will not open: still 0.
    host.clipboardOpens = false;
    EXPECT_EQ(send(apw_ViewCopy), 0);
}

TEST_F(Marking, AReversedMarkCopiesAndHighlightsNothing)
{
    TViewerRect reversed{50, 50, 10, 10};
    EXPECT_EQ(send(apw_ViewSelect, 0, reinterpret_cast<LPARAM>(&reversed)), 0);
    EXPECT_EQ(send(apw_ViewCopy), ecNoImageBlockMarked);
    EXPECT_EQ(host.clipboard, nullptr);
    std::vector<kfx::platform::Rgb> pixels(400 * 300, 0);
    kfx::platform::RgbSurface s{pixels.data(), 400, 300, 400};
    TPaintRequest req{&s, {0, 0, 400, 300}};
    send(WM_PAINT, 0, reinterpret_cast<LPARAM>(&req));
    EXPECT_EQ(s.at(30, 30), kfx::platform::kWhite);
}

TEST_F(Marking, WithoutAFax)
{
    send(apw_ViewSetFile, 0, reinterpret_cast<LPARAM>(""));
    EXPECT_EQ(send(apw_ViewSelectAll), ecNoImageLoaded);
    EXPECT_EQ(send(apw_ViewSelect), ecNoImageLoaded);
    EXPECT_EQ(send(apw_ViewCopy), ecNoImageLoaded);
    down(10, 10);
    EXPECT_FALSE(host.captured);
}

TEST_F(Marking, APageChangeEndsADrag)
{
    down(10, 10);
    host.pointer = {-30, 10};
    move(-30, 10);
    send(apw_ViewGotoPage, 1);
    EXPECT_FALSE(v().Marking);
    EXPECT_FALSE(v().Marked);
    EXPECT_FALSE(host.captured);
    EXPECT_TRUE(host.timers.empty());
}

TEST_F(Marking, ADropLoadsTheFirstFile)
{
    EXPECT_TRUE(host.dropsAccepted);
    const std::string a = fax("a.apf", {cornerPage(1728, 10)});
    const std::string b = fax("b.apf", {cornerPage(1728, 20)});
    TDropFiles drop{{a, b, dir.path("c.apf")}};
    send(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop));
    EXPECT_EQ(v().FaxName, a);
    // Not an APF file: the fax shown stays.
    TDropFiles bad{{dir.write("x.txt", Bytes(80, 'x'))}};
    send(WM_DROPFILES, reinterpret_cast<WPARAM>(&bad));
    EXPECT_EQ(v().FaxName, a);
    TDropFiles none;
    send(WM_DROPFILES, reinterpret_cast<WPARAM>(&none));
    EXPECT_EQ(v().FaxName, a);
}

} // namespace
