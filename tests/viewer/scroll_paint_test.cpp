// Scroll arithmetic, keys, size changes and painting onto a colour surface.
#include "fake_host.h"

namespace {

using namespace kfx::test;
using kfx::RasterPage;
using kfx::platform::Rgb;
using kfx::platform::RgbSurface;

class Scrolling : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        host.client = {400, 300};
        ASSERT_EQ(load(fax("tall.apf", {cornerPage(1728, 2200), cornerPage(1728, 2200)})), 0);
    }
};

// The desk shows a margin around a page larger than the view: the bars reach
// from kDesk above and left of the page to kDesk beyond it, and the page
// opens at the desk's top left.
TEST_F(Scrolling, BarsFollowThePage)
{
    EXPECT_EQ(v().VertMin, -kDesk);
    EXPECT_EQ(v().VertMax, 1900 + kDesk);
    EXPECT_EQ(v().HorizMin, -kDesk);
    EXPECT_EQ(v().HorizMax, 1328 + kDesk);
    EXPECT_EQ(host.rangeMin[ScrollBar::Vertical], -kDesk);
    EXPECT_EQ(host.range[ScrollBar::Vertical], 1900 + kDesk);
    EXPECT_EQ(v().VertPos, -kDesk);
    send(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(v().VertPos, -kDesk + 8);
    EXPECT_EQ(host.scrolls.back(), std::make_pair(0, -8));
    EXPECT_EQ(host.pos[ScrollBar::Vertical], -kDesk + 8);
    send(WM_VSCROLL, SB_PAGEDOWN); // ten steps, not a client height
    EXPECT_EQ(v().VertPos, -kDesk + 88);
}

TEST_F(Scrolling, TheThumbReachesEveryRowOfATallPage)
{
    ASSERT_EQ(load(fax("tall.apf", {RasterPage(1728, 20000)})), 0);
    setScale(4, 1, 4, 1);
    send(WM_VSCROLL, SB_THUMBPOSITION | (WPARAM{70000} << 16));
    EXPECT_EQ(v().VertPos, 70000);
    send(WM_VSCROLL, SB_THUMBTRACK | (WPARAM{79000} << 16));
    EXPECT_EQ(static_cast<std::uint32_t>(v().VertPos), std::min<std::uint32_t>(79000, v().VertMax));
    EXPECT_GT(v().VertPos, 65535);
}

TEST_F(Scrolling, StopsAtTheLargestPosition)
{
    send(WM_VSCROLL, SB_THUMBTRACK | (1890u << 16));
    EXPECT_EQ(v().VertPos, 1890);
    send(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(v().VertPos, 1900 + kDesk); // VertMax: the last row kDesk above the client's bottom
    const auto scrolls = host.scrolls.size();
    const int updates = host.updates;
    send(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(host.scrolls.size(), scrolls);
    EXPECT_EQ(host.updates, updates);
}

TEST_F(Scrolling, ThumbJumpsBeyondTheClientRepaintEverything)
{
    host.invalidated.clear();
    send(WM_VSCROLL, SB_THUMBPOSITION | (1000u << 16));
    EXPECT_EQ(v().VertPos, 1000);
    ASSERT_FALSE(host.invalidated.empty());
    EXPECT_EQ(host.invalidated.back(), TViewerRect{}); // the whole area
    send(WM_HSCROLL, makeScrollParam(SB_THUMBTRACK, 100 - kDesk));
    EXPECT_EQ(host.scrolls.back(), std::make_pair(-100, 0));
}

// A page that comes to fit is centred on the desk, but not under a bar the
// user holds: its range keeps the position until the user lets go.
TEST_F(Scrolling, APageThatFitsKeepsItsRangeUntilBackAtTheTop)
{
    send(WM_VSCROLL, SB_BOTTOM);
    ASSERT_EQ(v().VertPos, 1900 + kDesk);
    host.client = {400, 2400}; // the window grows: the page now fits
    send(WM_SIZE);
    const int centred = -(2400 - 2200) / 2;
    EXPECT_EQ(v().VertPos, 1900 + kDesk);
    EXPECT_EQ(v().VertMin, centred);
    EXPECT_EQ(v().VertMax, 1900 + kDesk);
    send(WM_VSCROLL, SB_TOP);
    send(WM_VSCROLL, SB_ENDSCROLL);
    EXPECT_EQ(v().VertPos, centred);
    EXPECT_FALSE(host.barShown(ScrollBar::Vertical));
    // Not held, a page that comes to fit is centred at once.
    host.client = {400, 300};
    send(WM_SIZE);
    send(WM_VSCROLL, SB_BOTTOM);
    send(WM_VSCROLL, SB_ENDSCROLL);
    host.client = {400, 2400};
    send(WM_SIZE);
    EXPECT_EQ(v().VertPos, centred);
    EXPECT_FALSE(host.barShown(ScrollBar::Vertical));
}

TEST_F(Scrolling, DuringAnInteractionTheRangeStaysUntilTheEnd)
{
    send(WM_VSCROLL, SB_LINEDOWN);
    host.client = {400, 2400};
    send(WM_SIZE);
    send(WM_VSCROLL, SB_LINEUP); // tracking: the range is kept from the centre to where the bar was
    EXPECT_EQ(v().VertPos, -kDesk);
    EXPECT_EQ(host.range[ScrollBar::Vertical], -kDesk + 8);
    send(WM_VSCROLL, SB_ENDSCROLL);
    EXPECT_FALSE(host.barShown(ScrollBar::Vertical));
    EXPECT_EQ(v().VertPos, -(2400 - 2200) / 2);
    EXPECT_FALSE(v().VertTracking);
}

TEST_F(Scrolling, KeyTable)
{
    struct Case {
        unsigned key;
        bool ctrl;
        std::int32_t wantVert, wantHoriz;
        std::uint32_t wantPage;
    } cases[] = {
        {VK_DOWN, false, 100 + 8, 100, 1},      {VK_DOWN, true, 100 + 80, 100, 1},
        {VK_UP, false, 100 - 8, 100, 1},        {VK_UP, true, 100 - 80, 100, 1},
        {VK_RIGHT, false, 100, 100 + 8, 1},     {VK_RIGHT, true, 100, 100 + 80, 1},
        {VK_LEFT, false, 100, 100 - 8, 1},      {VK_LEFT, true, 100, 100 - 80, 1},
        // The ends reach the desk's margin around the page.
        {VK_HOME, false, 100, -kDesk, 1},       {VK_END, false, 100, 1328 + kDesk, 1},
        {VK_PRIOR, true, -kDesk, 100, 1},       {VK_NEXT, true, 1900 + kDesk, 100, 1},
        {VK_NEXT, false, -kDesk, -kDesk, 2},    {VK_PRIOR, false, 100, 100, 1}, // page 1: nothing
    };
    for (const Case& c : cases) {
        send(apw_ViewGotoPage, 1);
        send(WM_VSCROLL, SB_THUMBPOSITION | (100u << 16));
        send(WM_HSCROLL, SB_THUMBPOSITION | (100u << 16));
        if (c.ctrl)
            key(VK_CONTROL);
        EXPECT_EQ(send(WM_KEYDOWN, c.key), 0);
        if (c.ctrl)
            send(WM_KEYUP, VK_CONTROL);
        EXPECT_EQ(v().VertPos, c.wantVert) << c.key << (c.ctrl ? " with Ctrl" : "");
        EXPECT_EQ(v().HorizPos, c.wantHoriz) << c.key << (c.ctrl ? " with Ctrl" : "");
        EXPECT_EQ(v().CurPage, c.wantPage) << c.key << (c.ctrl ? " with Ctrl" : "");
    }
    EXPECT_FALSE(v().CtrlDown);
}

TEST_F(Scrolling, LosingTheFocusForgetsCtrl)
{
    key(VK_CONTROL);
    send(WM_KILLFOCUS);
    key(VK_DOWN);
    EXPECT_EQ(v().VertPos, -kDesk + 8); // one step, not a jump
}

TEST_F(Scrolling, ASizeChangeDuringBarSetUpIsPostedAgain)
{
    v().InSize = true;
    send(WM_SIZE, 0, 0x00640032);
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].msg, static_cast<unsigned>(WM_SIZE));
    EXPECT_EQ(host.posted[0].lParam, 0x00640032);
}

// ---- Painting --------------------------------------------------------------------

constexpr Rgb kRed = 0xFF0000;
constexpr Rgb kBlue = 0x0000FF;
constexpr Rgb kGrey = 0x808080;

struct Canvas {
    std::vector<Rgb> pixels;
    RgbSurface surface;
    Canvas(int w, int h) : pixels(static_cast<std::size_t>(w) * h, 0x123456), surface{pixels.data(), w, h, w} {}
    Rgb at(int x, int y) const { return surface.at(x, y); }
};

class Painting : public ViewerTest {
protected:
    Canvas canvas{200, 150};

    void SetUp() override
    {
        ViewerTest::SetUp();
        host.client = {200, 150};
        send(apw_ViewSetFG, 0, kRed);
        send(apw_ViewSetBG, 0, kBlue);
    }
    void paint(TViewerRect r = {0, 0, 200, 150})
    {
        TPaintRequest req{&canvas.surface, r};
        EXPECT_EQ(send(WM_PAINT, 0, reinterpret_cast<LPARAM>(&req)), 0);
    }
    // The page's top left at the view's: client points are page points.
    void toPageCorner()
    {
        send(WM_HSCROLL, makeScrollParam(SB_THUMBPOSITION, 0));
        send(WM_VSCROLL, makeScrollParam(SB_THUMBPOSITION, 0));
    }
};

TEST_F(Painting, WithoutAFaxOnlyTheBackground)
{
    paint();
    EXPECT_EQ(canvas.at(0, 0), kBlue);
    EXPECT_EQ(canvas.at(199, 149), kBlue);
}

TEST_F(Painting, AtOneToOneWithAMark)
{
    RasterPage page(1728, 300);
    page.fillRect(0, 0, 1728, 300); // all black
    ASSERT_EQ(load(fax("black.apf", {page})), 0);
    toPageCorner();
    TViewerRect mark{10, 20, 29, 39};
    send(apw_ViewSelect, 0, reinterpret_cast<LPARAM>(&mark));
    paint();
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inMark = x >= 10 && x <= 29 && y >= 20 && y <= 39;
            ASSERT_EQ(canvas.at(x, y), inMark ? kBlue : kRed) << x << "," << y;
        }
    // Scrolled, the highlight moves with the page.
    send(WM_HSCROLL, SB_THUMBPOSITION | (5u << 16));
    paint();
    EXPECT_EQ(canvas.at(5, 20), kBlue);
    EXPECT_EQ(canvas.at(24, 39), kBlue);
    EXPECT_EQ(canvas.at(25, 39), kRed);
}

