/*
 * Tests the fax printer by driving it against a recording device and checking what it recorded. A
 * Rig gives each test a printer, a fake setup dialog, and a status display and log owned by the
 * same component. Each test writes a fax into a temporary folder with buildApfFile and hands it
 * over with SetFileName. It sets the page range, scale, header or footer, then calls PrintFax. It
 * then checks the device's bitmaps, drawn lines and texts, clips and calls, the status display's
 * calls, and the log file's text.
 */
#include "recording_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kfx::test;
using kfx::RasterPage;
using kfx::printing::PrintRect;

// Each page is 100 rows high. Setting the rightmost pixel of row 0 keeps the page's black out to
// the whole line, so pages(10) gives ten fine pages that are each 1728 pixels of drawn width.
std::vector<RasterPage> pages(unsigned count, unsigned width = 1728, bool high = true)
{
    std::vector<RasterPage> list;
    for (unsigned i = 0; i < count; ++i) {
        RasterPage p(width, 100, high);
        p.setPixel(width - 1, 0); // full width
        list.push_back(p);
    }
    return list;
}

// A printer with the recording device, its own dialog, and a status display
// and log found among the owner's components.
struct Rig {
    TempDir dir;
    RecordingPrinter device;
    TComponent owner;
    FakeStatus status{&owner};
    TDuzFaxPrinterLog log{&owner};
    // Points at the dialog the printer owns, so it is valid only while printer lives.
    FakeDialog* dialog;
    std::unique_ptr<TDuzFaxPrinter> printer;

