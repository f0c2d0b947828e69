// kestrixfax-viewer --print-to: the sample printed into a PDF, read back by
// poppler's tools.
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kfx::test;

std::string run(const std::string& cmd)
{
    return runCommand(cmd).out;
}

TEST(PrintToPdf, TheSampleWithHeaderAndFooter)
{
    if (!haveTool("pdftotext") || !haveTool("pdftoppm") || !haveTool("pdfinfo"))
        GTEST_SKIP() << "poppler-utils is not installed";
    TempDir dir;
    const std::string pdf = dir.path("out.pdf");
    const CommandResult printed =
        runCommand("cd " + dir.path("") + " && " + VIEWER_BIN + " --print-to " + pdf + " " + SAMPLE_FAX);
    ASSERT_EQ(printed.status, 0) << printed.out;
    EXPECT_NE(run("pdfinfo " + pdf).find("Pages:           2"), std::string::npos);
    const std::string text = run("pdftotext -layout " + pdf + " -");
    EXPECT_NE(text.find(std::string("FILE: ") + SAMPLE_FAX), std::string::npos) << text;
    EXPECT_NE(text.find("PAGE: 1 of 2"), std::string::npos) << text;
    EXPECT_NE(text.find("PAGE: 2 of 2"), std::string::npos) << text;
    // The log of the print, in the directory the program ran in.
    EXPECT_TRUE(std::filesystem::exists(dir.path("FAXPRINT.LOG")));

    // Page 1 rendered: black pixels in its upper part, not a blank page.
    run("pdftoppm -r 20 -gray -f 1 -l 1 " + pdf + " " + dir.path("page"));
    std::string pgm;
    for (const auto& e : std::filesystem::directory_iterator(dir.path("")))
        if (e.path().extension() == ".pgm")
            pgm = e.path().string();
    ASSERT_FALSE(pgm.empty());
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    std::string pixels((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w) * h);
    std::size_t dark = 0;
    for (unsigned char c : pixels)
        dark += c < 128;
    EXPECT_GT(dark, pixels.size() / 50);
}

TEST(PrintToPdf, ErrorsGoToStandardError)
{
    TempDir dir;
    const CommandResult r = runCommand(std::string(VIEWER_BIN) + " --print-to " + dir.path("x.pdf") + " " +
                                       dir.path("missing.apf"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("kestrixfax-viewer: File not found"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.path("x.pdf")));
}

} // namespace
