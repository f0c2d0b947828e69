// The fax viewer component's rules, without a widget: properties and when
// they reach the viewer, the same-name rule, result checks, notifications,
// the wheel and dropped files.
#include "fake_host.h"
#include "viewer/fax_viewer_logic.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <limits>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

// A component on a recording host, with its events written down in order.
struct Rig {
    // Members are built in declaration order, so host, component and events already exist when
    // logic is constructed with references to all three.
    FakeHost host;
    TComponent component;
    FaxViewerEvents events;
    FaxViewerLogic logic{host, component, events};
    std::vector<std::string> heard;

    Rig()
    {
        // Each handler writes one short word to heard, prefixed by the sender check, so a test
        // compares the whole order of events as a list of strings.
        events.OnPageChange = [this](TComponent* sender) { heard.push_back(from(sender) + "page"); };
        events.OnViewerError = [this](TComponent* sender, std::int32_t code) {
            heard.push_back(from(sender) + "error " + std::to_string(code));
        };
        events.OnDropFile = [this](TComponent* sender, const std::string& name) {
            heard.push_back(from(sender) + "drop " + name);
        };
        events.OnDropFailed = [this](TComponent* sender, const std::string& name, int code) {
            heard.push_back(from(sender) + "failed " + name + " " + std::to_string(code));
        };
    }
    // Events name their component; one from anywhere else says so.
    std::string from(TComponent* sender) const { return sender == &component ? "" : "stranger "; }
    // logic.Viewer() is null until a window exists; v() dereferences it, so it is called only
    // after a load or a border change has made one.
    TViewer& v() { return *logic.Viewer(); }
};

// The code of the exception an action raises, 0 for none.
int raisedCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        // XlatException turns whatever was thrown into an error code; a throw that maps to 0
        // cannot be told apart from no throw.
        return XlatException(std::current_exception());
    }
    return 0;
}

class FaxViewerLogicTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string three; // three pages of 1728 x 2200
    std::string other; // two pages of 1728 x 500
    std::string broken; // page 1 decodes, page 2 runs off the file

    void SetUp() override
    {
        three = dir.write("three.apf", kfx::buildApfFile({cornerPage(1728, 2200), cornerPage(1728, 2200),
                                                          cornerPage(1728, 2200)}));
        other = dir.write("other.apf", kfx::buildApfFile({cornerPage(1728, 500), cornerPage(1728, 500)}));
        // Page 1 is a high-resolution corner page of 20 lines in chunked form and decodes; page 2
        // is the same short white-line stream as in the fax problem test, so it fails.
        broken = dir.write(
            "broken.apf",
            apfFile({{pfHighResolution | pfChunked,
                      kfx::encodePageData(cornerPage(1728, 20), kfx::PageLayout::Chunked)},
                     {pfChunked, chunked(StreamBuilder().eol().white(1728).eol().take(), 9)}}));
    }
    // The same static reset as the viewer fixture, so a busy flag left by a failed page does not
    // reach the next test.
    void TearDown() override { TViewer::InitPageBusy = false; }
};

TEST_F(FaxViewerLogicTest, AFactorIsSentOnlyWhileScalingAndZeroIsNoValue)
{
    using Get = std::uint32_t (FaxViewerLogic::*)() const;
    using Set = void (FaxViewerLogic::*)(std::uint32_t);
    struct Factor {
        const char* name;
        Get get;
        Set set;
        // A pointer to the viewer's field for this factor, so a single loop checks the value the
        // viewer actually shows.
        std::uint32_t TViewer::*shown;
    };
    const Factor factors[] = {
        {"HorizMult", &FaxViewerLogic::HorizMult, &FaxViewerLogic::SetHorizMult, &TViewer::HMult},
        {"HorizDiv", &FaxViewerLogic::HorizDiv, &FaxViewerLogic::SetHorizDiv, &TViewer::HDiv},
        {"VertMult", &FaxViewerLogic::VertMult, &FaxViewerLogic::SetVertMult, &TViewer::VMult},
        {"VertDiv", &FaxViewerLogic::VertDiv, &FaxViewerLogic::SetVertDiv, &TViewer::VDiv},
    };
    struct Case {
        const char* name;
        bool scaling;
        std::uint32_t value;
        std::uint32_t wantStored, wantShown;
    };
    const Case cases[] = {
        {"scaling off: stored only", false, 3, 3, 1},
        {"scaling on: sent at once", true, 3, 3, 3},
        {"zero: ignored", true, 0, 1, 1},
    };
    // Four factors times three cases: twelve fresh rigs, so nothing carries from one pair to the
    // next.
    for (const Factor& f : factors)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ", " + c.name);
            Rig rig;
            rig.logic.SetFileName(three);
            rig.logic.SetScaling(c.scaling);
            (rig.logic.*f.set)(c.value);
            EXPECT_EQ((rig.logic.*f.get)(), c.wantStored);
            EXPECT_EQ(rig.v().*f.shown, c.wantShown);
            // Turning scaling on later sends what was stored.
            rig.logic.SetScaling(true);
            // Turning scaling on afterwards hands the viewer the stored value: 3 for the first two
            // cases, and 1 for the zero case, whose 0 was never stored.
            EXPECT_EQ(rig.v().*f.shown, c.wantStored);
        }
}