// Reduced, a pixel shows the share of black it covers: half way from the
// background to the foreground for a line of one pixel in a block of two.
TEST_F(Painting, AtHalfSizeAThinLineShowsAsAShade)
{
    RasterPage page(1728, 400);
    page.fillRect(0, 101, 1728, 1);   // one row
    page.fillRect(51, 0, 1, 400);     // one column
    ASSERT_EQ(load(fax("lines.apf", {page})), 0);
    setScale(1, 2, 1, 2);
    toPageCorner();
    paint();
    const kfx::platform::Rgb half = kfx::platform::blendRgb(kRed, kBlue, 128);
    EXPECT_EQ(canvas.at(100, 50), half); // row 101 -> 50
    EXPECT_EQ(canvas.at(100, 49), kBlue);
    EXPECT_EQ(canvas.at(25, 10), half); // column 51 -> 25
    EXPECT_EQ(canvas.at(26, 10), kBlue);
    EXPECT_EQ(canvas.at(25, 50), kfx::platform::blendRgb(kRed, kBlue, 192)); // three pixels of four
    // A strip painted alone matches the whole view.
    Canvas whole = canvas;
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), kGrey);
    paint({20, 45, 31, 60});
    for (int y = 45; y < 60; ++y)
        for (int x = 20; x < 31; ++x)
            ASSERT_EQ(canvas.at(x, y), whole.at(x, y)) << x << "," << y;
}

