#include "app/view_logic.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace {

using namespace kfx::app;

// Zoom In and Out go through the presets, from wherever the zoom is: a
// fit's or a typed zoom steps to the next preset on its side.
TEST(Zoom, Steps)
{
    struct Case {
        int from, in, out;
    } cases[] = {{50, 67, 33}, {25, 33, 0}, {400, 0, 300}, {110, 125, 100}, {87, 100, 75},
                 {12, 25, 0},  {26, 33, 25}, {100, 125, 75}, {399, 400, 300}};
    for (const Case& c : cases) {
        EXPECT_EQ(zoomInStep(c.from), c.in) << c.from;
        EXPECT_EQ(zoomOutStep(c.from), c.out) << c.from;
    }
    // Up from the floor: every preset once, no step more than 1.6 times the
    // zoom before (25 to 50 % in one was the complaint).
    int p = kMinPercent;
    std::vector<int> seen{p};
    while (const int next = zoomInStep(p)) {
        EXPECT_LE(next * 10, p * 16) << p << " to " << next;
        seen.push_back(p = next);
    }
    EXPECT_EQ(seen, (std::vector<int>{25, 33, 50, 67, 75, 100, 125, 150, 200, 300, 400}));
}

// The zoom box: a percentage in range, with or without its sign, or a fit
// by name; anything else refused with the range.
TEST(Zoom, BoxEntries)
{
    using K = ZoomEntry::Kind;
    struct Case {
        const char* text;
        K kind;
        int percent;
    } cases[] = {
        {"150", K::Percent, 150},     {"150%", K::Percent, 150},   {" 33 % ", K::Percent, 33},
        {"25", K::Percent, 25},       {"400%", K::Percent, 400},   {"fit width", K::FitWidth, 0},
        {"Fit Page", K::FitPage, 0},  {"24", K::Refused, 0},       {"401%", K::Refused, 0},
        {"", K::Refused, 0},          {"abc", K::Refused, 0},      {"-50", K::Refused, 0},
        {"1.5", K::Refused, 0},       {"%", K::Refused, 0},        {"99999999999", K::Refused, 0},
    };
    for (const Case& c : cases) {
        const ZoomEntry e = zoomEntry(c.text);
        EXPECT_EQ(e.kind, c.kind) << c.text;
        EXPECT_EQ(e.percent, c.percent) << c.text;
        if (c.kind == K::Refused) {
            EXPECT_NE(e.message.find("from 25% to 400%"), std::string::npos) << e.message;
        }
    }
}

// The page point under the mouse stays under it, whatever the two scales.
TEST(Zoom, AboutAPoint)
{
    struct Case {
        const char* name;
        ScrollPosition before;
        ScaleFactors from, to;
        ScrollPosition at, want;
    } cases[] = {
        // Page point (220, 140) at 100 %: at 125 % it is (275, 175).
        {"100 to 125", {100, 50}, {1, 1, 1, 1}, {125, 100, 125, 100}, {120, 90}, {155, 85}},
        // Page point (400, 280) from 50 %: at 100 % the same pixel.
        {"50 to 100", {100, 50}, {50, 100, 50, 100}, {1, 1, 1, 1}, {100, 90}, {300, 190}},
        {"same scale", {37, 11}, {3, 4, 3, 4}, {3, 4, 3, 4}, {5, 6}, {37, 11}},
        {"the corner", {0, 0}, {1, 1, 1, 1}, {4, 1, 4, 1}, {0, 0}, {0, 0}},
        // Across and down apart.
        {"down only", {10, 10}, {1, 1, 1, 1}, {1, 1, 2, 1}, {10, 10}, {10, 30}},
    };
    for (const Case& c : cases) {
        const ScrollPosition got = scrollKeepingPoint(c.before, c.from, c.to, c.at);
        EXPECT_EQ(got.x, c.want.x) << c.name;
        EXPECT_EQ(got.y, c.want.y) << c.name;
    }
}