TEST_F(FaxViewerLogicTest, ALoadOrADropShowsTheFaxUprightAt1To1AndTheStoredValuesFollow)
{
    // The property and a drop are two ways of loading, checked against the same expectations.
    const std::vector<std::pair<const char*, std::function<void(FaxViewerLogic&)>>> loads = {
        {"SetFileName", [&](FaxViewerLogic& l) { l.SetFileName(other); }},
        {"a drop", [&](FaxViewerLogic& l) { ASSERT_TRUE(l.DropFiles({other})); }},
    };
    for (const auto& [name, load] : loads) {
        SCOPED_TRACE(name);
        Rig rig;
        rig.logic.SetFileName(three);
        rig.logic.SetScaling(true);
        rig.logic.SetHorizDiv(2);
        rig.logic.SetRotation(vr90);
        // vr90 reaches the viewer as rotation index 1, so the reset that follows is visible.
        ASSERT_EQ(rig.v().CurRotation, 1);
        // After loading the other fax, rotation returns to vr0 and HorizDiv to 1 in both the
        // component and the viewer, while Scaling stays on.
        load(rig.logic);
        EXPECT_EQ(rig.logic.FileName(), other);
        EXPECT_EQ(rig.logic.Rotation(), vr0);
        EXPECT_EQ(rig.logic.HorizDiv(), 1u);
        EXPECT_TRUE(rig.logic.Scaling());
        EXPECT_EQ(rig.v().CurRotation, 0);
        EXPECT_EQ(rig.v().HDiv, 1u);
    }
}

TEST_F(FaxViewerLogicTest, TheSameNameOpensAgainOnlyWhenTheViewerNoLongerShowsIt)
{
    struct Case {
        const char* name;
        std::function<void(Rig&)> before;
        std::string name2; // set after `before`
        std::vector<std::string> wantHeard;
    };
    const std::vector<Case> cases = {
        {"shown: no change", [&](Rig& r) { r.logic.SetFileName(three); }, three, {}},
        {"another name: loaded", [&](Rig& r) { r.logic.SetFileName(three); }, other, {"page"}},
        {"kept after a failed page: no change",
         [&](Rig& r) {
             // Page 2 of broken fails to decode, yet the viewer keeps broken as its FaxName;
             // setting the same name again therefore opens nothing and raises no events.
             r.logic.SetFileName(broken);
             r.logic.SetActivePage(2);
             ASSERT_EQ(r.v().FaxName, broken);
         },
         broken,
         {}},
        {"empty twice: nothing", [](Rig&) {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.before(rig);
        // Only events caused by the second SetFileName are compared.
        rig.heard.clear();
        rig.logic.SetFileName(c.name2);
        EXPECT_EQ(rig.heard, c.wantHeard);
    }
}

TEST_F(FaxViewerLogicTest, FailuresRaiseTheirCodeUnlessTheComponentIsLoading)
{
    struct Case {
        const char* name;
        std::function<void(FaxViewerLogic&)> action;
        int want;
    };
    const std::string missing = dir.path("missing.apf");
    const std::string text = dir.write("text.apf", Bytes(90, 'x'));
    const std::vector<Case> cases = {
        {"a missing file", [&](FaxViewerLogic& l) { l.SetFileName(missing); }, ecFileNotFound},
        {"not a fax", [&](FaxViewerLogic& l) { l.SetFileName(text); }, ecFaxBadFormat},
        {"page 0", [&](FaxViewerLogic& l) {
             l.SetFileName(three);
             l.SetActivePage(0);
         }, ecBadArgument},
        {"a page past the last", [&](FaxViewerLogic& l) {
             l.SetFileName(three);
             l.SetActivePage(4);
         },
         ecBadArgument},
        {"the image of page 0", [&](FaxViewerLogic& l) {
             l.SetFileName(three);
             l.PageBitmaps(0);
         },
         ecBadArgument},
        {"the image of a page past the last",
         [&](FaxViewerLogic& l) {
             l.SetFileName(three);
             l.PageBitmaps(4);
         }, ecBadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each action runs twice: on a plain component it raises its code, and with the
        // component's loading flag set nothing escapes at all.
        Rig raising;
        EXPECT_EQ(raisedCode([&] { c.action(raising.logic); }), c.want);
        Rig loading;
        loading.component.SetLoading(true);
        EXPECT_EQ(raisedCode([&] { c.action(loading.logic); }), 0);
    }
}

TEST_F(FaxViewerLogicTest, AFailedLoadKeepsTheNameShown)
{
    Rig rig;
    rig.logic.SetFileName(three);
    // A load that fails leaves the three-page fax both named and shown.
    EXPECT_EQ(raisedCode([&] { rig.logic.SetFileName(dir.path("missing.apf")); }), ecFileNotFound);
    EXPECT_EQ(rig.logic.FileName(), three);
    EXPECT_EQ(rig.logic.NumPages(), 3u);
}

TEST_F(FaxViewerLogicTest, TheViewersNotificationsBecomeEventsAndGoNoFurther)
{
    Rig rig;
    // Heard in order: "page" on the load, the read error when page 2's bitmap is asked for, and
    // "page" again on NextPage.
    rig.logic.SetFileName(broken);
    EXPECT_EQ(rig.logic.PageBitmaps(2), nullptr); // its data runs off the file
    rig.logic.NextPage();
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"page", "error " + std::to_string(ecDeviceRead), "page"}));
    // Nothing went to the parent window: the notifications end as component events.
    EXPECT_TRUE(rig.host.sent.empty());
    EXPECT_EQ(rig.logic.ActivePage(), 2u); // the fax stays, the page shows why
    EXPECT_EQ(rig.logic.PageProblem(), "page 2 is damaged (its data ends early)");
}

