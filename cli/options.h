// Parsing of the converter's option values.
#pragma once

#include "export/fax_unpacker.h"

#include <optional>
#include <string>

namespace kfx::cli {

enum class Format { Bmp, Tiff, Pcx, Dcx, Pdf, FaxTiff, Png };

struct Scale {
    unsigned horizMult = 1, horizDiv = 1, vertMult = 1, vertDiv = 1;
};

// The text in lower case (ASCII).
std::string lowerCase(std::string text);

// "bmp", "tif", "tiff", "pcx", "dcx", "pdf", "faxtiff", "png" in any case.
std::optional<Format> parseFormat(const std::string& name);
// The format an output name's extension names.
std::optional<Format> formatOfName(const std::string& path);
std::optional<TAutoScaleMode> parseAutoScale(const std::string& text);
// "packbits", "g3", "g4".
std::optional<TFaxCompression> parseCompression(const std::string& text);
// "FROM:TO".
bool parseWhitespace(const std::string& text, unsigned& from, unsigned& to);
// "HM/HD" (both directions) or "HM/HDxVM/VD"; no factor may be 0.
std::optional<Scale> parseScale(const std::string& text);
// A positive number.
std::optional<unsigned> parsePositive(const std::string& text);

} // namespace kfx::cli
