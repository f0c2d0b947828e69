/*
 * Checks the fax printer's log file: the started, finished and failed lines a print writes, and
 * the blank line that closes each print. It also checks what an empty or unreachable log path
 * does, and how a log time at midnight is shown. The rig fixes the log's clock, so expected lines
 * are built with the same logDateTime formatter the log uses.
 */
#include "recording_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kfx::test;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps the newlines exactly as the log wrote them, so the comparisons below check
    // line endings byte for byte.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct LogRig {
    TempDir dir;
    RecordingPrinter device;
    TComponent owner;
    TDuzFaxPrinterLog log{&owner};
    TDuzFaxPrinter printer{&owner, &device, nullptr};
    std::string stamp;

    LogRig()
    {
        log.SetLogFileName(dir.path("FAXPRINT.LOG"));
        const std::time_t t = 1781524800 + 13 * 3600 + 5 * 60 + 9;
        // The clock is fixed, so every line of one print carries the same stamp computed on the
        // next line.
        log.Now = [t] { return t; };
        stamp = kfx::printing::logDateTime(t);
    }
};

TEST(PrintLog, ANormalPrint)
{
    LogRig rig;
    const std::string f = rig.dir.write("a.apf", kfx::buildApfFile({kfx::RasterPage(1728, 10), kfx::RasterPage(1728, 10)}));
    rig.printer.SetFileName(f);
    rig.printer.PrintFax();
    EXPECT_EQ(readAll(rig.dir.path("FAXPRINT.LOG")),
              "Printing " + f + " started at " + rig.stamp + "\n" + "Printing " + f +
                  " finished at " + rig.stamp + "\n\n");
}

TEST(PrintLog, AFailedPrintAbortsTheJob)
{
    LogRig rig;
    // The first page is valid. The second is a hand-built chunked stream that fails while being
    // read, partway through the print.
    std::vector<RawPage> raw = {
        {pfHighResolution | pfChunked, kfx::encodePageData(kfx::RasterPage(1728, 5), kfx::PageLayout::Chunked)},
        {pfChunked, chunked(StreamBuilder().eol().white(1728).eol().take(), 9)},
    };
    const std::string f = rig.dir.write("bad.apf", apfFile(raw));
    rig.printer.SetFileName(f);
    std::string why;
    try {
        rig.printer.PrintFax();
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
        why = e.what();
    }
    // The failed page ends the device's job with Abort as its last call.
    EXPECT_EQ(rig.device.calls.back(), "Abort");
    // The failure's line says why, as the exception did.
    ASSERT_FALSE(why.empty());
    EXPECT_EQ(readAll(rig.dir.path("FAXPRINT.LOG")),
              "Printing " + f + " started at " + rig.stamp + "\n" + "Printing " + f + " failed at " + rig.stamp +
                  ": " + why + "\n\n");
}

TEST(PrintLog, NamesAndFailures)
{
    LogRig rig;
    rig.log.FaxPrinter = &rig.printer;
    rig.log.SetLogFileName("");
    // With an empty log file name, UpdateLog writes nothing, so the temporary directory stays
    // empty.
    rig.log.UpdateLog(lcStart, {}); // logging off
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.dir.path("")),
                            std::filesystem::directory_iterator{}),
              0);
    rig.log.SetLogFileName(rig.dir.path("no/such/dir/FAXPRINT.LOG"));
    try {
        rig.log.UpdateLog(lcStart, {});
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
        // A log path in a directory that does not exist raises EInOutError with code 3 and the
        // message "Path not found".
        EXPECT_EQ(e.ErrorCode, 3);
        EXPECT_EQ(e.Message, "Path not found");
    }
    // Exactly midnight: the date alone.
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 15;
    // A tm_isdst of -1 lets mktime decide daylight saving itself, so the result is local midnight
    // of that day.
    tm.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&tm);
    // At midnight, logDateTime leaves out the time and gives the same text as shortDate.
    EXPECT_EQ(kfx::printing::logDateTime(midnight), kfx::printing::shortDate(midnight));
}

} // namespace