TEST_F(FaxViewerLogicTest, AWindowMadeAgainGetsEveryStoredSetting)
{
    Rig rig;
    rig.logic.SetFileName(three);
    rig.logic.SetFGColor(0x112233);
    rig.logic.SetBGColor(0x445566);
    rig.logic.SetScaling(true);
    rig.logic.SetVertDiv(2);
    rig.logic.SetHorizScroll(5);
    rig.logic.SetAutoScaleOptions(ufHalfWidth);
    rig.logic.SetLoadWholeFax(true);
    rig.logic.SetBusyCursor(crHourGlass);
    rig.logic.SetRotation(vr90);
    rig.logic.SetActivePage(2);
    rig.logic.SetContinuous(true);
    rig.logic.SetTwoPages(true);

    // bsNone makes the window anew with a fresh viewer, which must receive every setting stored
    // above.
    rig.logic.SetBorderStyle(bsNone);
    ASSERT_NE(rig.logic.Viewer(), nullptr);
    const TViewer& v = rig.v();
    EXPECT_EQ(v.ForeColor, 0x112233u);
    EXPECT_EQ(v.BackColor, 0x445566u);
    EXPECT_EQ(v.VDiv, 2u);
    EXPECT_EQ(v.HorizStep, 5);
    EXPECT_TRUE(upOptionsAreOn(*v.Unpacker, ufHalfWidth));
    EXPECT_FALSE(upOptionsAreOn(*v.Unpacker, ufDoubleHeight));
    EXPECT_TRUE(v.WholeFax);
    EXPECT_EQ(v.WaitCursor, crHourGlass);
    EXPECT_EQ(v.FaxName, three);
    EXPECT_EQ(v.CurRotation, 1);
    // The new viewer starts again at page 1, even though page 2 had been set before the window was
    // remade.
    EXPECT_EQ(v.CurPage, 1u); // a new viewer: loaded again from the start
    // The fax loaded as the layout says: every page, two side by side.
    EXPECT_TRUE(v.Continuous && v.TwoPages);
    EXPECT_EQ(v.Desk.first(), 1u);
    EXPECT_EQ(v.Desk.last(), 3u);
    EXPECT_EQ(v.Desk.columns(), 2);
}

TEST_F(FaxViewerLogicTest, AFailedLoadInAWindowMadeAgainStillPassesTheLaterSettings)
{
    Rig rig;
    const std::string gone = dir.write("gone.apf", kfx::buildApfFile({cornerPage(1728, 50)}));
    rig.logic.SetFileName(gone);
    rig.logic.SetLoadWholeFax(true);
    rig.logic.SetBusyCursor(crHourGlass);
    // The file is removed after loading, so remaking the window fails with ecFileNotFound, but the
    // settings stored after it are still passed on.
    std::filesystem::remove(gone);

    EXPECT_EQ(raisedCode([&] { rig.logic.SetBorderStyle(bsNone); }), ecFileNotFound);
    ASSERT_NE(rig.logic.Viewer(), nullptr);
    EXPECT_TRUE(rig.v().WholeFax);
    EXPECT_EQ(rig.v().WaitCursor, crHourGlass);
    // The next fax is shown as the properties say.
    rig.logic.SetFileName(three);
    EXPECT_EQ(rig.v().WaitCursor, crHourGlass);
    EXPECT_TRUE(rig.v().WholeFax);
}

