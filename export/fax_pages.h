// Pages of a fax decoded at their own resolution, for the formats that keep
// pages apart and record their resolution (PDF, fax TIFF), and the
// one-dimensional run-length code those formats embed.
#pragma once

#include "engine/unpacker.h"
#include "engine/mh_encoder.h"

#include <functional>
#include <vector>

namespace kfx::exporting {

// Decodes every page of the file as it is stored: no doubled lines, no
// squeezed ones (the formats record the resolution instead). Each page goes
// to `onPage` as soon as it is decoded, rows as wide as the page's widest
// line, and at least as wide as the page; its high-resolution flag says fine
// or normal. A page without lines comes as one blank line. A fax without
// pages gives -8106. 0 or an error code.
int forEachPage(TUnpackFax& r, const char* fileName,
                const std::function<int(const RasterPage& page, unsigned number, unsigned count)>& onPage);

// A page coded with the one-dimensional code (no EOLs, rows not byte
// aligned), first bit in the most significant bit of each byte, as PDF's
// CCITT filter with K 0 reads it.
std::vector<std::uint8_t> codePageMsbFirst(const RasterPage& page, bool withEols);
// A page coded with the Group 4 code, MSB first, ended by EOFB.
std::vector<std::uint8_t> codePageGroup4(const RasterPage& page);

} // namespace kfx::exporting
