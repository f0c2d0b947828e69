// What a whole fax becomes in each kind of output: a multi-page TIFF (Group
// 4 unless told), one tall image with --stacked, a file a page for the
// single-image formats, PNG with its resolution; and the refusals.
#include "cli_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::test;

// Counts matches that do not overlap, since each search resumes after the whole match. For
// example, "aa" in "aaa" counts once.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

TEST(Outputs, MultiPageTiffByDefault)
{
    if (!haveTool("tiffinfo"))
        GTEST_SKIP() << "libtiff-tools is not installed";
    TempDir dir;
    const std::string fax = dir.write("twelve.apf", manyPages(12));
    struct Case {
        std::string options, name, scheme;
        std::size_t directories;
    } cases[] = {
        {"", "a.tif", "CCITT Group 4", 12},
        {"--compression g3", "b.tiff", "CCITT Group 3", 12},
        {"--compression packbits", "c.tif", "PackBits", 12},
        {"-f faxtiff", "d.tif", "CCITT Group 3", 12},
        {"-f faxtiff --compression=g4", "e.tif", "CCITT Group 4", 12},
        {"--stacked", "f.tif", "PackBits", 1},
        {"-p 3", "g.tif", "PackBits", 1},
    };
    // tiffinfo prints one "TIFF Directory at offset" line per image. So 12 directories means a
    // page each, while --stacked (one tall image) and -p 3 (one page) write a single directory.
    for (const Case& c : cases) {
        const Result r = run("convert -q " + c.options + " " + fax + " " + dir.path(c.name));
        ASSERT_EQ(r.status, 0) << c.options << ": " << r.out;
        const std::string info = runCommand("tiffinfo " + dir.path(c.name)).out;
        EXPECT_EQ(count(info, "TIFF Directory at offset"), c.directories) << c.options << info;
        EXPECT_NE(info.find("Compression Scheme: " + c.scheme), std::string::npos) << c.options << info;
        // Resolution and page numbers are checked only for the files of a page each. TIFF numbers
        // pages from 0, so the last of twelve reads 11-12.
        if (c.directories > 1) {
            EXPECT_NE(info.find("Resolution: 204, 196 pixels/inch"), std::string::npos) << c.options;
            EXPECT_NE(info.find("Page Number: 11-12"), std::string::npos) << c.options;
        }
    }
}

TEST(Outputs, AFilePerPageForSingleImageFormats)
{
    TempDir dir;
    const std::string fax = dir.write("twelve.apf", manyPages(12));
    ASSERT_EQ(run("convert -q " + fax + " " + dir.path("p.png")).status, 0);
    ASSERT_EQ(run("convert -q -f bmp " + fax + " " + dir.path("b")).status, 0); // no extension: the format's
    ASSERT_EQ(run("convert -q --stacked " + fax + " " + dir.path("s.pcx")).status, 0);
    ASSERT_EQ(run("convert -q -p 2 " + fax + " " + dir.path("two.png")).status, 0);
    // Twelve pages take two-digit numbers (01 to 12). The extensionless "b" takes .bmp from -f,
    // while --stacked and -p 2 each write the one file named. The list is sorted to match the
    // folder listing.
    std::vector<std::string> want;
    for (const char* stem : {"b-", "p-"})
        for (int n = 1; n <= 12; ++n)
            want.push_back(stem + std::string(n < 10 ? "0" : "") + std::to_string(n) + (stem[0] == 'b' ? ".bmp" : ".png"));
    want.push_back("s.pcx");
    want.push_back("twelve.apf");
    want.push_back("two.png");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(namesIn(dir.path("")), want);
    // 1-bit grey PNG with the resolution in pHYs: 204 x 196 dots an inch
    // are 8031 x 7717 a metre.
    const Bytes png = readFile(dir.path("p-07.png"));
    ASSERT_GT(png.size(), 60u);
    // A PNG opens with an 8-byte signature, then IHDR's length and type (8 more bytes), width at
    // 16 and height at 20. That puts bit depth at 24 and colour type at 25.
    EXPECT_EQ(png[24], 1); // bit depth
    EXPECT_EQ(png[25], 0); // grey
    const std::string text(png.begin(), png.end());
    const std::size_t phys = text.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    auto be32 = [&](std::size_t at) {
        return (unsigned(png[at]) << 24) | (unsigned(png[at + 1]) << 16) | (unsigned(png[at + 2]) << 8) | png[at + 3];
    };
    // pHYs values are pixels a metre, rounded: 204 / 0.0254 = 8031.5 gives 8031, and 196 / 0.0254
    // = 7716.5 gives 7717.
    EXPECT_EQ(be32(phys + 4), 8031u);
    EXPECT_EQ(be32(phys + 8), 7717u);
    if (haveTool("pngtopnm")) {
        // P4 is raw PBM, so pngtopnm reads the page as a bilevel image.
        const Result pnm = runCommand("pngtopnm " + dir.path("p-07.png") + " 2>/dev/null | head -c 2");
        EXPECT_EQ(pnm.out, "P4");
    }
}

TEST(Outputs, Refusals)
{
    TempDir dir;
    const std::string fax = dir.write("two.apf", manyPages(2));
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"-f bmp --compression g4 IN " + dir.path("x.bmp"), 2, "--compression goes with PDF and multi-page TIFF"},
        {"--compression packbits IN " + dir.path("x.pdf"), 2, "PDF takes g3 or g4"},
        {"--compression lzw IN " + dir.path("x.pdf"), 2, "unknown compression 'lzw'"},
        {"--stacked IN " + dir.path("x.pdf"), 2, "--stacked goes with tif, bmp, pcx and png"},
        {"--stacked --compression g4 IN " + dir.path("x.tif"), 2, "not --stacked or --page"},
        {"-f png IN -", 1, "2 pages make 2 files, which standard output cannot take; add --stacked"},
    };
    for (const Case& c : cases) {
        std::string args = c.args;
        // Only the first "IN" is replaced. In every case the placeholder comes before the output
        // path, so a path containing "IN" is left alone.
        args.replace(args.find("IN"), 2, fax);
        const Result r = run("convert " + args);
        EXPECT_EQ(r.status, c.status) << args << ": " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << args << ": " << r.out;
    }
    // No refused command may leave a file behind, so only the input remains.
    EXPECT_EQ(namesIn(dir.path("")), std::vector<std::string>{"two.apf"});
}

} // namespace
