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

TEST_F(Scrolling, BarsFollowThePage)
{
    EXPECT_EQ(v().VertMax, 1900u);
    EXPECT_EQ(v().HorizMax, 1328u);
    EXPECT_EQ(host.range[ScrollBar::Vertical], 1900);
    send(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(v().VertPos, 8);
    EXPECT_EQ(host.scrolls.back(), std::make_pair(0, -8));
    EXPECT_EQ(host.pos[ScrollBar::Vertical], 8);
    send(WM_VSCROLL, SB_PAGEDOWN); // ten steps, not a client height
    EXPECT_EQ(v().VertPos, 88);
}

// A tall page at 400 % passes 65535 scaled rows: the thumb reaches them all.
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
    EXPECT_EQ(v().VertPos, 1900); // VertMax: the last row at the bottom of the client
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
    send(WM_HSCROLL, SB_THUMBTRACK | (100u << 16));
    EXPECT_EQ(host.scrolls.back(), std::make_pair(-100, 0));
}

TEST_F(Scrolling, APageThatFitsKeepsItsRangeUntilBackAtTheTop)
{
    send(WM_VSCROLL, SB_BOTTOM);
    ASSERT_EQ(v().VertPos, 1900);
    host.client = {400, 2400}; // the window grows: the page now fits
    send(WM_SIZE);
    EXPECT_EQ(v().VertPos, 1900);
    EXPECT_EQ(v().VertMax, 1900u);
    send(WM_VSCROLL, SB_TOP);
    send(WM_VSCROLL, SB_ENDSCROLL);
    EXPECT_EQ(v().VertPos, 0);
    EXPECT_EQ(host.range[ScrollBar::Vertical], 0); // hidden
}

TEST_F(Scrolling, DuringAnInteractionTheRangeStaysUntilTheEnd)
{
    send(WM_VSCROLL, SB_LINEDOWN);
    host.client = {400, 2400};
    send(WM_SIZE);
    send(WM_VSCROLL, SB_LINEUP); // tracking: position 0 only moves the thumb
    EXPECT_EQ(v().VertPos, 0);
    EXPECT_EQ(host.range[ScrollBar::Vertical], 8);
    send(WM_VSCROLL, SB_ENDSCROLL);
    EXPECT_EQ(host.range[ScrollBar::Vertical], 0);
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
        {VK_HOME, false, 100, 0, 1},            {VK_END, false, 100, 1328, 1},
        {VK_PRIOR, true, 0, 100, 1},            {VK_NEXT, true, 1900, 100, 1},
        {VK_NEXT, false, 0, 0, 2},              {VK_PRIOR, false, 100, 100, 1}, // page 1: nothing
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
    EXPECT_EQ(v().VertPos, 8); // one step, not a jump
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
    send(apw_ViewSelectAll);
    paint();
    EXPECT_EQ(canvas.at(0, 0), kRed ^ 0xFFFFFF);
    EXPECT_EQ(canvas.at(199, 149), kRed ^ 0xFFFFFF);
}

TEST_F(Painting, BeyondThePageEdgesTheBackground)
{
    RasterPage page(1728, 100); // used width 64: narrower and shorter than the client
    page.fillRect(0, 0, 64, 100);
    ASSERT_EQ(load(fax("small.apf", {page})), 0);
    EXPECT_EQ(v().HorizMax + v().VertMax, 0u);
    EXPECT_EQ(host.range[ScrollBar::Horizontal], 0);
    paint();
    EXPECT_EQ(canvas.at(63, 99), kRed);
    EXPECT_EQ(canvas.at(64, 0), kBlue);
    EXPECT_EQ(canvas.at(0, 100), kBlue);
    EXPECT_EQ(canvas.at(199, 149), kBlue);
    // A paint area wholly beyond the right edge is only filled.
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), kGrey);
    paint({100, 0, 120, 10});
    EXPECT_EQ(canvas.at(100, 0), kBlue);
    EXPECT_EQ(canvas.at(99, 0), kGrey);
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
    paint();
    for (int x = 0; x < 200; x += 37)
        EXPECT_EQ(canvas.at(x, 40), 0x808080u) << x;
    setScale(1, 4, 1, 4);
    paint();
    EXPECT_EQ(canvas.at(100, 75), 0xBFBFBFu); // row 301 -> 75: a quarter of its block black
    EXPECT_EQ(canvas.at(100, 74), 0xFFFFFFu);
    setScale(1, 1, 1, 1);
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
    Canvas device(400, 300);
    TPaintRequest req{&device.surface, {0, 0, 400, 300}, 2};
    ASSERT_EQ(send(WM_PAINT, 0, reinterpret_cast<LPARAM>(&req)), 0);
    EXPECT_EQ(device.at(10, 101), kRed);
    EXPECT_EQ(device.at(10, 100), kBlue);
    EXPECT_EQ(device.at(10, 102), kBlue);
    setScale(1, 1, 1, 1);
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