TEST_F(Painting, ScaledMarkIsInverted)
{
    RasterPage page(1728, 400);
    page.fillRect(0, 0, 1728, 400);
    ASSERT_EQ(load(fax("black.apf", {page})), 0);
    setScale(1, 2, 1, 2);
    toPageCorner();
    send(apw_ViewSelectAll);
    paint();
    EXPECT_EQ(canvas.at(0, 0), kRed ^ 0xFFFFFF);
    EXPECT_EQ(canvas.at(199, 149), kRed ^ 0xFFFFFF);
}

// A page smaller than the view lies centred on the desk, in a frame of one
// pixel with a shadow below and to its right; the page's paper beyond its
// black is the background colour.
TEST_F(Painting, APageSmallerThanTheViewIsCentredOnTheDesk)
{
    send(apw_ViewSetFG, 0, kfx::platform::kBlack);
    send(apw_ViewSetBG, 0, kfx::platform::kWhite);
    RasterPage page(1728, 1600);
    page.fillRect(0, 0, 64, 1600); // a black strip down the left
    ASSERT_EQ(load(fax("small.apf", {page})), 0);
    setScale(1, 16, 1, 16); // 108 x 100 in 200 x 150
    EXPECT_FALSE(host.barShown(ScrollBar::Horizontal));
    EXPECT_FALSE(host.barShown(ScrollBar::Vertical));
    const int left = (200 - 108) / 2, top = (150 - 100) / 2;
    EXPECT_EQ(v().HorizPos, -left);
    EXPECT_EQ(v().VertPos, -top);
    paint();
    const Rgb desk = kfx::viewer::kDeskColour, frame = kfx::viewer::kFrameColour;
    struct Spot {
        const char* name;
        int x, y;
        Rgb want;
    } spots[] = {
        {"the desk's corner", 0, 0, desk},
        {"the desk above the page", 100, top - 2, desk},
        {"the frame above", 100, top - 1, frame},
        {"the frame left", left - 1, 50, frame},
        {"the frame right", left + 108, 50, frame},
        {"the frame below", 100, top + 100, frame},
        {"the black strip", left, top, kfx::platform::kBlack},
        {"the paper beyond it", left + 4, top + 50, kfx::platform::kWhite},
        {"the page's last pixel", left + 107, top + 99, kfx::platform::kWhite},
        {"the shadow's top right starts below the frame", left + 109, top, desk},
        {"past the shadow", left + 108 + kfx::viewer::kShadowDepth + 1, 50, desk},
        {"below the shadow", 100, top + 100 + kfx::viewer::kShadowDepth + 1, desk},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(canvas.at(s.x, s.y), s.want) << s.name;
    // The shadow fades outwards, darker than the desk.
    Rgb last = 0;
    for (int i = 1; i <= kfx::viewer::kShadowDepth; ++i) {
        const Rgb shade = canvas.at(left + 108 + i, 50);
        EXPECT_LT(shade & 0xFF, desk & 0xFF) << i;
        EXPECT_GT(shade & 0xFF, last & 0xFF) << i;
        EXPECT_EQ(canvas.at(100, top + 100 + i), shade) << i; // below alike
        last = shade;
    }
    // A paint area wholly on the desk is only filled.
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), kGrey);
    paint({170, 0, 190, 10});
    EXPECT_EQ(canvas.at(170, 0), desk);
    EXPECT_EQ(canvas.at(169, 0), kGrey);
}

