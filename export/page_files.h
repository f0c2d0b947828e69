// A fax written a file a page (BMP, PCX, PNG): "OUT-1.png", "OUT-2.png", ...
// made as one set, which replaces an earlier set of that name whole or
// leaves it as it was.
#pragma once

#include "engine/unpacker.h"

#include <functional>
#include <string>
#include <vector>

namespace kfx::exporting {

enum class PageFileFormat { Bmp, Pcx, Png };

// The file of page `page` of `count`: "out-1.png" ... "out-12.png" as
// "out-01.png", the number zero-padded to the width of `count`, before the
// extension of `out`, or followed by "." and `ext` when `out` has none.
std::string pageFileName(const std::string& out, const std::string& ext, unsigned page, unsigned count);

// The files of earlier sets named after `out` that a new set of `count`
// pages does not itself replace: for every width of page numbers (1 to 5
// digits, so a set padded to another page count's width as well), the
// files numbered 1, 2, 3, ... as long as they follow one another. A file of
// that pattern after a gap ("out-7.png" beside a set of 2) is not a page
// of such a set, and stays.
std::vector<std::string> earlierPageFiles(const std::string& out, const std::string& ext, unsigned count);

// Writes every page of `InFileName` as a file of its own, each at the
// page's whole width (1728 or 2048 pixels; scaled when the record scales),
// named by pageFileName. The files appear together when every page is
// written, replacing those of an earlier set (earlierPageFiles); on any
// failure, or a signal, the files of that name stay exactly as they were.
// `pageDone` is told of each page written. 0 or a negative code.
int upUnpackFileToPageFiles(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                            PageFileFormat Format, const std::string& Ext,
                            const std::function<void(unsigned done, unsigned count)>& pageDone = {});

} // namespace kfx::exporting
