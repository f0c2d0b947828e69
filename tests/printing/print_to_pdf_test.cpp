// kestrixfax-viewer --print-to: the sample printed into a PDF, read back by
// poppler's tools.
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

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
    const CommandResult printed = runCommand("cd " + dir.path("") + " && XDG_STATE_HOME=" + dir.path("state") + " " +
                                             VIEWER_BIN + " --print-to " + pdf + " " + SAMPLE_FAX);
    ASSERT_EQ(printed.status, 0) << printed.out;
    EXPECT_NE(run("pdfinfo " + pdf).find("Pages:           2"), std::string::npos);
    const std::string text = run("pdftotext -layout " + pdf + " -");
    EXPECT_NE(text.find(std::string("FILE: ") + SAMPLE_FAX), std::string::npos) << text;
    EXPECT_NE(text.find("PAGE: 1 of 2"), std::string::npos) << text;
    EXPECT_NE(text.find("PAGE: 2 of 2"), std::string::npos) << text;
    // The log of the print, in the user's state folder, not where it ran.
    EXPECT_TRUE(std::filesystem::exists(dir.path("state/kestrixfax/FAXPRINT.LOG")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("FAXPRINT.LOG")));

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

TEST(PrintToPdf, ErrorsGoToStandardErrorAndLeaveFilesAsTheyWere)
{
    TempDir dir;
    Bytes damaged = readFile(SAMPLE_FAX);
    damaged.resize(damaged.size() / 3); // page 1 cut short
    const std::string bad = dir.write("bad.apf", damaged);
    Bytes second = readFile(SAMPLE_FAX);
    second.resize(second.size() * 3 / 4); // page 2 cut short
    const std::string cut = dir.write("cut.apf", second);
    const std::string fax = dir.write("fax.apf", readFile(SAMPLE_FAX));
    const std::string none = dir.write("none.apf", kfx::buildApfFile({}));
    struct Case {
        std::string out, fax, message;
    } cases[] = {
        {dir.path("x.pdf"), dir.path("missing.apf"), "kestrixfax-viewer: " + dir.path("missing.apf") + ": File not found"},
        {dir.path("x.pdf"), bad, "kestrixfax-viewer: " + bad + ": page 1 is damaged (its data ends early); the fax is cut short at page 2: nothing was printed\n"},
        {dir.path("x.pdf"), cut, "kestrixfax-viewer: " + cut + ": page 2 is damaged (its data ends early): nothing was "
                                 "printed (--pages 1-1 prints the whole pages before the damage)\n"},
        {fax, fax, "kestrixfax-viewer: " + fax + ": The output file is the input file"},
        {dir.path("x.pdf"), none, "kestrixfax-viewer: " + none + ": The fax has no pages"},
        // An output that cannot be made is named, not the fax.
        {dir.path("none/x.pdf"), fax, "kestrixfax-viewer: " + dir.path("none/x.pdf") + ": "},
    };
    for (const Case& c : cases) {
        dir.write("x.pdf", Bytes(3, 'o'));
        const CommandResult r =
            runCommand("cd " + dir.path("") + " && " + VIEWER_BIN + " --print-to " + c.out + " " + c.fax);
        EXPECT_EQ(r.status, 1) << c.fax;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(readFile(dir.path("x.pdf")), Bytes(3, 'o')) << c.fax;
        EXPECT_EQ(readFile(fax), readFile(SAMPLE_FAX));
        for (const auto& e : std::filesystem::directory_iterator(dir.path("")))
            EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
}

// Pages keep their true proportions: fine and normal pages come back at the
// fax's pixels per inch; --pages picks pages; the header's text is found by
// searching, "fi" and all.
TEST(PrintToPdf, TrueResolutionPagesAndSearchableHeader)
{
    if (!haveTool("pdfimages") || !haveTool("pdftotext") || !haveTool("pdfinfo"))
        GTEST_SKIP() << "poppler-utils is not installed";
    TempDir dir;
    std::vector<kfx::RasterPage> pages;
    for (bool fine : {true, false, true}) {
        kfx::RasterPage p(1728, fine ? 400 : 200, fine);
        p.fillRect(0, 0, 1728, 2); // the whole width
        p.fillRect(100, 50, 300, 20);
        pages.push_back(p);
    }
    const std::string fax = dir.write("fifi.apf", kfx::buildApfFile(pages));
    const std::string pdf = dir.path("out.pdf");
    const std::string env = "XDG_STATE_HOME=" + dir.path("state") + " ";
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
    auto imagePpi = [&](const std::string& options) {
        const CommandResult printed = runCommand(env + VIEWER_BIN + " --print-to " + pdf + options + " " + fax);
        EXPECT_EQ(printed.status, 0) << printed.out;
        std::istringstream list(run("pdfimages -list " + pdf));
        std::vector<std::pair<double, double>> ppi;
        for (std::string line; std::getline(list, line);) {
            std::istringstream fields(line);
            std::vector<std::string> f;
            for (std::string w; fields >> w;)
                f.push_back(w);
            if (f.size() >= 14 && std::isdigit(static_cast<unsigned char>(f[0][0])))
                ppi.emplace_back(std::stod(f[12]), std::stod(f[13]));
        }
        return ppi;
    };
    const double want[3][2] = {{204, 196}, {204, 98}, {204, 196}};
    // At natural size the fax's own pixels per inch; fitted to the paper,
    // the same proportions.
    const auto natural = imagePpi(" --natural-size");
    const auto fitted = imagePpi("");
    ASSERT_EQ(natural.size(), 3u);
    ASSERT_EQ(fitted.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(natural[i].first / want[i][0], 1.0, 0.01) << "page " << i + 1;
        EXPECT_NEAR(natural[i].second / want[i][1], 1.0, 0.01) << "page " << i + 1;
        EXPECT_NEAR((fitted[i].first / fitted[i].second) / (want[i][0] / want[i][1]), 1.0, 0.01) << "page " << i + 1;
    }
    const std::string text = run("pdftotext " + pdf + " -");
    EXPECT_NE(text.find("fifi.apf"), std::string::npos) << text;

    const CommandResult some =
        runCommand(env + VIEWER_BIN + " --print-to " + pdf + " --pages 2-3 --per-sheet 1 " + fax);
    ASSERT_EQ(some.status, 0) << some.out;
    EXPECT_NE(run("pdfinfo " + pdf).find("Pages:           2"), std::string::npos);
    EXPECT_NE(run("pdftotext " + pdf + " -").find("PAGE: 3 of 3"), std::string::npos);
    // Four a sheet: one sheet; a range the fax does not have: refused.
    ASSERT_EQ(runCommand(env + VIEWER_BIN + " --print-to " + pdf + " --per-sheet 4 " + fax).status, 0);
    EXPECT_NE(run("pdfinfo " + pdf).find("Pages:           1"), std::string::npos);
    const CommandResult beyond = runCommand(env + VIEWER_BIN + " --print-to " + pdf + " --pages 2-5 " + fax);
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.out.find(fax + ": pages 2-5 requested, the fax has 3 pages"), std::string::npos) << beyond.out;
}

