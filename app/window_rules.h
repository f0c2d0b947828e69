// The main window's rules that need no window: which items can act, the
// title, and the size of a first window.
#pragma once

#include <string>

namespace kfx::app {

// What the window shows: a fax with pages, and the page of it.
struct FaxShown {
    bool open = false;
    unsigned page = 0, pages = 0;
};

// When an item can act.
enum class EnableRule {
    Always,
    WithFax,      // a fax is shown
    NotFirstPage, // a fax, on a page after its first
    NotLastPage,  // a fax, on a page before its last
};
bool itemEnabled(EnableRule rule, const FaxShown& shown);

inline constexpr const char* kWindowTitle = "View A Fax";
// "name.apf - View A Fax" with a fax (its name without the folder), else
// the bare title.
std::string windowTitle(const std::string& fax);

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};
// A first window on a screen whose free area is screenWidth x screenHeight:
// 80 % of its height (300 pixels at least) and a fax page's proportions,
// 8.5 by 11 inches, plus a vertical scroll bar; never wider than the screen.
WindowSize firstWindowSize(int screenWidth, int screenHeight, int scrollBar);

} // namespace kfx::app
