// Lists of input names for batches (--from-file): one name a line, or names
// ended by NUL characters (-0), which hold any name a file may have.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kfx::cli {

// The names of a list's text. Lines may end in CR LF; empty entries are
// skipped. With nulSeparated, only NUL ends a name.
std::vector<std::string> splitInputList(std::string_view text, bool nulSeparated);

// Reads the list file `path` ("-": standard input) and adds its names to
// `names`. Raises std::runtime_error naming the list when it cannot be read.
void readInputList(const std::string& path, bool nulSeparated, std::vector<std::string>& names);

} // namespace kfx::cli