// --help and --version answer without a window (no display needed).
TEST(Viewer, HelpAndVersionWithoutAWindow)
{
    const CommandResult help = runCommand(std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ") +
                                          VIEWER_BIN + " --help");
    EXPECT_EQ(help.status, 0) << help.out;
    EXPECT_EQ(help.out.rfind("Usage: kestrixfax-viewer [FILE.apf]", 0), 0u) << help.out;
    const CommandResult version = runCommand(std::string(VIEWER_BIN) + " -V");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kestrixfax-viewer (KestrixFax) ", 0), 0u) << version.out;
    // Usage errors name the argument and exit 2, also without a display;
    // Qt's own options are not ours to refuse.
    const struct {
        const char* args;
        const char* named;
    } usages[] = {{" a.apf b.apf", "'b.apf' is a second file name"},
                  {" -style fusion a.apf b.apf", "'b.apf' is a second file name"},
                  {" --bogus a.apf", "'--bogus'"},
                  {" --print-to", "'--print-to'"}};
    for (const auto& u : usages) {
        const CommandResult r = runCommand(std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ") +
                                           VIEWER_BIN + u.args);
        EXPECT_EQ(r.status, 2) << u.args << ": " << r.out;
        EXPECT_NE(r.out.find(u.named), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Try 'kestrixfax-viewer --help'"), std::string::npos) << r.out;
    }
}

} // namespace
