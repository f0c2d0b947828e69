/*
 * Checks the window's pure rules: whether each kind of item is enabled for a given FaxShown (fax
 * open, page shown, page count), the title built from a path, and the first window size from the
 * screen.
 */
#include "app/window_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace kfx::app;

// Items act where they can: the page buttons not on the first or last
// page, the fax's commands only with a fax.
TEST(WindowRules, WhichItemsAct)
{
    using R = EnableRule;
    struct Case {
        const char* name;
        FaxShown shown;
        // One expectation per EnableRule; Always is true even with no fax open.
        bool always, withFax, notFirst, notLast;
    } cases[] = {
        {"no fax", {false, 0, 0}, true, false, false, false},
        {"first of three", {true, 1, 3}, true, true, false, true},
        {"middle of three", {true, 2, 3}, true, true, true, true},
        {"last of three", {true, 3, 3}, true, true, true, false},
        {"the only page", {true, 1, 1}, true, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(itemEnabled(R::Always, c.shown), c.always) << c.name;
        EXPECT_EQ(itemEnabled(R::WithFax, c.shown), c.withFax) << c.name;
        EXPECT_EQ(itemEnabled(R::NotFirstPage, c.shown), c.notFirst) << c.name;
        EXPECT_EQ(itemEnabled(R::NotLastPage, c.shown), c.notLast) << c.name;
    }
}

TEST(WindowRules, Title)
{
    // With no path the title stands alone; otherwise only the file name, without its folder, comes
    // first.
    EXPECT_EQ(windowTitle(""), "View A Fax");
    EXPECT_EQ(windowTitle("/fax/in/a.apf"), "a.apf - View A Fax");
    EXPECT_EQ(windowTitle("b.apf"), "b.apf - View A Fax");
}

// 80 % of the screen's height, 8.5 : 11 and a scroll bar across.
TEST(WindowRules, FirstWindowSize)
{
    // For full HD, 80 % of 1080 is 864 rows, and 864 × 8.5 / 11 ≈ 667.6 plus the 16-pixel bar
    // gives 683. On a 500-pixel-wide screen the width stops at 500.
    struct Case {
        const char* name;
        int screenWidth, screenHeight, bar;
        WindowSize want;
    } cases[] = {
        {"full HD", 1920, 1080, 16, {683, 864}},
        {"small screen", 1024, 300, 16, {247, 300}},
        {"narrow screen", 500, 1600, 16, {500, 1280}},
    };
    for (const Case& c : cases) {
        const WindowSize got = firstWindowSize(c.screenWidth, c.screenHeight, c.bar);
        EXPECT_EQ(got.width, c.want.width) << c.name;
        EXPECT_EQ(got.height, c.want.height) << c.name;
    }
}

} // namespace