TEST(FirstShowPath, Rules)
{
    const std::set<std::string> files = {"/fax/A.apf", "local.apf", "/fax/local.apf"};
    auto exists = [&](const std::string& p) { return files.count(p) > 0; };
    EXPECT_EQ(firstShowPath("/fax", "/other/B.apf", exists), "/other/B.apf");
    EXPECT_EQ(firstShowPath("/fax", "A.apf", exists), "/fax/A.apf");
    EXPECT_EQ(firstShowPath("/fax/", "A.apf", exists), "/fax/A.apf");
    // The current folder first, then the default directory.
    EXPECT_EQ(firstShowPath("/fax", "local.apf", exists), "local.apf");
    EXPECT_EQ(firstShowPath("", "local.apf", exists), "local.apf");
    EXPECT_EQ(firstShowPath("", "A.apf", exists), "A.apf");
    EXPECT_EQ(firstShowPath("/fax", "\"A.apf\"", exists), "/fax/\"A.apf\"");
}

TEST(ViewerArgs, GnuStyleOneFileAtMost)
{
    using M = ViewerArgs::Mode;
    struct Case {
        std::vector<std::string> args;
        M mode;
        std::string file, printTo, errorPart;
    } cases[] = {
        {{}, M::Window, "", "", ""},
        {{"a.apf"}, M::Window, "a.apf", "", ""},
        {{std::string(400, 'p') + ".apf"}, M::Window, std::string(400, 'p') + ".apf", "", ""}, // any length
        {{"a.apf", "--help"}, M::Help, "", "", ""},
        {{"-V"}, M::Version, "", "", ""},
        {{"--", "--help"}, M::Window, "--help", "", ""},
        {{"-"}, M::Window, "-", "", ""},
        {{"--print-to", "o.pdf", "a.apf"}, M::PrintTo, "a.apf", "o.pdf", ""},
        {{"a.apf", "--print-to=o.pdf"}, M::PrintTo, "a.apf", "o.pdf", ""},
        {{"a.apf", "b.apf"}, M::Usage, "", "", "'b.apf' is a second file name"},
        {{"--bogus"}, M::Usage, "", "", "'--bogus'"},
        {{"--print-to"}, M::Usage, "", "", "--print-to"},
        {{"--print-to", "o.pdf"}, M::Usage, "", "", "fax file"},
        {{"--pages", "2-3", "a.apf"}, M::Usage, "", "", "goes with --print-to"},
        {{"--print-to", "o.pdf", "--pages=3-2", "a.apf"}, M::Usage, "", "", "'3-2'"},
        {{"--print-to", "o.pdf", "--pages", "0", "a.apf"}, M::Usage, "", "", "'0'"},
        {{"--print-to", "o.pdf", "--per-sheet", "3", "a.apf"}, M::Usage, "", "", "1, 2 or 4"},
    };
    for (const Case& c : cases) {
        const ViewerArgs a = parseViewerArgs(c.args);
        EXPECT_EQ(a.mode, c.mode) << c.args.size();
        if (c.mode == M::Usage) {
            EXPECT_NE(a.error.find(c.errorPart), std::string::npos) << a.error;
        } else if (c.mode != M::Help && c.mode != M::Version) {
            EXPECT_EQ(a.file, c.file);
            EXPECT_EQ(a.printTo, c.printTo);
        }
    }
}

TEST(ViewerArgs, PrintChoices)
{
    const ViewerArgs a = parseViewerArgs(
        {"--print-to", "o.pdf", "--pages", "2-3", "--per-sheet=4", "--natural-size", "a.apf"});
    ASSERT_EQ(a.mode, ViewerArgs::Mode::PrintTo) << a.error;
    EXPECT_EQ(a.firstPage, 2u);
    EXPECT_EQ(a.lastPage, 3u);
    EXPECT_EQ(a.perSheet, 4u);
    EXPECT_TRUE(a.naturalSize);
    const ViewerArgs one = parseViewerArgs({"--print-to=o.pdf", "--pages=5", "a.apf"});
    EXPECT_EQ(one.firstPage, 5u);
    EXPECT_EQ(one.lastPage, 5u);
    EXPECT_EQ(one.perSheet, 1u);
}

TEST(RecentFiles, MostRecentFirstOnceEightAtMost)
{
    std::vector<std::string> list;
    for (int i = 1; i <= 10; ++i)
        list = addRecent(list, "/f/" + std::to_string(i));
    ASSERT_EQ(list.size(), kRecentFiles);
    EXPECT_EQ(list.front(), "/f/10");
    EXPECT_EQ(list.back(), "/f/3");
    list = addRecent(list, "/f/5");
    EXPECT_EQ(list.size(), kRecentFiles);
    EXPECT_EQ(list[0], "/f/5");
    EXPECT_EQ(list[1], "/f/10");
    EXPECT_EQ(std::count(list.begin(), list.end(), "/f/5"), 1);
}

