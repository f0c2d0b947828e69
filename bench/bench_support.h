// Fixture faxes of the benchmarks, made once per run in a temporary folder.
#pragma once

#include <string>

namespace kfx::bench {

// A path for NAME in the run's folder (which goes when the run ends).
std::string outputPath(const std::string& name);

// 45 fine pages of the sample's text pages.
const std::string& textFax45();
// 12 of the same pages (the single-image formats cannot hold 45).
const std::string& textFax12();
// 10 fine pages of a fine halftone: short runs everywhere.
const std::string& halftoneFax10();
// 45 blank fine pages.
const std::string& blankFax45();
// 1000 fine pages: the sample's text pages over and over (a long fax, to
// show what the page count costs).
const std::string& textFax1000();

} // namespace kfx::bench
