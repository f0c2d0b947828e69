// PDF and multi-page fax TIFF, read back by poppler's and libtiff's tools:
// the pages, their sizes and resolutions, and the decoded pixels exactly.
#include "export/fax_unpacker.h"
#include "export_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace kfx::test;
using kfx::RasterPage;

// The command's output only; its exit status is ignored here, unlike the callers that use
// runCommand directly.
std::string run(const std::string& cmd)
{
    return runCommand(cmd).out;
}

// A PBM file's pixels as rows of whole bytes, 1 = black.
RasterPage readPbm(const std::string& path)
{
    const Bytes b = readFile(path);
    std::size_t pos = 0;
    // Skips whitespace and whole '#' comment lines, then returns the next run of non-space bytes,
    // so the header parses however its fields are laid out.
    auto token = [&] {
        while (pos < b.size() && (std::isspace(b[pos]) || b[pos] == '#')) {
            if (b[pos] == '#')
                while (pos < b.size() && b[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        std::string t;
        while (pos < b.size() && !std::isspace(b[pos]))
            t += static_cast<char>(b[pos++]);
        return t;
    };
    // Only raw PBM ("P4") is read; anything else gives an empty default page, which the callers'
    // width and height checks then catch.
    if (token() != "P4")
        return {};
    const unsigned w = static_cast<unsigned>(std::stoul(token()));
    const unsigned h = static_cast<unsigned>(std::stoul(token()));
    // Steps over the single whitespace byte that ends the header; the raster starts right after
    // it.
    ++pos;
    RasterPage page(w, h);
    // Copies exactly as many bytes as the page's bits hold, so the PBM rows have to be packed the
    // way RasterPage packs them.
    std::copy(b.begin() + static_cast<std::ptrdiff_t>(pos),
              b.begin() + static_cast<std::ptrdiff_t>(pos + page.bits.size()), page.bits.begin());
    return page;
}

// Each page of a multi-page TIFF as libtiff's tools and netpbm read it:
// uncompressed by tiffcp, split by tiffsplit, each read by tifftopnm.
std::vector<RasterPage> tiffPages(const std::string& tif, const TempDir& dir)
{
    // Clears pieces split from an earlier TIFF, which would otherwise be read as pages of this
    // one.
    std::filesystem::remove_all(dir.path("split"));
    std::filesystem::create_directories(dir.path("split"));
    // Written uncompressed first, so that splitting and tifftopnm do not depend on which coding
    // the file under test uses.
    run("tiffcp -c none " + tif + " " + dir.path("split/plain.tif"));
    // tiffsplit names its pieces with the prefix "part" and the suffixes aaa, aab, and so on, one
    // per directory.
    run("cd " + dir.path("split") + " && tiffsplit plain.tif part");
    std::vector<RasterPage> pages;
    // Reads up to four pages and stops at the first piece that is missing, so a fourth, unexpected
    // directory still shows up in the page count.
    for (const char* part : {"partaaa.tif", "partaab.tif", "partaac.tif", "partaad.tif"}) {
        if (!std::filesystem::exists(dir.path("split/") + part))
            break;
        run("tifftopnm " + dir.path("split/") + part + " 2>/dev/null > " + dir.path("page.pbm"));
        pages.push_back(readPbm(dir.path("page.pbm")));
    }
    return pages;
}

std::string readText(const std::string& path)
{
    const Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

// Seed 3 gives the same three pages on every run: two 1728 wide (one fine, one normal) and one
// 2048 wide and fine.
std::vector<RasterPage> threePages()
{
    std::mt19937 rng(3);
    std::vector<RasterPage> pages = {RasterPage(1728, 300, true), RasterPage(1728, 150, false),
                                     RasterPage(2048, 200, true)};
    for (RasterPage& p : pages) {
        for (int i = 0; i < 25; ++i)
            p.fillRect(rng() % p.width, rng() % p.height, 1 + rng() % 300, 1 + rng() % 30);
        // One pixel every third row, at x = y mod width, so every row position from the top down
        // gets checked and not only the rows the rectangles cover.
        for (unsigned y = 0; y < p.height; y += 3)
            p.setPixel(y % p.width, y);
        // The bottom-right pixel is set so that the last column and the last row must survive
        // exactly.
        p.setPixel(p.width - 1, p.height - 1);
    }
    return pages;
}

// The members are built in the order they are declared: dir, then pages, and then fax, which is
// written into dir from those pages.
class PdfAndFaxTiff : public ::testing::Test {
protected:
    TempDir dir;
    std::vector<RasterPage> pages = threePages();
    std::string fax = dir.write("three.apf", kfx::buildApfFile(pages));
};

// Group 4 by default, the one-dimensional code when asked: either way
// every page comes back exactly, at its size.
TEST_F(PdfAndFaxTiff, PdfPagesHaveTheirSizeAndPixels)
{
    if (!haveTool("pdfinfo") || !haveTool("pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed";
    // fcDefault should give Group 4 and fcGroup3 the one-dimensional code; the PDF's /K value
    // tells which one it used.
    for (TFaxCompression coding : {fcDefault, fcGroup3}) {
        TDuzFaxUnpacker u;
        u.SetInFileName(fax);
        u.SetCompression(coding);
        u.UnpackFileToPdf();
        // The test expects the PDF next to the input, under the input's stem with the extension
        // .PDF.
        const std::string pdf = dir.path("three.PDF");
        ASSERT_TRUE(std::filesystem::exists(pdf));
        // The PDF may be at most 1.2 times the size of the fax it came from.
        EXPECT_LE(std::filesystem::file_size(pdf), std::filesystem::file_size(fax) * 12 / 10);
        EXPECT_NE(readText(pdf).find(coding == fcDefault ? "/K -1" : "/K 0"), std::string::npos);
        const std::string info = run("pdfinfo -f 1 -l 3 " + pdf);
        EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
        // 1728 / 204 inch wide; 300 fine lines are 300 / 196 inch, 150 normal
        // ones 150 / 98 inch.
        EXPECT_NE(info.find("Page    1 size:  609.882 x 110.204 pts"), std::string::npos) << info;
        EXPECT_NE(info.find("Page    2 size:  609.882 x 110.204 pts"), std::string::npos) << info;
        // 2048 / 204 inch is 722.823 points, and 200 fine lines are 200 / 196 inch, 73.4693
        // points.
        EXPECT_NE(info.find("Page    3 size:  722.823 x 73.4693 pts"), std::string::npos) << info;
        for (unsigned n = 1; n <= 3; ++n) {
            const RasterPage& want = pages[n - 1];
            // Rendered at the page's own resolution, so each fax pixel becomes exactly one output
            // pixel and rows can be compared byte for byte.
            const std::string ry = want.highResolution ? "196" : "98";
            run("pdftoppm -mono -rx 204 -ry " + ry + " -f " + std::to_string(n) + " -l " + std::to_string(n) +
                " -singlefile " + pdf + " " + dir.path("page"));
            const RasterPage got = readPbm(dir.path("page.pbm"));
            ASSERT_EQ(got.width, want.width) << "page " << n;
            ASSERT_EQ(got.height, want.height) << "page " << n;
            for (unsigned y = 0; y < want.height; ++y)
                ASSERT_TRUE(std::equal(want.row(y), want.row(y) + want.rowBytes(), got.row(y)))
                    << "page " << n << " row " << y << " coding " << coding;
        }
        EXPECT_EQ(run("pdfinfo " + pdf).find("Author"), std::string::npos); // no station id given
    }
}

// The fax archive form by default; Group 4 and PackBits when asked: libtiff
// reads every one, its directories, resolutions, page numbers and pixels.
TEST_F(PdfAndFaxTiff, FaxTiffHasItsDirectoriesAndPixels)
{
    if (!haveTool("tiffinfo") || !haveTool("tiffcp") || !haveTool("tiffsplit") || !haveTool("tifftopnm"))
        GTEST_SKIP() << "libtiff-tools or netpbm is not installed";
    // The default coding is expected to come out as Group 3.
    const std::pair<std::uint8_t, const char*> codings[] = {{kCodingDefault, "CCITT Group 3"},
                                                            {kCodingGroup4, "CCITT Group 4"},
                                                            {kCodingPackBits, "PackBits"}};
    for (const auto& [coding, name] : codings) {
        Unpacker u;
        u->Coding = coding;
        const std::string tif = dir.path("three.tif");
        ASSERT_EQ(upUnpackFileToFaxTiff(*u, fax.c_str(), tif.c_str()), 0);
        const std::string info = run("tiffinfo " + tif);
        std::size_t directories = 0;
        // Each "TIFF Directory at offset" line is one page; `++at` moves the search past the match
        // just found.
        for (std::size_t at = 0; (at = info.find("TIFF Directory at offset", at)) != std::string::npos; ++at)
            ++directories;
        EXPECT_EQ(directories, 3u) << info;
        EXPECT_NE(info.find(std::string("Compression Scheme: ") + name), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 204, 196 pixels/inch"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 204, 98 pixels/inch"), std::string::npos) << info;
        // The TIFF page number starts from 0, so "2-3" is the third page of three.
        EXPECT_NE(info.find("Page Number: 2-3"), std::string::npos) << info;
        const std::vector<RasterPage> read = tiffPages(tif, dir);
        ASSERT_EQ(read.size(), 3u) << name;
        for (unsigned n = 0; n < 3; ++n) {
            const RasterPage& got = read[n];
            const RasterPage& want = pages[n];
            ASSERT_EQ(got.width, want.width) << "page " << n + 1 << " " << name;
            ASSERT_EQ(got.height, want.height) << "page " << n + 1 << " " << name;
            EXPECT_EQ(got.bits, want.bits) << "page " << n + 1 << " " << name;
        }
    }
}

// `page` turned clockwise by `quarters` quarter turns, pixel by pixel.
RasterPage turnedPage(const RasterPage& page, unsigned quarters)
{
    // An odd number of quarter turns swaps the width and the height.
    const bool across = quarters % 2 != 0;
    RasterPage out(across ? page.height : page.width, across ? page.width : page.height, page.highResolution);
    for (unsigned y = 0; y < page.height; ++y)
        for (unsigned x = 0; x < page.width; ++x)
            if (page.pixel(x, y)) {
                const unsigned w = page.width, h = page.height;
                // For one quarter turn of a 1728 × 300 page, the pixel at (0, 0) goes to (299, 0)
                // and the pixel at (1727, 299) goes to (0, 1727), within the 300 × 1728 output.
                const unsigned tx = quarters == 1 ? h - 1 - y : quarters == 2 ? w - 1 - x : quarters == 3 ? y : x;
                const unsigned ty = quarters == 1 ? x : quarters == 2 ? h - 1 - y : quarters == 3 ? w - 1 - x : y;
                out.setPixel(tx, ty);
            }
    return out;
}

// Pages turned as the record says: fax TIFF turns their pixels in every
// coding and swaps the resolutions of a normal page turned a quarter; PDF
// keeps the images and turns the pages by /Rotate.
TEST_F(PdfAndFaxTiff, TurnedPagesAreWrittenTurned)
{
    if (!haveTool("tiffinfo") || !haveTool("tiffcp") || !haveTool("tiffsplit") || !haveTool("tifftopnm") ||
        !haveTool("pdfinfo"))
        GTEST_SKIP() << "libtiff-tools, netpbm or poppler-utils is not installed";
    // Page 1 is turned a quarter, page 2 three quarters and page 3 a half.
    const std::vector<std::uint8_t> turns = {1, 3, 2};
    for (const std::uint8_t coding : {kCodingDefault, kCodingGroup4, kCodingPackBits}) {
        Unpacker u;
        u->Coding = coding;
        u->PageTurns = turns;
        const std::string tif = dir.path("turned.tif");
        ASSERT_EQ(upUnpackFileToFaxTiff(*u, fax.c_str(), tif.c_str()), 0);
        const std::string info = run("tiffinfo " + tif);
        // Page 2 is a normal page turned three quarters, so its 98 lines per inch now run across
        // and its 204 pixels per inch run down.
        EXPECT_NE(info.find("Resolution: 98, 204 pixels/inch"), std::string::npos) << info;
        const std::vector<RasterPage> read = tiffPages(tif, dir);
        ASSERT_EQ(read.size(), 3u) << int(coding);
        for (unsigned n = 0; n < 3; ++n) {
            const RasterPage& got = read[n];
            const RasterPage want = turnedPage(pages[n], turns[n]);
            ASSERT_EQ(got.width, want.width) << "page " << n + 1 << " coding " << int(coding);
            ASSERT_EQ(got.height, want.height) << "page " << n + 1 << " coding " << int(coding);
            EXPECT_EQ(got.bits, want.bits) << "page " << n + 1 << " coding " << int(coding);
        }
    }
    Unpacker u;
    u->PageTurns = turns;
    const std::string pdf = dir.path("turned.pdf");
    ASSERT_EQ(upUnpackFileToPdf(*u, fax.c_str(), pdf.c_str()), 0);
    const std::string info = run("pdfinfo -f 1 -l 3 " + pdf);
    // PDF rotations in degrees for turns 1, 3 and 2: 90, 270 and 180.
    for (const char* rot : {"Page    1 rot:   90", "Page    2 rot:   270", "Page    3 rot:   180"})
        EXPECT_NE(info.find(rot), std::string::npos) << rot << " in " << info;
    EXPECT_EQ(u->PageTurns, turns); // set aside for the walk, back after
}

TEST_F(PdfAndFaxTiff, StationAndDateGoToTheDocumentInformation)
{
    if (!haveTool("pdfinfo"))
        GTEST_SKIP() << "poppler-utils is not installed";
    kfx::ApfOptions options;
    // The station id contains brackets, which are special characters in PDF strings, so finding it
    // whole in pdfinfo's output shows that it was written so a reader can take it back.
    options.stationId = "+1 555 (0100)";
    options.dateTime = kfx::dosDateTime(2026, 12, 15, 13, 45, 30);
    const std::string f = dir.write("station.apf", kfx::buildApfFile({RasterPage(1728, 10)}, options));
    Unpacker u;
    ASSERT_EQ(upUnpackFileToPdf(*u, f.c_str(), dir.path("s.pdf").c_str()), 0);
    const std::string info = run("pdfinfo " + dir.path("s.pdf"));
    EXPECT_NE(info.find("+1 555 (0100)"), std::string::npos) << info;
    EXPECT_NE(info.find("2026"), std::string::npos) << info;
}

TEST_F(PdfAndFaxTiff, FailuresLeaveNoFile)
{
    // The first page is built well formed; the second is made by chunked from a stream holding one
    // white line between end-of-line codes, and both exports are expected to stop on it with
    // ecDeviceRead.
    const std::string bad = dir.write(
        "bad.apf", apfFile({{pfChunked, kfx::encodePageData(RasterPage(1728, 5), kfx::PageLayout::Chunked)},
                            {pfChunked, chunked(StreamBuilder().eol().white(1728).eol().take(), 9)}}));
    Unpacker u;
    EXPECT_EQ(upUnpackFileToPdf(*u, bad.c_str(), dir.path("bad.pdf").c_str()), ecDeviceRead);
    EXPECT_EQ(upUnpackFileToFaxTiff(*u, bad.c_str(), dir.path("bad.tif").c_str()), ecDeviceRead);
    // Neither failed export may leave a partial file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path("bad.pdf")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("bad.tif")));
}

// A page without lines is one blank line of the page's width: every reader
// takes both files, page after page.
TEST_F(PdfAndFaxTiff, AnEmptyPageIsOneBlankLine)
{
    if (!haveTool("pdfinfo") || !haveTool("pdftoppm") || !haveTool("tiffinfo") || !haveTool("tiffsplit") ||
        !haveTool("tifftopnm"))
        GTEST_SKIP() << "poppler-utils, libtiff-tools or netpbm is not installed";
    // Six end-of-line codes and no lines between them, so page 2 has no lines at all.
    const Bytes rtc = StreamBuilder().eol().eol().eol().eol().eol().eol().take();
    const std::string f = dir.write(
        "empty.apf", apfFile({{pfHighResolution, kfx::encodePageData(pages[0], kfx::PageLayout::Plain)},
                              {pfWide, rtc},
                              {pfHighResolution, kfx::encodePageData(pages[0], kfx::PageLayout::Plain)}}));
    Unpacker u;
    const std::string pdf = dir.path("e.pdf"), tif = dir.path("e.tif");
    ASSERT_EQ(upUnpackFileToPdf(*u, f.c_str(), pdf.c_str()), 0);
    ASSERT_EQ(upUnpackFileToFaxTiff(*u, f.c_str(), tif.c_str()), 0);

    const std::string info = run("pdfinfo -f 1 -l 3 " + pdf);
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    // 2048 / 204 inch wide, one normal line high.
    EXPECT_NE(info.find("Page    2 size:  722.823 x 0.7346 pts"), std::string::npos) << info;
    const CommandResult rendered = runCommand("pdftoppm -mono -rx 204 -ry 98 -f 2 -l 2 -singlefile " + pdf + " " +
                                              dir.path("p2"));
    ASSERT_EQ(rendered.status, 0) << rendered.out;
    const RasterPage p2 = readPbm(dir.path("p2.pbm"));
    // The empty 2048-wide page must render as exactly one line, with every byte 0, which here
    // means white.
    EXPECT_EQ(p2.width, 2048u);
    EXPECT_EQ(p2.height, 1u);
    EXPECT_TRUE(std::all_of(p2.bits.begin(), p2.bits.end(), [](std::uint8_t b) { return b == 0; }));
    // Page 3 is rendered only to check that a page after the empty one still renders; the low
    // resolution keeps this quick.
    const CommandResult third = runCommand("pdftoppm -mono -r 20 -f 3 -l 3 " + pdf + " " + dir.path("p3"));
    EXPECT_EQ(third.status, 0) << third.out;

    const CommandResult tinfo = runCommand("tiffinfo " + tif);
    EXPECT_EQ(tinfo.status, 0) << tinfo.out;
    EXPECT_NE(tinfo.out.find("Image Width: 2048 Image Length: 1"), std::string::npos) << tinfo.out;
    // No directory may claim zero lines; the empty page has to be stored as one line.
    EXPECT_EQ(tinfo.out.find("Image Length: 0"), std::string::npos) << tinfo.out;
    // Splits the written TIFF directly, with no tiffcp step, so that its own coding is what gets
    // read.
    run("cd " + dir.path("") + " && tiffsplit e.tif part");
    for (const char* part : {"partaaa.tif", "partaab.tif", "partaac.tif"}) {
        const CommandResult r = runCommand("tifftopnm " + dir.path(part) + " > " + dir.path("t.pbm"));
        EXPECT_EQ(r.status, 0) << part << ": " << r.out;
        // part[6] is the last letter of the piece's name, so "partaab" is page 2, which must be
        // one line high; pages 1 and 3 keep the height of pages[0].
        EXPECT_EQ(readPbm(dir.path("t.pbm")).height, part[6] == 'b' ? 1u : pages[0].height) << part;
    }
}

} // namespace