TEST(StatusTexts, Exact)
{
    EXPECT_EQ(statusFirstPage(3, "/fax/a.apf"), "  Viewing page 1 of 3 in /fax/a.apf");
    EXPECT_EQ(statusPage(2, 3, "/fax/a.apf"), "  Viewing page 2 of 3 in /fax/a.apf");
    EXPECT_EQ(statusNoSuchPage(9, 2), "  Page 9 is not in this fax: pages 1 to 2");
    EXPECT_EQ(statusNoSuchPage(0, 1), "  Page 0 is not in this fax: page 1 only");
    EXPECT_STREQ(kStatusNoFile, "  No file loaded");
}

TEST(ParseInteger, SignedDecimalOnly)
{
    EXPECT_EQ(parseInteger("110"), 110);
    EXPECT_EQ(parseInteger("-5"), -5);
    EXPECT_EQ(parseInteger("+7"), 7);
    for (const char* bad : {"", "abc", " 5", "5 ", "$1F", "-", "1.5", "99999999999999999999"})
        EXPECT_FALSE(parseInteger(bad)) << bad;
}

// The 180-byte record lives in the user's configuration folder, made when
// missing; the working directory gets nothing.
TEST(SettingsFile, Is180BytesInTheConfigurationFolder)
{
    kfx::test::TempDir dir;
    const std::string old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path(""));
    ::setenv("XDG_CONFIG_HOME", dir.path("config").c_str(), 1);
    EXPECT_EQ(kfx::app::settingsFolder(), dir.path("config/kestrixfax"));
    std::string read;
    EXPECT_FALSE(readSettings(read));
    ASSERT_EQ(writeSettings("/a/much/longer/path/than/the/next/one"), 0);
    ASSERT_EQ(writeSettings("/short"), 0);
    EXPECT_EQ(std::filesystem::file_size(dir.path("config/kestrixfax/KestrixView.cfg")), 180u);
    EXPECT_FALSE(std::filesystem::exists(dir.path(kSettingsFileName)));
    ASSERT_TRUE(readSettings(read));
    EXPECT_EQ(read, "/short");
    ASSERT_EQ(writeSettings(std::string(300, 'x')), 0); // cut to 179
    ASSERT_TRUE(readSettings(read));
    EXPECT_EQ(read.size(), 179u);
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(kfx::app::settingsFolder(), std::string(std::getenv("HOME")) + "/.config/kestrixfax");
    std::filesystem::current_path(old);
}

TEST(Zoom, FitPercent)
{
    using kfx::app::fitPercent;
    struct Case {
        bool page;
        int paperW, paperH, areaW, areaH, bar, want;
    } cases[] = {
        // Fit width: a tall page needs a vertical bar, whose width comes off.
        {false, 1728, 2200, 864, 600, 16, 49},
        {false, 1728, 2200, 864, 2000, 16, 50}, // no bar needed
        // The page exactly as tall as the area needs no bar; a row more does.
        {false, 1728, 1200, 864, 600, 16, 50},
        {false, 1728, 1202, 864, 600, 16, 49},
        {false, 1728, 100, 1728, 600, 16, 100},
        // Fit page: the whole page, with no floor of 25 %.
        {true, 1728, 2200, 864, 600, 16, 27},
        {true, 1728, 22000, 864, 600, 16, 2},
        {true, 2200, 1728, 864, 600, 16, 34}, // turned a quarter
        // At most 400 %, at least 1 %, and 100 % for nothing to fit.
        {false, 100, 100, 2000, 2000, 16, 400},
        {true, 100000, 100000, 50, 50, 16, 1},
        {false, 0, 0, 800, 600, 16, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitPercent(c.page, c.paperW, c.paperH, c.areaW, c.areaH, c.bar), c.want)
            << c.paperW << "x" << c.paperH << " in " << c.areaW << "x" << c.areaH << (c.page ? " page" : " width");
}

} // namespace
