// Output names and formats: a name the user gives is used as given, and
// its extension must not say another format than the one written; names
// the command makes (batches) end in the format's lower-case extension.
#pragma once

#include "cli/options.h"

#include <string>

namespace kfx::cli {

// The lower-case extension of a format's files: "bmp", "tif", "pcx", "dcx",
// "pdf", "png" ("tif" for fax TIFF).
const char* extensionOf(Format format);

// The extension of the last part of a path (what follows its last '.'),
// empty when it has none: "a.b/c" and "c." have none.
std::string extensionOfName(const std::string& path);

// The format to write into `out` (not "-": standard output takes --format):
// --format when given, else the one the extension names. Raises UsageError
// when there is neither, or when the extension names a picture or document
// format other than the one asked for. An extension that names no such
// format ("scan.2024") goes with any --format.
Format outputFormat(std::optional<Format> given, bool multipage, const std::string& out);

// The file of page `page` of `count` when a single-image format writes a
// file per page: "out-1.png" ... "out-12.png" as "out-01.png", the number
// zero-padded to the width of `count`, before the extension of `out` (or
// followed by the format's when `out` has none).
std::string pageFileName(const std::string& out, Format format, unsigned page, unsigned count);

// The output of `in` in a batch: in `outputDir` under the input's own name,
// or with `mirror` under its folders as well; with neither, beside the
// input. A path that climbs out of the
// current folder ("../x") or starts at the root is kept whole under
// `outputDir`, from the root.
std::string batchOutputName(Format format, const std::string& in, const std::string& outputDir, bool mirror);

} // namespace kfx::cli