// Black and white set with no window yet cause no repaint; only the later change to green
// invalidates the whole area.
TEST_F(FaxViewerLogicTest, ColoursRepaintOnlyWhenTheyChange)
{
    Rig rig;
    rig.logic.SetFGColor(kfx::platform::kBlack);
    rig.logic.SetBGColor(kfx::platform::kWhite);
    EXPECT_FALSE(rig.logic.HandleAllocated());
    EXPECT_TRUE(rig.host.invalidated.empty());
    rig.logic.SetBGColor(0x00FF00);
    EXPECT_EQ(rig.v().BackColor, 0x00FF00u);
    ASSERT_FALSE(rig.host.invalidated.empty());
    EXPECT_EQ(rig.host.invalidated.back(), TViewerRect{}); // the whole area
}

// In design mode the name is stored but nothing loads, drops are refused and turned off on the
// host, and the caption follows the component's name once NameChanged is called.
TEST_F(FaxViewerLogicTest, DesignModeShowsTheNameAndLoadsNothing)
{
    Rig rig;
    rig.component.SetName("FaxViewer1");
    rig.logic.SetDesignMode(true);
    rig.logic.SetFileName(three);
    EXPECT_EQ(rig.logic.FileName(), three);
    EXPECT_EQ(rig.logic.NumPages(), 0u);
    EXPECT_EQ(rig.v().DesignCaption, "FaxViewer1");
    EXPECT_FALSE(rig.host.dropsAccepted);
    EXPECT_FALSE(rig.logic.TakesDrop({other}));
    EXPECT_FALSE(rig.logic.DropFiles({other}));
    EXPECT_EQ(rig.v().FaxName, "");
    rig.component.SetName("FaxViewer2");
    rig.logic.NameChanged();
    EXPECT_EQ(rig.v().DesignCaption, "FaxViewer2");
}