TEST_F(Painting, DesignModeShowsTheCaption)
{
    send(apw_ViewSetDesignMode, 0, reinterpret_cast<LPARAM>("FaxViewer1"));
    paint();
    EXPECT_EQ(canvas.at(100, 100), kBlue);
    ASSERT_EQ(host.texts.size(), 1u);
    EXPECT_EQ(host.texts[0], "3,3:FaxViewer1");
}

// A checkerboard of single pixels is an even grey at half size, and a line
// of one pixel still shows at a quarter; at full size pixels stay crisp.
TEST_F(Painting, ReducedHalftonesAreShadesOfGrey)
{
    send(apw_ViewSetFG, 0, 0x000000);
    send(apw_ViewSetBG, 0, 0xFFFFFF);
    RasterPage page(1728, 400);
    for (unsigned y = 0; y < 200; ++y)
        for (unsigned x = y & 1; x < 1728; x += 2)
            page.setPixel(x, y);
    page.fillRect(0, 301, 1728, 1);
    ASSERT_EQ(load(fax("halftone.apf", {page})), 0);
    setScale(1, 2, 1, 2);
    toPageCorner();
    paint();
    for (int x = 0; x < 200; x += 37)
        EXPECT_EQ(canvas.at(x, 40), 0x808080u) << x;
    setScale(1, 4, 1, 4);
    toPageCorner(); // across; down, the page fits and is centred
    paint();
    const int top = -v().VertPos;
    EXPECT_EQ(canvas.at(100, top + 75), 0xBFBFBFu); // row 301 -> 75: a quarter of its block black
    EXPECT_EQ(canvas.at(100, top + 74), 0xFFFFFFu);
    setScale(1, 1, 1, 1);
    toPageCorner();
    paint();
    EXPECT_EQ(canvas.at(0, 0), 0x000000u);
    EXPECT_EQ(canvas.at(1, 0), 0xFFFFFFu);
}

