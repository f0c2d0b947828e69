// The texts of File > Properties: what the fax is (its file, station, date
// and pages) and a row of each page's resolution, size and damage, made
// from what a decode of every page found (export/fax_info.h).
#pragma once

#include "export/fax_info.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kfx::app {

struct FaxProperties {
    // "File", "Folder", "Size", "Station", "Date", "Pages", each with its
    // text.
    std::vector<std::pair<std::string, std::string>> fields;
    static constexpr std::array<const char*, 5> kColumns = {"Page", "Resolution", "Width", "Lines", "Damage"};
    std::vector<std::array<std::string, 5>> pages;
};

// `path` the fax's whole name, `bytes` its size.
FaxProperties faxProperties(const std::string& path, std::uint64_t bytes, const exporting::FaxInfo& info);

// A fax's own text (its station identifier) as a label shows it: control
// characters and bytes that are not UTF-8 become U+FFFD, so that nothing in
// the file moves or hides the rest.
std::string shownText(const std::string& text);

// "1,234,567": a count grouped by thousands.
std::string groupedNumber(std::uint64_t n);

} // namespace kfx::app
