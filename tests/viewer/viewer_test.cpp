// Loading, paging, page preparation, whole-fax mode, page images, scale and
// rotation, through the viewer's message dispatch.
#include "fake_host.h"

#include <filesystem>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

class Loading : public ViewerTest {};

TEST_F(Loading, ALoadShowsPageOneUprightAt1To1)
{
    const std::string f = fax("a.apf", {cornerPage(1728, 300), cornerPage(1728, 200)});
    ASSERT_EQ(load(f), 0);
    EXPECT_EQ(send(apw_ViewGetNumPages), 2);
    EXPECT_EQ(send(apw_ViewGetCurPage), 1);
    EXPECT_EQ(v().FaxName, f);
    EXPECT_EQ(host.count(apw_ViewPageChange), 1);
    EXPECT_EQ(host.sent.back().lParam, 1);
    TViewerRect dim;
    send(apw_ViewGetPageDim, 0, reinterpret_cast<LPARAM>(&dim));
    EXPECT_EQ(dim, (TViewerRect{0, 0, 1727, 299}));
    EXPECT_EQ(send(apw_ViewGetPageFlags) & pfHighResolution, pfHighResolution);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(send(apw_ViewGetFileName))), f);
    // The wait cursor was shown while decoding and put back.
    EXPECT_EQ(host.cursor, kArrowCursor);
    EXPECT_FALSE(host.cursorsShown.empty());

    // Rotation and scale set before are dropped by the next load.
    setScale(1, 2, 1, 2);
    ASSERT_EQ(send(apw_ViewSetRotation, 1), 0);
    ASSERT_EQ(load(f), 0);
    EXPECT_EQ(v().CurRotation, 0);
    EXPECT_EQ(v().HMult + v().HDiv + v().VMult + v().VDiv, 4u);
    EXPECT_EQ(v().ScaledWidth, 1728);
}

TEST_F(Loading, FailedLoadsKeepTheFaxShown)
{
    const std::string f = fax("a.apf", {cornerPage(1728, 50)});
    ASSERT_EQ(load(f), 0);
    EXPECT_EQ(load(dir.path("missing.apf")), ecFileNotFound);
    EXPECT_EQ(load(dir.write("text.apf", Bytes(100, 'x'))), ecFaxBadFormat);
    EXPECT_EQ(v().FaxName, f);
    EXPECT_EQ(send(apw_ViewGetCurPage), 1);
}

TEST_F(Loading, FailuresAfterTheFileIsAcceptedKeepTheFaxShown)
{
    const std::string f = fax("a.apf", {cornerPage(1728, 50)});
    ASSERT_EQ(load(f), 0);
    // A header without pages, then one whose first page is not in the file.
    const std::pair<std::string, int> cases[] = {{dir.write("none.apf", apfFile({})), ecFaxBadFormat},
                                                 {dir.write("cut.apf", apfFile({}, 2)), ecDeviceRead}};
    for (const auto& [file, code] : cases) {
        SCOPED_TRACE(file);
        host.sent.clear();
        EXPECT_EQ(load(file), code);
        EXPECT_EQ(v().FaxName, f);
        EXPECT_EQ(send(apw_ViewGetNumPages), 1);
        EXPECT_EQ(send(apw_ViewGetCurPage), 1);
        EXPECT_EQ(v().ScaledHeight, 50);
        EXPECT_NE(v().Pages[0].Bitmap, nullptr);
        EXPECT_TRUE(host.sent.empty()) << "nothing changed, nothing said";
    }
}

TEST_F(Loading, AnEmptyNameClosesTheFax)
{
    EXPECT_EQ(send(apw_ViewSetFile, 0, reinterpret_cast<LPARAM>("")), 0);
    ASSERT_EQ(load(fax("a.apf", {cornerPage(1728, 50)})), 0);
    EXPECT_EQ(send(apw_ViewSetFile, 0, reinterpret_cast<LPARAM>("")), 0);
    EXPECT_EQ(send(apw_ViewGetCurPage), 0);
    EXPECT_EQ(send(apw_ViewGotoPage, 1), ecBadArgument);
}

class Paging : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_EQ(load(fax("three.apf", {cornerPage(1728, 2000), cornerPage(1728, 100),
                                         cornerPage(1728, 120)})),
                  0);
        host.sent.clear();
    }
};

