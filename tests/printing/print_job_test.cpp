/*
 * Checks how applyPrintJob turns a PrintJob built by viewerPrintJob into printer settings, and how
 * printJobOf reads a job back. The printer runs on a RecordingPrinter, which keeps the device's
 * orientation, its last sheet index and every item drawn. Each case builds a fresh rig, so no
 * printer state carries between cases. A job is applied before PrintFax or printJobOf is called.
 */
#include "printing/print_job.h"
#include "recording_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::test;
using namespace kfx::printing;

// One printer on a recording device, with a three-page fax already written. fax is declared after
// dir, so dir is built first and the fax's path lies in the rig's own temporary directory.
struct JobRig {
    TempDir dir;
    RecordingPrinter device;
    TComponent owner;
    TDuzFaxPrinter printer{&owner, &device, std::make_unique<FakeDialog>()};
    std::string fax = dir.write("three.apf",
                                kfx::buildApfFile({kfx::RasterPage(1728, 20), kfx::RasterPage(1728, 20),
                                                   kfx::RasterPage(1728, 20)}));
};

// What each choice of a job does to the printer and its sheets.
TEST(PrintJob, SetsThePrinterUp)
{
    struct Case {
        const char* name;
        unsigned perSheet;
        bool natural;
        std::uint16_t first, last;
        bool multi;
        TPrinterOrientation orientation; // the device's, from portrait
        std::uint16_t wantFirst, wantLast;
        // Sheets the device printed: three pages at two a sheet give 2, at four a sheet give 1,
        // and pages 2-3 at one a sheet give 2.
        std::size_t sheets;
    } cases[] = {
        {"all, one a sheet", 1, false, 0, 0, false, poPortrait, 1, 3, 3},
        {"two a landscape sheet", 2, false, 0, 0, true, poLandscape, 1, 3, 2},
        {"four a portrait sheet", 4, true, 0, 0, true, poPortrait, 1, 3, 1},
        {"pages 2-3", 1, false, 2, 3, false, poPortrait, 2, 3, 2},
    };
    for (const Case& c : cases) {
        JobRig rig;
        PrintJob job = viewerPrintJob(rig.fax);
        setPagesPerSheet(job, c.perSheet);
        job.naturalSize = c.natural;
        job.firstPage = c.first;
        job.lastPage = c.last;
        // A first and last page of 0 mean the whole fax, which the printer holds as pages 1 to 3.
        applyPrintJob(rig.printer, job);
        EXPECT_EQ(rig.printer.Caption(), "three.apf") << c.name;
        EXPECT_EQ(rig.printer.MultiPage(), c.multi) << c.name;
        EXPECT_EQ(rig.printer.PrintScale(), c.natural ? psNone : psFitToPage) << c.name;
        EXPECT_EQ(rig.device.orientation, c.orientation) << c.name;
        EXPECT_EQ(rig.printer.FirstPageToPrint, c.wantFirst) << c.name;
        EXPECT_EQ(rig.printer.LastPageToPrint, c.wantLast) << c.name;
        rig.printer.PrintFax();
        // The device's sheet index counts from zero, so adding one gives the number of sheets.
        EXPECT_EQ(rig.device.sheet + 1u, c.sheets) << c.name;
        // The header names the fax, the footer counts its pages.
        std::vector<std::string> texts;
        for (const Drawn& d : rig.device.drawn)
            if (d.what == "text")
                texts.push_back(d.text);
        ASSERT_GE(texts.size(), 2u) << c.name;
        EXPECT_EQ(texts[0], "FILE: " + rig.fax) << c.name;
        // The footer counts from the first page printed, so pages 2-3 give "PAGE: 2 of 3".
        EXPECT_EQ(texts[1], "PAGE: " + std::to_string(c.wantFirst) + " of 3") << c.name;
    }
}

TEST(PrintJob, NoFaxAndRangesTheFaxHasNot)
{
    JobRig rig;
    // An empty file name means no fax: the printer gets the no-fax title and zero pages.
    applyPrintJob(rig.printer, viewerPrintJob(""));
    EXPECT_EQ(rig.printer.Caption(), kNoFaxTitle);
    EXPECT_EQ(rig.printer.TotalPages, 0u);
    // Each range is rejected: 2-5 runs past the last page, 3-2 is reversed, and 0-1 pairs a zero
    // first page with a set last page, while 0-0 means all pages.
    for (auto [first, last] : {std::pair{2, 5}, std::pair{3, 2}, std::pair{0, 1}}) {
        PrintJob job = viewerPrintJob(rig.fax);
        job.firstPage = static_cast<std::uint16_t>(first);
        job.lastPage = static_cast<std::uint16_t>(last);
        try {
            applyPrintJob(rig.printer, job);
            ADD_FAILURE() << first << "-" << last << " taken";
        } catch (const EDuzException& e) {
            EXPECT_EQ(std::string(e.what()), "pages " + std::to_string(first) + "-" + std::to_string(last) +
                                                 " requested, the fax has 3 pages");
        }
    }
}

// The preview prints what the window's printer would: the job read back
// from it, with the range print setup chose.
TEST(PrintJob, ReadBackFromThePrinter)
{
    JobRig rig;
    PrintJob job = viewerPrintJob(rig.fax);
    job.header.caption = "TOP $P";
    job.footer.enabled = false;
    job.naturalSize = true;
    applyPrintJob(rig.printer, job);
    // This is changed after applying, so the read-back shows that printJobOf takes the range from
    // the printer, not from the job that was applied; the last page stays 3.
    rig.printer.FirstPageToPrint = 2; // as print setup leaves it
    const PrintJob back = printJobOf(rig.printer);
    EXPECT_EQ(back.fax, rig.fax);
    EXPECT_EQ(back.firstPage, 2u);
    EXPECT_EQ(back.lastPage, 3u);
    EXPECT_TRUE(back.naturalSize);
    EXPECT_FALSE(back.multiPage);
    EXPECT_EQ(back.header.caption, "TOP $P");
    EXPECT_FALSE(back.footer.enabled);
    // The header font is read back as it stands on the printer after applyPrintJob, although this
    // test never set one.
    EXPECT_EQ(back.header.font, (PrintFont{"System", 10, false}));
}

} // namespace
