// The facts of a fax page by page, as the command's info and the viewer's
// Properties show them: a whole fax, a damaged page among whole ones, and a
// fax cut short.
#include "errors/exceptions.h"
#include "export/fax_info.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

using namespace kfx::test;
using kfx::exporting::FaxInfo;
using kfx::exporting::readFaxInfo;

TEST(FaxInfo, HeaderAndWholePages)
{
    TempDir dir;
    kfx::ApfOptions options;
    options.stationId = "  +1 555 0100";
    options.dateTime = kfx::dosDateTime(2026, 12, 15, 12, 0, 0);
    kfx::RasterPage fine(1728, 30, true), normal(2048, 12, false);
    fine.fillRect(0, 0, 100, 30);
    const std::string fax = dir.write("two.apf", kfx::buildApfFile({fine, normal}, options));
    const FaxInfo info = readFaxInfo(fax);
    EXPECT_EQ(info.pages, 2u);
    EXPECT_EQ(info.date, "2026-12-15T12:00:00");
    EXPECT_EQ(info.stationId, "+1 555 0100");
    EXPECT_TRUE(info.problem.empty());
    EXPECT_EQ(info.lostFrom, 0u);
    ASSERT_EQ(info.page.size(), 2u);
    EXPECT_TRUE(info.page[0].high);
    EXPECT_FALSE(info.page[0].wide);
    EXPECT_EQ(info.page[0].lines, 30u);
    EXPECT_FALSE(info.page[1].high);
    EXPECT_TRUE(info.page[1].wide);
    EXPECT_EQ(info.page[1].lines, 12u); // as stored: normal lines are not doubled
    for (const auto& p : info.page) {
        EXPECT_EQ(p.droppedLines, 0u);
        EXPECT_EQ(p.badCodes, 0u);
        EXPECT_TRUE(p.endOfPage);
        EXPECT_TRUE(p.damage.empty());
    }
}

// Each page counts its own damage: a short line dropped and a bad code on
// page 1 are not page 2's; page 3's data ends early; the header promises a
// fourth that is not there.
TEST(FaxInfo, DamagePageByPage)
{
    TempDir dir;
    const Bytes damaged = StreamBuilder().eol().line(1728).eol().line(1000).eol().bits("000000001").eol().take();
    const Bytes whole = StreamBuilder().eol().line(1728).eol().eol().eol().eol().eol().eol().take();
    Bytes file = apfFile({{pfHighResolution, damaged}, {0, whole}, {0, whole}}, 4);
    file.resize(file.size() - whole.size() / 2);
    const FaxInfo info = readFaxInfo(dir.write("damaged.apf", file));
    EXPECT_EQ(info.pages, 4u);
    ASSERT_EQ(info.page.size(), 3u);
    EXPECT_EQ(info.page[0].lines, 1u);
    EXPECT_EQ(info.page[0].droppedLines, 1u);
    EXPECT_GT(info.page[0].badCodes, 0u);
    EXPECT_FALSE(info.page[0].endOfPage);
    EXPECT_TRUE(info.page[0].damage.empty());
    EXPECT_EQ(info.page[1].droppedLines, 0u);
    EXPECT_EQ(info.page[1].badCodes, 0u);
    EXPECT_TRUE(info.page[1].endOfPage);
    EXPECT_EQ(info.page[2].damage, "damaged (its data ends early)");
    EXPECT_EQ(info.lostFrom, 4u);
    EXPECT_EQ(info.problem, "page 3 is damaged (its data ends early)");
}

TEST(FaxInfo, AFileThatIsNoFaxThrows)
{
    TempDir dir;
    EXPECT_THROW(readFaxInfo(dir.write("no.apf", Bytes(200, 'x'))), std::exception);
    EXPECT_THROW(readFaxInfo(dir.path("missing.apf")), std::exception);
}

// Pages decoded on several threads give the facts one thread gives, damaged
// and cut faxes included.
TEST(FaxInfo, SameOnSeveralThreadsAsOnOne)
{
    std::vector<std::string> faxes = {SAMPLE_FAX};
    for (const auto& e : std::filesystem::directory_iterator(BAD_CORPUS_DIR))
        if (e.path().extension() == ".apf")
            faxes.push_back(e.path().string());
    const auto facts = [](const std::string& fax, unsigned threads) {
        try {
            const FaxInfo info = readFaxInfo(fax, threads);
            std::string text = std::to_string(info.pages) + " " + info.problem + " " + std::to_string(info.lostFrom);
            for (const auto& p : info.page)
                text += "\n" + std::to_string(p.page) + " " + std::to_string(p.high) + std::to_string(p.wide) +
                        std::to_string(p.chunked) + " " + std::to_string(p.bytes) + " " + std::to_string(p.lines) +
                        " " + std::to_string(p.droppedLines) + " " + std::to_string(p.badCodes) + " " +
                        std::to_string(p.endOfPage) + " " + p.damage;
            return text;
        } catch (const std::exception& e) {
            return std::string("thrown: ") + e.what();
        }
    };
    for (const std::string& fax : faxes)
        EXPECT_EQ(facts(fax, 3), facts(fax, 1)) << fax;
}

} // namespace