TEST_F(Paging, GotoPage)
{
    host.client = {400, 300};
    send(WM_SIZE);
    send(WM_VSCROLL, SB_PAGEDOWN);
    v().Marked = true;
    ASSERT_GT(v().VertPos, 0);
    // The current page again: back to the top-left (the desk's margin above
    // it), the mark goes, notified.
    EXPECT_EQ(send(apw_ViewGotoPage, 1), 0);
    EXPECT_EQ(v().VertPos, -kDesk);
    EXPECT_FALSE(v().Marked);
    EXPECT_EQ(host.count(apw_ViewPageChange), 1);
    EXPECT_EQ(send(apw_ViewGotoPage, 0), ecBadArgument);
    EXPECT_EQ(send(apw_ViewGotoPage, 4), ecBadArgument);
    EXPECT_EQ(send(apw_ViewGotoPage, 3), 0);
    EXPECT_EQ(send(apw_ViewGetCurPage), 3);
    EXPECT_EQ(v().ScaledHeight, 120);
    // Only the page shown is held.
    EXPECT_EQ(v().Pages[0].Bitmap, nullptr);
    EXPECT_NE(v().Pages[2].Bitmap, nullptr);
}

TEST_F(Paging, KeysPageThroughAndStopAtTheEnds)
{
    key(VK_PRIOR); // page up on page 1: nothing
    EXPECT_EQ(host.count(apw_ViewPageChange), 0);
    key(VK_NEXT);
    key(VK_NEXT);
    key(VK_NEXT); // page down on the last page: nothing
    EXPECT_EQ(send(apw_ViewGetCurPage), 3);
    EXPECT_EQ(host.count(apw_ViewPageChange), 2);
    key(VK_CONTROL);
    key(VK_HOME); // first page
    EXPECT_EQ(send(apw_ViewGetCurPage), 1);
    key(VK_END); // last page
    EXPECT_EQ(send(apw_ViewGetCurPage), 3);
    send(WM_KEYUP, VK_CONTROL);
}

TEST_F(Paging, RequestsWhileAPageIsPreparedAreDropped)
{
    TViewer::InitPageBusy = true; // another viewer of the process is decoding
    EXPECT_EQ(send(apw_ViewGotoPage, 2), 0);
    key(VK_NEXT);
    EXPECT_EQ(send(apw_ViewGetCurPage), 1);
    EXPECT_EQ(host.count(apw_ViewPageChange), 0);
}

TEST_F(Paging, EndUpdateAlwaysPreparesThePage)
{
    send(apw_ViewStartUpdate);
    send(apw_ViewStartUpdate);
    setScale(1, 2, 1, 2);
    setScale(1, 4, 1, 4);
    EXPECT_EQ(host.count(apw_ViewPageChange), 0);
    send(apw_ViewEndUpdate);
    EXPECT_EQ(host.count(apw_ViewPageChange), 1);
    EXPECT_EQ(v().ScaledWidth, 432);
    send(apw_ViewEndUpdate);
    EXPECT_EQ(host.count(apw_ViewPageChange), 2);
}