// On a screen of two device pixels to a client pixel the page is drawn at
// the device's resolution: at 50 % a line of one page pixel is one crisp
// device pixel, not a shade; at 100 % each page pixel is two by two.
TEST_F(Painting, DevicePixelRatioTwoDrawsAtTheDevicesResolution)
{
    RasterPage page(1728, 400);
    page.fillRect(0, 101, 1728, 1); // one row
    ASSERT_EQ(load(fax("lines.apf", {page})), 0);
    setScale(1, 2, 1, 2);
    toPageCorner();
    Canvas device(400, 300);
    TPaintRequest req{&device.surface, {0, 0, 400, 300}, 2};
    ASSERT_EQ(send(WM_PAINT, 0, reinterpret_cast<LPARAM>(&req)), 0);
    EXPECT_EQ(device.at(10, 101), kRed);
    EXPECT_EQ(device.at(10, 100), kBlue);
    EXPECT_EQ(device.at(10, 102), kBlue);
    setScale(1, 1, 1, 1);
    toPageCorner();
    ASSERT_EQ(send(WM_PAINT, 0, reinterpret_cast<LPARAM>(&req)), 0);
    EXPECT_EQ(device.at(10, 201), kBlue);
    EXPECT_EQ(device.at(10, 202), kRed);
    EXPECT_EQ(device.at(10, 203), kRed);
    EXPECT_EQ(device.at(10, 204), kBlue);
    // Scrolled by client pixels, the device picture moves twice as far.
    send(WM_VSCROLL, SB_THUMBPOSITION | (50u << 16));
    ASSERT_EQ(send(WM_PAINT, 0, reinterpret_cast<LPARAM>(&req)), 0);
    EXPECT_EQ(device.at(10, 101), kBlue);
    EXPECT_EQ(device.at(10, 102), kRed);
    EXPECT_EQ(device.at(10, 103), kRed);
    EXPECT_EQ(device.at(10, 104), kBlue);
}

} // namespace
