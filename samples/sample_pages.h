// The pages of the sample fax, for the sample maker and the benchmarks.
#pragma once

#include "engine/mh_encoder.h"

namespace kfx::samples {

// Page `index` (from 0) of a sample fax of `total` pages: even pages hold
// text, boxes and a halftone strip, odd pages a table, bars and a solid
// block; each names its number in the footer.
RasterPage samplePage(unsigned index, unsigned total);

} // namespace kfx::samples