TEST_F(Loading, EndUpdateWithoutFaxDoesNothing)
{
    send(apw_ViewStartUpdate);
    send(apw_ViewEndUpdate);
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(Loading, FirstAndLastPageOfAOnePageFaxOnlyScroll)
{
    ASSERT_EQ(load(fax("one.apf", {cornerPage(1728, 2000)})), 0);
    host.client = {400, 300};
    send(WM_SIZE);
    send(WM_VSCROLL, SB_PAGEDOWN);
    send(WM_HSCROLL, SB_PAGERIGHT);
    host.sent.clear();
    key(VK_CONTROL);
    key(VK_END);
    EXPECT_EQ(v().VertPos, -kDesk);
    EXPECT_EQ(v().HorizPos, -kDesk);
    key(VK_HOME);
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(Paging, ScaleChanges)
{
    EXPECT_EQ(setScale(3, 3, 1, 2), 0);
    EXPECT_EQ(v().HMult, 1u); // equal factors are stored as 1 and 1
    EXPECT_EQ(v().ScaledHeight, 1000);
    EXPECT_EQ(host.count(apw_ViewPageChange), 1);
    setScale(1, 1, 1, 2); // the same scale again: no notification
    EXPECT_EQ(host.count(apw_ViewPageChange), 1);
    EXPECT_EQ(send(apw_ViewSetScale, 0, 0), 0); // no record: ignored
}

TEST_F(Paging, RotationTurnsOnlyTheHeldPage)
{
    EXPECT_EQ(send(apw_ViewSetRotation, 0), 0);
    EXPECT_EQ(host.count(apw_ViewPageChange), 0);
    ASSERT_EQ(send(apw_ViewSetRotation, 1), 0);
    EXPECT_EQ(v().Pages[0].Width, 2000u);
    EXPECT_EQ(v().ScaledWidth, 2000);
    EXPECT_EQ(host.count(apw_ViewPageChange), 1);
    ASSERT_EQ(send(apw_ViewSetRotation, 3), 0); // a half turn of the held page
    EXPECT_EQ(v().Pages[0].Width, 2000u);
    // Another page is decoded and turned from upright by the rotation.
    ASSERT_EQ(send(apw_ViewGotoPage, 2), 0);
    EXPECT_EQ(v().Pages[1].Width, 100u);
    EXPECT_EQ(v().Pages[1].Height, 1728u);
    EXPECT_TRUE(v().Pages[1].Bitmap->pixel(50, 0));
    EXPECT_FALSE(v().Pages[1].Bitmap->pixel(0, 0)); // the top-right corner pixel
}

TEST_F(Paging, WholeFaxKeepsEveryPageAtTheRotation)
{
    send(apw_ViewSetRotation, 2);
    EXPECT_EQ(send(apw_ViewSetLoadWholeFax, 1), 0);
    for (const TMemoryBitmapDesc& p : v().Pages)
        ASSERT_NE(p.Bitmap, nullptr);
    // Page 2 was turned from upright by a half turn: its top-left corner
    // pixel is now bottom-right.
    EXPECT_FALSE(v().Pages[1].Bitmap->pixel(1727, 99));
    send(apw_ViewSetRotation, 0);
    EXPECT_FALSE(v().Pages[1].Bitmap->pixel(0, 0));
    EXPECT_EQ(send(apw_ViewSetLoadWholeFax, 0), 0);
    EXPECT_EQ(v().Pages[1].Bitmap, nullptr);
    EXPECT_NE(v().Pages[0].Bitmap, nullptr);
}

TEST_F(Paging, PageImagesAreHandedOutAsCopies)
{
    TPageBitmapRequest req;
    // The page shown: a copy of the viewer's own image.
    ASSERT_EQ(send(apw_ViewGetBitmap, 1, reinterpret_cast<LPARAM>(&req)), 1);
    EXPECT_EQ(req.size.x, 1728);
    EXPECT_EQ(req.size.y, 2000);
    EXPECT_NE(req.bitmap.get(), v().Pages[0].Bitmap.get());
    req.bitmap.reset();
    EXPECT_NE(v().Pages[0].Bitmap, nullptr);
    // Another page: decoded upright for the caller; the page shown stays.
    send(apw_ViewSetRotation, 1);
    TPageBitmapRequest other;
    ASSERT_EQ(send(apw_ViewGetBitmap, 3, reinterpret_cast<LPARAM>(&other)), 1);
    EXPECT_EQ(other.size.x, 1728);
    EXPECT_EQ(other.size.y, 120);
    EXPECT_EQ(v().Pages[2].Bitmap, nullptr);
    EXPECT_EQ(send(apw_ViewGetBitmap, 4, reinterpret_cast<LPARAM>(&other)), 0);
}

TEST_F(Paging, AutoScaleAndWhitespaceActAtTheNextDecode)
{
    const std::string f = fax("normal.apf", {cornerPage(1728, 40, false), cornerPage(1728, 40, false)});
    ASSERT_EQ(load(f), 0);
    EXPECT_EQ(v().Pages[0].Height, 80u); // doubled by default
    send(apw_ViewSetAutoScale, ufHalfWidth);
    EXPECT_EQ(v().Pages[0].Height, 80u);
    send(apw_ViewGotoPage, 2);
    EXPECT_EQ(v().Pages[1].Height, 40u);
    EXPECT_EQ(v().Pages[1].Width, 864u);
    EXPECT_EQ(send(apw_ViewSetWhitespace, 5, 6), 0); // refused quietly
    EXPECT_EQ(v().Unpacker->WhitespaceFrom, 0u);
    send(apw_ViewSetWhitespace, 10, 0x10002); // only 16 bits of "to"
    EXPECT_EQ(v().Unpacker->WhitespaceTo, 2u);
}

// New whitespace settings show at once on the shown page.
TEST_F(Loading, WhitespaceSettingsApplyToTheShownPage)
{
    RasterPage page(1728, 100);
    page.fillRect(0, 0, 10, 1);
    page.fillRect(0, 99, 10, 1); // 98 blank lines between
    ASSERT_EQ(load(fax("blank.apf", {page, page})), 0);
    EXPECT_EQ(v().Pages[0].Height, 100u);
    // Decodes counted by their progress reports.
    static int reports;
    upSetStatusCallback(*v().Unpacker, [](TUnpackFax&, const char*, unsigned, std::int32_t, std::int32_t) { ++reports; });
    reports = 0;
    send(apw_ViewSetWhitespace, 10, 2);
    EXPECT_EQ(v().Pages[0].Height, 4u);
    EXPECT_GT(reports, 0) << "the shown page was not decoded again";
    EXPECT_EQ(send(apw_ViewGetCurPage), 1);
    reports = 0;
    send(apw_ViewSetWhitespace, 10, 2); // unchanged: nothing decoded again
    EXPECT_EQ(reports, 0);
    send(apw_ViewSetWhitespace, 0, 0);
    EXPECT_EQ(v().Pages[0].Height, 100u);
    upSetStatusCallback(*v().Unpacker, nullptr);
}

TEST_F(Loading, AFailingPageShowsItsNoticeAndTheFaxStays)
{
    // Page 1 decodes; page 2's chunks run off the end of the file.
    std::vector<RawPage> pages = {
        {pfHighResolution | pfChunked, kfx::encodePageData(cornerPage(1728, 20), kfx::PageLayout::Chunked)},
        {pfChunked, chunked(StreamBuilder().eol().white(1728).eol().take(), 9)},
    };
    const std::string f = dir.write("half.apf", apfFile(pages));
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole fax" : "page by page");
        send(apw_ViewSetLoadWholeFax, whole);
        ASSERT_EQ(load(f), 0);
        host.sent.clear();
        EXPECT_EQ(send(apw_ViewGotoPage, 2), 0);
        EXPECT_EQ(host.count(apw_ViewerError), 0);
        EXPECT_EQ(host.count(apw_ViewPageChange), 1);
        EXPECT_EQ(send(apw_ViewGetCurPage), 2);
        EXPECT_EQ(v().FaxName, f);
        EXPECT_EQ(v().pageProblem(2), "page 2 is damaged (its data ends early)");
        EXPECT_EQ(v().pageProblem(1), "");
        // The notice is drawn on the page, below the lines it has (none):
        // the page is its band, centred down the view, at the desk's margin
        // across.
        host.client = {200, 100};
        send(WM_SIZE);
        std::vector<kfx::platform::Rgb> pixels(200 * 100);
        kfx::platform::RgbSurface surface{pixels.data(), 200, 100, 200};
        TPaintRequest req{&surface, {0, 0, 200, 100}};
        host.texts.clear();
        send(WM_PAINT, 0, reinterpret_cast<LPARAM>(&req));
        const int top = (100 - 24) / 2;
        EXPECT_EQ(host.texts, std::vector<std::string>{std::to_string(kDesk + 3) + "," + std::to_string(top + 3) +
                                                       ":The page stops here: page 2 is damaged (its data ends early)"});
        host.client = {640, 480};
        send(WM_SIZE);
        // Paging goes on: page 1 shows again, without a notice.
        EXPECT_EQ(send(apw_ViewGotoPage, 1), 0);
        EXPECT_EQ(v().ScaledHeight, 20);
        host.texts.clear();
        send(WM_PAINT, 0, reinterpret_cast<LPARAM>(&req));
        EXPECT_TRUE(host.texts.empty());
    }
}

// A fax whose first page is damaged opens on what that page has.
TEST_F(Loading, ADamagedFirstPageOpensTheFax)
{
    const Bytes data = kfx::encodePageData(cornerPage(1728, 20), kfx::PageLayout::Chunked);
    Bytes file = apfFile({{pfHighResolution | pfChunked, data}});
    file.resize(file.size() - data.size() / 2);
    const std::string damaged = dir.write("first.apf", file);
    ASSERT_EQ(load(damaged), 0);
    EXPECT_EQ(v().FaxName, damaged);
    EXPECT_EQ(send(apw_ViewGetCurPage), 1);
    EXPECT_EQ(v().pageProblem(1), "page 1 is damaged (its data ends early)");
    EXPECT_GT(v().ScaledHeight, 0);
    EXPECT_LT(v().ScaledHeight, 20);
}

TEST_F(Loading, ADamagedPageShowsTheLinesBeforeItsDamage)
{
    // Page 2's data is cut in its middle: its top lines decode.
    const Bytes data = kfx::encodePageData(cornerPage(1728, 20), kfx::PageLayout::Chunked);
    Bytes file = apfFile({{pfHighResolution, kfx::encodePageData(cornerPage(1728, 10), kfx::PageLayout::Plain)},
                          {pfHighResolution | pfChunked, data}});
    file.resize(file.size() - data.size() / 2);
    ASSERT_EQ(load(dir.write("cut.apf", file)), 0);
    for (const unsigned turn : {0u, 2u}) {
        SCOPED_TRACE(turn);
        ASSERT_EQ(send(apw_ViewSetRotation, turn), 0);
        ASSERT_EQ(send(apw_ViewGotoPage, 2), 0);
        EXPECT_EQ(v().pageProblem(2), "page 2 is damaged (its data ends early)");
        const TMemoryBitmapDesc& page = v().Pages[1];
        ASSERT_NE(page.Bitmap, nullptr);
        EXPECT_GT(page.Height, 0u);
        EXPECT_LT(page.Height, 20u);
        EXPECT_EQ(page.Width, 1728u);
        // Turned upside down, the top line's corners are at the bottom.
        const unsigned y = turn == 0 ? 0 : page.Height - 1;
        EXPECT_FALSE(page.Bitmap->pixel(0, y)) << "0 = black";
        EXPECT_FALSE(page.Bitmap->pixel(1727, y));
        EXPECT_TRUE(page.Bitmap->pixel(5, y));
        ASSERT_EQ(send(apw_ViewGotoPage, 1), 0);
    }
}

TEST_F(Loading, AFileRemovedWhileOpenKeepsThePagesShown)
{
    const std::string f = fax("gone.apf", {cornerPage(1728, 30), cornerPage(1728, 40)});
    ASSERT_EQ(load(f), 0);
    std::filesystem::remove(f);
    host.sent.clear();
    EXPECT_EQ(send(apw_ViewGotoPage, 2), 0);
    EXPECT_EQ(host.count(apw_ViewerError), 0);
    EXPECT_EQ(v().pageProblem(2), "the file was removed");
    EXPECT_EQ(send(apw_ViewGotoPage, 1), 0);
    EXPECT_EQ(v().FaxName, f);
    EXPECT_EQ(v().ScaledHeight, 30);
    EXPECT_NE(v().Pages[0].Bitmap, nullptr);
}

TEST_F(Loading, APageWithoutLinesShowsAsBackground)
{
    RasterPage blank(1728, 30);
    ASSERT_EQ(load(fax("blank.apf", {cornerPage(1728, 30), blank})), 0);
    send(apw_ViewSetWhitespace, 10, 10); // the blank page then decodes to nothing
    ASSERT_EQ(send(apw_ViewGotoPage, 2), 0);
    EXPECT_EQ(v().Pages[1].Bitmap, nullptr);
    EXPECT_EQ(v().ScaledWidth, 0);
    EXPECT_EQ(send(apw_ViewSetRotation, 1), 0);
    EXPECT_EQ(send(apw_ViewSelectAll), 0);
    EXPECT_EQ(send(apw_ViewCopy), ecNoImageBlockMarked);
    EXPECT_EQ(host.clipboard, nullptr);
    EXPECT_EQ(send(apw_ViewGotoPage, 1), 0);
    EXPECT_EQ(v().ScaledWidth, 12); // 12 lines after compression, turned at decode
}

TEST_F(Loading, TheWindowWithoutAViewerUsesTheDefault)
{
    send(WM_NCDESTROY);
    EXPECT_EQ(window.viewer(), nullptr);
    EXPECT_FALSE(host.dropsAccepted);
    EXPECT_EQ(send(apw_ViewGetNumPages), 0);
}

} // namespace
