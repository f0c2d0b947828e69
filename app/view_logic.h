// The viewer application's rules that need no window: zoom steps, the
// first-show path, status texts, number entry and the settings file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kfx::app {

inline constexpr int kMinPercent = 25;
inline constexpr int kMaxPercent = 400;
inline constexpr std::size_t kBufferSize = 180; // the process-wide text buffers
inline constexpr const char* kSettingsFileName = "KestrixView.cfg";

// The process-wide texts of the application.
struct AppGlobals {
    std::string DefaultDirectory;
    std::string StartupDirectory;
    std::string StartupCommandLine;
};

// The zoom, in percent, at which a page's paper of paperWidth x paperHeight
// pixels fits a viewer whose area is areaWidth x areaHeight without scroll
// bars. Fit width (wholePage false): the paper's width fills the area's,
// less a vertical scroll bar of `bar` pixels when the page is then taller
// than the area. Fit page: the whole paper shows, needing no scroll bar.
// From 1 up to kMaxPercent: no floor of kMinPercent, so that a long page
// fits whole.
int fitPercent(bool wholePage, int paperWidth, int paperHeight, int areaWidth, int areaHeight, int bar);

// The zooms of the zoom box, which Zoom In and Zoom Out step through: each
// step enlarges by a quarter to a half, so that none is a leap at the small
// end (25 to 50 % would double the page) or a crawl at the large end.
inline constexpr int kZoomPresets[] = {25, 33, 50, 67, 75, 100, 125, 150, 200, 300, 400};
// The preset above p, and the one below; 0 when there is none (p at or past
// the end). A zoom between presets (a fit, a typed one) steps to the
// nearest preset on that side.
int zoomInStep(int p);
int zoomOutStep(int p);

// The zoom after `notches` turns of the Ctrl+wheel from `percent`: away
// from the user (positive) zooms in, towards the user out, a notch a step
// as the zoom keys go. It stops at 25 and 400 %, and never moves against
// the wheel: a page fitted below 25 % stays when zooming out, and the
// first notch in takes it to 25 %.
int wheelZoom(int percent, int notches);

// What the zoom box takes: a percentage from kMinPercent to kMaxPercent
// ("150", "150%", "150 %"), or a fit by its name (either case).
struct ZoomEntry {
    enum class Kind { Percent, FitWidth, FitPage, Refused };
    Kind kind = Kind::Refused;
    int percent = 0;
    std::string message; // when refused: why, with the range taken
};
inline constexpr const char* kFitWidthText = "Fit Width";
inline constexpr const char* kFitPageText = "Fit Page";
ZoomEntry zoomEntry(const std::string& text);
// How the box and the status line show a zoom: "150%".
std::string zoomText(int percent);

// A viewer's scale: page pixels times mult over div, across and down.
struct ScaleFactors {
    std::uint32_t hMult = 1, hDiv = 1, vMult = 1, vDiv = 1;
};
struct ScrollPosition {
    int x = 0, y = 0;
    bool operator==(const ScrollPosition&) const = default;
};
// Zoom about a point: where to scroll after the scale goes from `from` to
// `to` so that the page point under the viewport point `at` stays under it,
// `before` being the scroll position at the old scale.
ScrollPosition scrollKeepingPoint(ScrollPosition before, const ScaleFactors& from, const ScaleFactors& to,
                                  ScrollPosition at);

// The path to open for a command line: an absolute name as it stands; a
// relative one as it stands when it exists relative to the current folder,
// else the default directory, "/" and the name (also with no default
// directory: then the name as it stands).
std::string firstShowPath(const std::string& defaultDirectory, const std::string& commandLine,
                          const std::function<bool(const std::string&)>& exists);

std::string statusFirstPage(unsigned pages, const std::string& fileName);
std::string statusPage(unsigned page, unsigned pages, const std::string& fileName);
// A page asked for that the fax does not have, with the ones it has.
std::string statusNoSuchPage(unsigned page, unsigned pages);
inline constexpr const char* kStatusNoFile = "  No file loaded";