    Rig()
    {
        auto d = std::make_unique<FakeDialog>();
        // Taken before the move, because after std::move the unique_ptr no longer holds the
        // dialog.
        dialog = d.get();
        printer = std::make_unique<TDuzFaxPrinter>(&owner, &device, std::move(d));
        log.SetLogFileName(dir.path("FAXPRINT.LOG"));
        // A fixed clock makes every logged time the same on each run.
        log.Now = [] { return std::time_t{1781524800}; }; // a fixed moment
    }
    std::string fax(const std::string& name, const std::vector<RasterPage>& list)
    {
        // Returns the path of the written fax, which is what SetFileName expects.
        return dir.write(name, kfx::buildApfFile(list));
    }
    std::string logText()
    {
        // If the log was never created the stream fails and the result is an empty string, so
        // tests can search it without checking for the file first.
        std::ifstream in(dir.path("FAXPRINT.LOG"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The cases treat a token as running from $ to the next space. Its first letter, in either case,
// picks the value and the rest of the token is dropped, so "$P/$N" gives "3". An unknown letter or
// a lone $ gives nothing.
TEST(ReplaceHFParams, Tokens)
{
    Rig rig;
    const std::string f = rig.fax("a$F.apf", pages(10));
    rig.printer->SetFileName(f);
    // With the clock at 0, $D and $T must match shortDate(0) and longTime(0).
    rig.printer->Now = [] { return std::time_t{0}; };
    struct Case {
        const char* caption;
        std::string want;
    } cases[] = {
        {"PAGE: $P of $N", "PAGE: 3 of 10"},
        {"Page $P/$N", "Page 3"},
        {"page $page", "page 3"},
        {"Cost $5 each", "Cost  each"},
        {"$", ""},
        {"FILE: $F", "FILE: " + f}, // the "$F" in the name is not replaced again
        {"$f $n", f + " 10"},
        {"on $D at $T", "on " + kfx::printing::shortDate(0) + " at " + kfx::printing::longTime(0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.printer->ReplaceHFParams(c.caption, 3), c.want) << c.caption;
}

TEST(Printer, FindsItsCompanionsAndDefaults)
{
    Rig rig;
    EXPECT_EQ(rig.printer->StatusDisplay(), &rig.status);
    EXPECT_EQ(rig.printer->FaxPrinterLog(), &rig.log);
    EXPECT_EQ(rig.status.FaxPrinter, rig.printer.get());
    EXPECT_EQ(rig.printer->Caption(), "DIvo Fax Printer");
    EXPECT_EQ(rig.printer->FaxHeader().Caption(), "FILE: $F");
    EXPECT_EQ(rig.printer->PrintScale(), psFitToPage);
    // A status display that goes away is forgotten; a new one is taken.
    auto other = std::make_unique<FakeStatus>(&rig.owner);
    // Creating a second status display does not replace the one already found.
    EXPECT_EQ(rig.printer->StatusDisplay(), &rig.status);
    TDuzFaxPrinter second(&rig.owner, &rig.device, nullptr);
    {
        TComponent owner2;
        // A printer whose owner holds no status display and no dialog.
        auto lonely = std::make_unique<TDuzFaxPrinter>(&owner2, &rig.device, nullptr);
        EXPECT_EQ(lonely->StatusDisplay(), nullptr);
        FakeStatus late(&owner2);
        // Once a display exists in owner2, the next query finds it.
        EXPECT_EQ(lonely->StatusDisplay(), &late);
        // Destroys the printer while late still exists; plain scope order would have destroyed
        // late first.
        lonely.reset();
    }
}

TEST(Printer, SheetsAndCells)
{
    // The recording device keeps a 4800 by 6600 area in both orientations. Portrait fills four
    // cells a sheet in reading order, and landscape fills two side by side.
    for (auto orientation : {kfx::printing::poPortrait, kfx::printing::poLandscape}) {
        Rig rig;
        rig.device.orientation = orientation;
        rig.printer->SetFileName(rig.fax("a.apf", pages(8)));
        rig.printer->FaxHeader().SetEnabled(false);
        rig.printer->FaxFooter().SetEnabled(false);
        rig.printer->SetMultiPage(true);
        rig.printer->FirstPageToPrint = 2;
        rig.printer->LastPageToPrint = 7;
        rig.printer->PrintFax();
        const auto b = rig.device.bitmaps();
        ASSERT_EQ(b.size(), 6u);
        const bool portrait = orientation == kfx::printing::poPortrait;
        // Each cell is half of the area, inset 2 pixels from its edges: the width 4800 halves to
        // 2400, giving 2..2398 and 2402..4798.
        const PrintRect tl{2, 2, 2398, 3298}, tr{2402, 2, 4798, 3298}, bl{2, 3302, 2398, 6598},
            br{2402, 3302, 4798, 6598}, left{2, 2, 2398, 6598}, right{2402, 2, 4798, 6598};
        const std::vector<std::pair<int, PrintRect>> want =
            portrait ? std::vector<std::pair<int, PrintRect>>{{0, tl}, {0, tr}, {0, bl}, {0, br}, {1, tl}, {1, tr}}
                     : std::vector<std::pair<int, PrintRect>>{{0, left}, {0, right}, {1, left},
                                                              {1, right}, {2, left}, {2, right}};
        for (std::size_t i = 0; i < want.size(); ++i) {
            // Each page fitted inside its cell.
            const PrintRect& cell = want[i].second;
            // Pages 2 to 7 make six bitmaps, so the message adds 2 to the index.
            EXPECT_EQ(b[i].sheet, want[i].first) << "page " << i + 2;
            EXPECT_EQ(b[i].rect.Left, cell.Left) << "page " << i + 2;
            // Full-width pages touch the cell's left edge but are only required to lie inside it
            // vertically.
            EXPECT_GE(b[i].rect.Top, cell.Top) << "page " << i + 2;
            EXPECT_LE(b[i].rect.Bottom, cell.Bottom) << "page " << i + 2;
            EXPECT_EQ(rig.device.canvas.clips[i], cell) << "page " << i + 2;
        }
    }
}

// What the printer draws measures what the fax measures: a pixel is 1/204
// inch across, a row 1/196 inch on a fine page and 1/98 on a normal one,
// whatever the decoder trimmed; at natural size on a 600 dpi device, and
// fitted in the same proportions.
TEST(Printer, PagesPrintAtTheFaxsPixelsPerInch)
{
    struct Page {
        const char* name;
        unsigned width, height, black; // black up to `black`: the bitmap's width
        bool fine;
        double rowsPerInch;
    } table[] = {
        {"fine", 1728, 392, 1728, true, 196},
        {"normal", 1728, 196, 1728, false, 98},
        {"normal trimmed", 1728, 196, 912, false, 98}, // a bitmap row is whole 16-bit words
        {"wide fine", 2048, 196, 2048, true, 196},
    };
    std::vector<RasterPage> list;
    for (const Page& p : table) {
        RasterPage page(p.width, p.height, p.fine);
        page.fillRect(0, 0, p.black, 2);
        list.push_back(page);
    }
    for (bool natural : {true, false}) {
        Rig rig;
        rig.device.height = 20000; // room for a natural page below the header
        rig.printer->SetFileName(rig.fax("mixed.apf", list));
        rig.printer->SetPrintScale(natural ? psNone : psFitToPage);
        rig.printer->PrintFax();
        const auto drawn = rig.device.bitmaps();
        ASSERT_EQ(drawn.size(), std::size(table));
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const Page& p = table[i];
            const PrintRect& r = drawn[i].rect;
            // For "fine", 1728/204 is about 8.47 inches across and 392/196 is 2 inches down, so at
            // natural size it is drawn about 5082 by 1200 device pixels.
            const double inchesAcross = p.black / 204.0, inchesDown = p.height / p.rowsPerInch;
            const std::string what = std::string(p.name) + (natural ? " natural" : " fitted") + ", drawn " +
                                     drawn[i].text;
            // The size drawn is the decoder's bitmap. For "normal trimmed" that is 912 wide, not
            // the 1728 of the whole line.
            EXPECT_EQ(drawn[i].text, std::to_string(p.black) + "x" + std::to_string(p.height)) << what;
            if (natural) {
                EXPECT_NEAR(r.Right - r.Left, inchesAcross * 600, 1) << what;
                EXPECT_NEAR(r.Bottom - r.Top, inchesDown * 600, 1) << what;
            } else {
                // Fitted sizes depend on the sheet, so only the proportions are compared, to
                // within 1%.
                EXPECT_NEAR(double(r.Right - r.Left) / (r.Bottom - r.Top) / (inchesAcross / inchesDown), 1.0, 0.01)
                    << what;
            }
        }
    }
}

TEST(Printer, HeaderAndFooterLines)
{
    Rig rig;
    rig.printer->SetFileName(rig.fax("a.apf", pages(2)));
    rig.printer->FaxHeader().SetFont({"System", 10, false}); // 40 pixels high
    rig.printer->FaxFooter().SetFont({"System", 5, false});  // 20 pixels high
    rig.printer->FirstPageToPrint = rig.printer->LastPageToPrint = 2;
    rig.printer->PrintFax();
    std::vector<Drawn> lines, texts;
    for (const Drawn& d : rig.device.drawn)
        (d.what == "line" ? lines : texts).push_back(d);
    ASSERT_EQ(lines.size(), 2u);
    // The header text is 40 pixels high, so its rule lies at 42 and the page starts at 43.
    EXPECT_EQ(lines[0].rect.Top, 42);
    // The footer text sits at 6580, its rule at 6578, and the page ends at 6577.
    EXPECT_EQ(lines[1].rect.Top, 6600 - 22);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "FILE: " + rig.dir.path("a.apf"));
    EXPECT_EQ(texts[1].text, "PAGE: 2 of 2");
    EXPECT_EQ(texts[1].rect.Top, 6600 - 20);
    // The page fitted between them: as wide as the sheet, centred down.
    const auto b = rig.device.bitmaps();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].rect.Right - b[0].rect.Left, 4800);
    // The bitmap's gaps above and below, within that band, differ by at most one pixel.
    EXPECT_LE(std::abs((b[0].rect.Top - 43) - (6600 - 23 - b[0].rect.Bottom)), 1);
    EXPECT_EQ(rig.device.canvas.clips[0], (PrintRect{0, 43, 4800, 6600 - 23}));
    // One page printed still makes exactly one document, begun and ended once.
    EXPECT_EQ(rig.device.calls, (std::vector<std::string>{"BeginDoc", "EndDoc"}));
}

TEST(Printer, AnEmptyFaxPrintsAndLogsNothing)
{
    Rig rig;
    rig.printer->SetFileName(rig.fax("none.apf", {}));
    EXPECT_EQ(rig.printer->TotalPages, 0);
    rig.printer->PrintFax();
    // With no pages, the device is never opened and no log file is created.
    EXPECT_TRUE(rig.device.calls.empty());
    EXPECT_FALSE(std::filesystem::exists(rig.dir.path("FAXPRINT.LOG")));
}

TEST(Printer, TheRangeStaysForTheSameFile)
{
    Rig rig;
    const std::string a = rig.fax("a.apf", pages(5));
    rig.printer->SetFileName(a);
    EXPECT_EQ(rig.printer->FirstPageToPrint, 1);
    EXPECT_EQ(rig.printer->LastPageToPrint, 5);
    EXPECT_EQ(rig.dialog->MaxPage, 5);
    rig.dialog->chooseFrom = 2;
    rig.dialog->chooseTo = 3;
    ASSERT_TRUE(rig.printer->PrintSetup());
    rig.printer->PrintFax();
    // Setting the same file again keeps the dialog's range of 2 to 3, so the two prints draw four
    // bitmaps.
    rig.printer->SetFileName(a);
    rig.printer->PrintFax();
    EXPECT_EQ(rig.device.bitmaps().size(), 4u);
    EXPECT_EQ(rig.printer->FirstPageToPrint, 2);
    // A different file resets the range to the whole fax.
    rig.printer->SetFileName(rig.fax("b.apf", pages(4)));
    EXPECT_EQ(rig.printer->FirstPageToPrint, 1);
    EXPECT_EQ(rig.printer->LastPageToPrint, 4);
    // A cancelled dialog makes PrintSetup false and leaves the range as it was.
    rig.dialog->answer = false;
    EXPECT_FALSE(rig.printer->PrintSetup());
    EXPECT_EQ(rig.printer->LastPageToPrint, 4);
    // "All pages" after a range: all of them again.
    rig.dialog->answer = true;
    rig.dialog->chooseFrom = rig.dialog->chooseTo = 2;
    ASSERT_TRUE(rig.printer->PrintSetup());
    EXPECT_EQ(rig.printer->LastPageToPrint, 2);
    rig.dialog->chooseAll = true;
    ASSERT_TRUE(rig.printer->PrintSetup());
    EXPECT_EQ(rig.printer->FirstPageToPrint, 1);
    EXPECT_EQ(rig.printer->LastPageToPrint, 4);
    // No fax: nothing to print, and setup offers no pages.
    rig.printer->SetFileName("");
    EXPECT_EQ(rig.printer->TotalPages, 0);
    EXPECT_EQ(rig.dialog->MaxPage, 0);
}

// A failure before, during or after the job ends it the same way: the job
// discarded, the window closed, the failure logged, one exception.
TEST(Printer, EveryFailureEndsTheJob)
{
    for (const char* where : {"begin", "end"}) {
        Rig rig;
        rig.printer->SetFileName(rig.fax("a.apf", pages(2)));
        (std::string(where) == "begin" ? rig.device.failBegin : rig.device.failEnd) = true;
        EXPECT_THROW(rig.printer->PrintFax(), std::runtime_error) << where;
        EXPECT_FALSE(rig.status.visible) << where;
        EXPECT_EQ(rig.status.calls.back(), "last") << where;
        // After the failure, the page counter and progress are back at rest.
        EXPECT_EQ(rig.printer->CurrentPage, 0);
        EXPECT_EQ(rig.printer->FaxPrintProgress(), ppIdle);
        const std::string log = rig.logText();
        EXPECT_NE(log.find(" failed at "), std::string::npos) << where;
        EXPECT_EQ(log.find(" finished at "), std::string::npos) << where;
        EXPECT_FALSE(rig.device.printing);
    }
}

// With a watcher, a log that cannot be written is told once per entry and
// the print goes on; Abort closes the window even with no job running.
TEST(Printer, AnUnwritableLogDoesNotStopAPrint)
{
    Rig rig;
    rig.printer->SetFileName(rig.fax("a.apf", pages(2)));
    rig.log.SetLogFileName(rig.dir.path("no/such/FAXPRINT.LOG"));
    std::vector<std::string> told;
    rig.printer->OnLogFailed = [&](TComponent*, const std::string& m) { told.push_back(m); };
    rig.printer->PrintFax();
    EXPECT_EQ(rig.device.bitmaps().size(), 2u);
    EXPECT_EQ(rig.device.calls.back(), "EndDoc");
    // One report for each failed log entry, namely started and finished, and the print still ends
    // with EndDoc.
    ASSERT_EQ(told.size(), 2u); // started, finished
    EXPECT_EQ(told[0], rig.dir.path("no/such/FAXPRINT.LOG") + ": Path not found");
    // Shows the display, then aborts with no job running.
    rig.status.UpdateDisplay(true, false);
    rig.printer->PrintAbort();
    EXPECT_FALSE(rig.status.visible);
}

TEST(Printer, AbortDuringAPage)
{
    Rig rig;
    rig.printer->SetFileName(rig.fax("a.apf", pages(4)));
    rig.printer->OnNextPage = [&](TComponent*, std::uint16_t page, std::uint16_t) {
        if (page == 2)
            rig.printer->PrintAbort(); // the Abort button, reached through the pump
    };
    rig.printer->PrintFax();
    // Aborting while page 2 is announced leaves only page 1 drawn.
    EXPECT_EQ(rig.device.bitmaps().size(), 1u);
    EXPECT_EQ(rig.device.calls.back(), "Abort");
    EXPECT_EQ(rig.printer->CurrentPage, 0);
    EXPECT_EQ(rig.status.calls.back(), "last");
    EXPECT_FALSE(rig.status.visible);
    const std::string log = rig.logText();
    EXPECT_NE(log.find(" started at "), std::string::npos);
    EXPECT_NE(log.find(" aborted at "), std::string::npos);
    EXPECT_EQ(log.find(" finished at "), std::string::npos);
}

TEST(Printer, ProgressAndStatus)
{
    Rig rig;
    rig.printer->SetFileName(rig.fax("a.apf", pages(6, 2048)));
    rig.printer->FirstPageToPrint = 2;
    rig.printer->LastPageToPrint = 5;
    std::vector<TFaxPrintProgress> progress;
    rig.printer->OnFaxPrintStatus = [&](TComponent*, TFaxPrintProgress p) { progress.push_back(p); };
    rig.printer->PrintFax();
    EXPECT_EQ(rig.status.calls.front(), "first");
    EXPECT_EQ(rig.status.calls.back(), "last");
    EXPECT_NE(std::find(rig.status.lines.begin(), rig.status.lines.end(), "Converting 3 of 5"),
              rig.status.lines.end());
    // Progress starts and ends idle, with one rendering entry for each of the four pages from 2 to
    // 5.
    EXPECT_EQ(progress.front(), ppIdle);
    EXPECT_EQ(progress.back(), ppIdle);
    EXPECT_EQ(std::count(progress.begin(), progress.end(), ppRendering), 4);
    const auto texts = kfx::printing::statusTexts(*rig.printer);
    // "high" follows from the pages being built fine, and "2048" from their width.
    EXPECT_EQ(texts.Resolution, "high");
    EXPECT_EQ(texts.Width, "2048");
    EXPECT_EQ(texts.FileName, "a.apf"); // as it is
}

TEST(Printer, APageWithoutLinesPrintsBlank)
{
    Rig rig;
    // Lines of 1727 pixels are dropped by the decoder: the page has none.
    RasterPage odd(1727, 30);
    rig.printer->SetFileName(rig.fax("blank.apf", {odd}));
    rig.printer->PrintFax();
    // No bitmap is drawn, yet the header and footer texts are, and the job ends normally.
    EXPECT_TRUE(rig.device.bitmaps().empty());
    EXPECT_EQ(std::count_if(rig.device.drawn.begin(), rig.device.drawn.end(),
                            [](const Drawn& d) { return d.what == "text"; }),
              2);
    EXPECT_EQ(rig.device.calls.back(), "EndDoc");
}

TEST(Printer, AFileThatIsNoFaxRaises)
{
    Rig rig;
    // A hundred bytes of 'x' are rejected as soon as the file is set, before any printing.
    EXPECT_THROW(rig.printer->SetFileName(rig.dir.write("x.apf", Bytes(100, 'x'))), EFaxBadFormat);
}

} // namespace