// Units add to a running total; each whole step comes out with its sign and the rest carries over,
// so a turn back subtracts from it: 30, -30, 30 never reaches a step.
TEST(WheelAccumulator, CountsWholeStepsAndKeepsTheRest)
{
    struct Case {
        const char* name;
        int unitsPerStep;
        std::vector<int> turns;
        std::vector<int> want; // steps after each turn
    };
    const Case cases[] = {
        {"a notch is three lines", kWheelUnitsPerLine, {-120, 120}, {-3, 3}},
        {"small turns add up", kWheelUnitsPerLine, {15, 15, 15, 15, 15, 15}, {0, 0, 1, 0, 0, 1}},
        {"the rest carries into the next step", kWheelUnitsPerLine, {50, 30}, {1, 1}},
        {"a turn back takes the rest off", kWheelUnitsPerLine, {30, -30, 30}, {0, 0, 0}},
        {"a big turn is several steps", kWheelUnitsPerLine, {-360}, {-9}},
        {"half notches zoom every second turn", kWheelUnitsPerNotch, {60, 60, 60, 60}, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WheelAccumulator wheel(c.unitsPerStep);
        std::vector<int> have;
        for (int turn : c.turns)
            have.push_back(wheel.add(turn));
        EXPECT_EQ(have, c.want);
    }
}

// A notch down is dy -120, and dx -120 tilts right; each moves 24 pixels. With Ctrl and a handler,
// whole notches zoom instead (60 and 60 make 1, -240 makes -2) and the view stays put; the two
// axes keep separate remainders.
TEST_F(FaxViewerLogicTest, TheWheelScrollsOrZooms)
{
    struct Turn {
        int dx, dy;
    };
    struct Case {
        const char* name;
        bool ctrl;
        bool zoomHandler;
        std::vector<Turn> turns;
        std::vector<std::string> wantZooms;
        int wantVert, wantHoriz; // pixels moved from the desk's top left
    };
    const Case cases[] = {
        {"a notch down: three lines", false, true, {{0, -120}}, {}, 24, 0},
        {"a notch up at the top: stays", false, true, {{0, 120}}, {}, 0, 0},
        {"Ctrl: whole notches zoom", true, true, {{0, 60}, {0, 60}, {0, -240}}, {"1", "-2"}, 0, 0},
        {"Ctrl without a zoom handler: scrolls", true, false, {{0, -120}}, {}, 24, 0},
        {"a tilt right: three columns", false, true, {{-120, 0}}, {}, 0, 24},
        {"a diagonal turn: up and down only", false, true, {{-120, -120}}, {}, 24, 0},
        {"part of a line down is no part of one across", false, true, {{0, -30}, {-30, 0}}, {}, 0, 0},
        {"part of a line across is no part of one down", false, true, {{-30, 0}, {0, -30}}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        std::vector<std::string> zooms;
        if (c.zoomHandler)
            rig.events.OnWheelZoom = [&](TComponent*, int steps, int x, int y) {
                EXPECT_EQ(x, 50);
                EXPECT_EQ(y, 60);
                zooms.push_back(std::to_string(steps));
            };
        // Wheel returns false while there is no window.
        EXPECT_FALSE(rig.logic.Wheel(0, -120, c.ctrl, 50, 60)); // no window yet
        rig.logic.SetFileName(three);
        for (const Turn& t : c.turns)
            EXPECT_TRUE(rig.logic.Wheel(t.dx, t.dy, c.ctrl, 50, 60));
        EXPECT_EQ(zooms, c.wantZooms);
        // The view starts at -kDesk, inside the margin above the first page, so the wanted moves
        // are counted from there.
        EXPECT_EQ(rig.v().VertPos, -kDesk + c.wantVert);
        EXPECT_EQ(rig.v().HorizPos, -kDesk + c.wantHoriz);
    }
}

TEST_F(FaxViewerLogicTest, AScrollBarRequestEndsAtOnceUnlessTheThumbIsDragged)
{
    struct Case {
        const char* name;
        unsigned code;
        int pos;
        int want;
        bool wantTracking;
    };
    // A marker for a case whose answer is VertMax, which is known only once the fax is loaded.
    constexpr int kBottom = std::numeric_limits<int>::min();
    const Case cases[] = {
        {"a line down", SB_LINEDOWN, 0, -kDesk + 8, false},
        {"the thumb dragged", SB_THUMBTRACK, 100, 100, true},
        {"the thumb dropped", SB_THUMBPOSITION, 100, 100, false},
        {"past the bottom", SB_THUMBPOSITION, 100000, kBottom, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // ScrollBarRequest gives no position while there is no window; once one exists it returns
        // where the view ended, and only a dragged thumb leaves tracking on.
        EXPECT_EQ(rig.logic.ScrollBarRequest(ScrollBar::Vertical, c.code, c.pos), std::nullopt);
        rig.logic.SetFileName(three);
        const int want = c.want == kBottom ? rig.v().VertMax : c.want;
        EXPECT_EQ(rig.logic.ScrollBarRequest(ScrollBar::Vertical, c.code, c.pos), want);
        EXPECT_EQ(rig.v().VertTracking, c.wantTracking);
    }
}

TEST_F(FaxViewerLogicTest, ADropLoadsItsFirstFileOrSaysWhyNot)
{
    const std::string missing = dir.path("missing.apf");
    const std::string text = dir.write("text.apf", Bytes(90, 'x'));
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool wantTaken;
        std::vector<std::string> wantHeard;
        std::string wantShown;
    };
    // Only the first file is tried: a missing first file fails even with a good fax after it. The
    // drop still counts as taken, the failure is reported through OnDropFailed and three stays
    // shown.
    const std::vector<Case> cases = {
        {"no files: refused", {}, false, {}, three},
        {"one fax", {other}, true, {"page", "drop " + other}, other},
        {"several: the first", {other, three}, true, {"page", "drop " + other}, other},
        {"a missing file", {missing, other}, true, {"failed " + missing + " " + std::to_string(ecFileNotFound)},
         three},
        {"not a fax", {text}, true, {"failed " + text + " " + std::to_string(ecFaxBadFormat)}, three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // The first drop comes before any window exists, so it is refused whatever files it
        // carries.
        EXPECT_FALSE(rig.logic.DropFiles(c.files)); // no window yet
        rig.logic.SetFileName(three);
        rig.heard.clear();
        EXPECT_EQ(rig.logic.TakesDrop(c.files), c.wantTaken);
        EXPECT_EQ(rig.logic.DropFiles(c.files), c.wantTaken);
        EXPECT_EQ(rig.heard, c.wantHeard);
        EXPECT_EQ(rig.logic.FileName(), c.wantShown);
        EXPECT_EQ(rig.v().FaxName, c.wantShown);
    }
}

} // namespace