// What the window says before printing or converting pages `first` on of
// a fax whose walk found damaged pages: `problems` in page order, and the
// pages from `first` to `wholeUpTo` that can be taken whole (none when
// wholeUpTo < first). `verb` is "Print" or "Convert".
struct DamageNotice {
    std::string text;
    std::string action; // the button that goes on with the whole pages; empty: none can
};
DamageNotice damageNotice(const std::string& fax, const std::vector<std::string>& problems, unsigned first,
                          unsigned wholeUpTo, const std::string& verb);

// An optionally signed decimal integer, nothing else (no spaces).
std::optional<long> parseInteger(const std::string& text);

// The folder of the viewer's settings: $XDG_CONFIG_HOME/kestrixfax, else
// $HOME/.config/kestrixfax. Never the working directory.
std::string settingsFolder();
// The folder of what the programs keep of their work (the print log):
// $XDG_STATE_HOME/kestrixfax, else $HOME/.local/state/kestrixfax.
std::string stateFolder();
// The print log in the state folder, the folder made when missing (a log
// that still cannot be written is the printer's to report).
std::string printLogPath();
// Reads the settings file of `folder` into `directory` (the text up to the
// first NUL of its 180 bytes). False when it cannot be opened.
bool readSettings(std::string& directory, const std::string& folder = settingsFolder());
// Writes the 180-byte record into `folder`, made when missing. 0 or a
// classic error number.
int writeSettings(const std::string& directory, const std::string& folder = settingsFolder());

// The name of a path without its folder.
std::string baseName(const std::string& path);

// A text cut to what a 180-byte buffer holds (179 characters).
std::string bufferText(const std::string& text);

// The viewer's command line: kestrixfax-viewer [OPTION]... [FILE].
struct ViewerArgs {
    enum class Mode { Window, Help, Version, PrintTo, Usage };
    Mode mode = Mode::Window;
    std::string file;    // the fax to show or print; may be empty for Window
    std::string printTo; // the PDF of --print-to
    std::string error;   // for Usage: what is wrong, naming the argument
    // --print-to's choices: the pages (0 for all), pages a sheet, and the
    // physical size instead of fitting the paper.
    unsigned firstPage = 0, lastPage = 0;
    unsigned perSheet = 1;
    bool naturalSize = false;
};
// Parses the arguments after the program's name. Options may come before
// or after the file name; "--" ends them; --opt=value and --opt value both
// work. One file name at most: a second is a usage error that names it.
ViewerArgs parseViewerArgs(const std::vector<std::string>& args);

// The page's own keys (the viewer's, beside the items' shortcuts), for
// Help > Keyboard Shortcuts: the keys and what they do.
struct KeyHelp {
    const char* keys;
    const char* does;
};
inline constexpr KeyHelp kPageKeys[] = {
    {"Space", "A screen down, on into the next page"},
    {"Shift+Space", "A screen up, back into the previous page"},
    {"PgDown, PgUp", "Next page, previous page"},
    {"Ctrl+Home, Ctrl+End", "First page, last page"},
    {"Ctrl+PgUp, Ctrl+PgDown", "Top of the page, bottom of the page"},
    {"Home, End", "Left edge of the page, right edge"},
    {"Arrows", "Scroll"},
    {"Ctrl+Up, Ctrl+Down", "Scroll ten times as far"},
    {"Ctrl+Wheel", "Zoom in or out about the mouse"},
    {"Drag with the mouse", "Mark an area to copy"},
    {"Enter, Shift+Enter (in the find bar)", "Next match, previous match"},
    {"Escape (in the find bar)", "Close the find bar"},
};

// Help > About: the program, its version and what it is for.
std::string aboutText(const std::string& version);

inline constexpr std::size_t kRecentFiles = 8;
// The recent-files list with `path` put first: once only, at most
// kRecentFiles names, the most recent first.
std::vector<std::string> addRecent(std::vector<std::string> list, const std::string& path);

} // namespace kfx::app
