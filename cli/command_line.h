// The kestrixfax command line, parsed the GNU way: short and long options,
// "--name=value", unique abbreviations of long names, options anywhere
// among the operands, and "--" to end the options.
#pragma once

#include "cli/options.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kfx::cli {

// A command line that asks for nothing the command does: exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Command { None, Info, Convert, Text, Pack, Thumbnail };

struct ConvertOptions {
    std::optional<Format> format;
    bool multipage = false;
    // How PDF and multi-page TIFF code pages (their defaults otherwise).
    std::optional<TFaxCompression> compression;
    // A whole fax as one tall image (tif, bmp, pcx, png), not a page apiece.
    bool stacked = false;
    unsigned page = 0; // 0: the whole fax
    TAutoScaleMode autoScale = asDoubleHeight;
    bool whitespace = false;
    unsigned wsFrom = 0, wsTo = 0;
    std::optional<Scale> scale;
    bool noClobber = false;
    bool quiet = false;
    // Batches.
    std::optional<std::string> outputDir;
    bool mirror = false;
    unsigned jobs = 0; // 0: the processors this process may use
    std::vector<std::string> fromFiles;
    bool nulSeparated = false;
    bool skipExisting = false;
    std::optional<std::string> report;
    // Text recognition (PDF): a hidden text layer, in these languages; pages
    // turned upright by orientation detection.
    bool ocr = false;
    std::string language = "eng";
    bool autoRotate = false;
};

struct CommandLine {
    Command command = Command::None;
    bool help = false;
    bool version = false;
    bool json = false;                  // info
    bool orientation = false;           // info: each page's detected turn
    bool normal = false, wide = false;  // pack
    ConvertOptions convert;
    std::vector<std::string> operands;
};

// Parses the arguments after the program name. Raises UsageError, whose
// text says what is wrong (without the program's name).
CommandLine parseCommandLine(const std::vector<std::string>& args);

} // namespace kfx::cli
