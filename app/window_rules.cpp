/*
 * Pure functions that decide, from plain values and with no widget, whether a menu item can act,
 * what the window's title is and how big a first window is.
 */
#include "app/window_rules.h"

#include "app/view_logic.h"

#include <algorithm>

namespace kfx::app {

bool itemEnabled(EnableRule rule, const FaxShown& shown)
{
    switch (rule) {
    case EnableRule::Always: return true;
    case EnableRule::WithFax: return shown.open;
    case EnableRule::NotFirstPage: return shown.open && shown.page > 1;
    case EnableRule::NotLastPage: return shown.open && shown.page < shown.pages;
    }
    // Reached only for a value outside the four named rules.
    return false;
}

std::string windowTitle(const std::string& fax)
{
    return fax.empty() ? kWindowTitle : baseName(fax) + " - " + kWindowTitle;
}

WindowSize firstWindowSize(int screenWidth, int screenHeight, int scrollBar)
{
    const int height = std::max(300, screenHeight * 8 / 10);
    // A 1920 x 1080 area with a 17-pixel bar: height 864, width 864 * 85 / 110 = 667, plus 17
    // gives 684.
    return {std::min(screenWidth, height * 85 / 110 + scrollBar), height};
}

} // namespace kfx::app
