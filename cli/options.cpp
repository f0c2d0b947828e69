/*
 * Parses option values into typed results. Each parser returns an empty optional, or false, on
 * text it does not accept, and leaves reporting to the caller. The numeric parsers share
 * parseNumber, which takes only 1 to 9 decimal digits, so every value fits in unsigned and stoul
 * cannot throw. parseFraction, parseScale and parsePositive add zero checks and separators on top
 * of it.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace kfx::cli {

namespace {

std::optional<unsigned> parseNumber(const std::string& text)
{
    // Nine digits at most keep the value below 10^9, within even a 32-bit unsigned. A sign, a
    // space or empty text is refused.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    return static_cast<unsigned>(std::stoul(text));
}

std::optional<std::pair<unsigned, unsigned>> parseFraction(const std::string& text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const auto m = parseNumber(text.substr(0, slash));
    const auto d = parseNumber(text.substr(slash + 1));
    if (!m || !d || *m == 0 || *d == 0)
        return std::nullopt;
    return std::make_pair(*m, *d);
}

} // namespace

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<Format> parseFormat(const std::string& name)
{
    const std::string n = lowerCase(name);
    if (n == "bmp")
        return Format::Bmp;
    if (n == "tif" || n == "tiff")
        return Format::Tiff;
    if (n == "pcx")
        return Format::Pcx;
    if (n == "dcx")
        return Format::Dcx;
    if (n == "pdf")
        return Format::Pdf;
    if (n == "faxtiff")
        return Format::FaxTiff;
    if (n == "png")
        return Format::Png;
    return std::nullopt;
}

std::optional<Format> formatOfName(const std::string& path)
{
    // The last '.' or '/' is found so that a dot in a folder name, as in "a.b/c", is not taken for
    // an extension.
    const std::size_t mark = path.find_last_of("./");
    if (mark == std::string::npos || path[mark] != '.')
        return std::nullopt;
    const auto format = parseFormat(path.substr(mark + 1));
    return format == Format::FaxTiff ? std::nullopt : format; // no such extension
}

std::optional<TFaxCompression> parseCompression(const std::string& text)
{
    const std::string n = lowerCase(text);
    if (n == "packbits")
        return fcPackBits;
    if (n == "g3")
        return fcGroup3;
    if (n == "g4")
        return fcGroup4;
    return std::nullopt;
}

std::optional<TAutoScaleMode> parseAutoScale(const std::string& text)
{
    // Unlike the format and compression names, these are matched exactly, without lowering the
    // case.
    if (text == "none")
        return asNone;
    if (text == "double-height")
        return asDoubleHeight;
    if (text == "half-width")
        return asHalfWidth;
    return std::nullopt;
}

bool parseWhitespace(const std::string& text, unsigned& from, unsigned& to)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const auto f = parseNumber(text.substr(0, colon));
    const auto t = parseNumber(text.substr(colon + 1));
    if (!f || !t)
        return false;
    from = *f;
    to = *t;
    return true;
}

std::optional<Scale> parseScale(const std::string& text)
{
    // Without an 'x', substr(0, npos) is the whole text, and the one fraction serves both
    // directions: "1/2" gives 1 over 2 across and down. "2/1x1/2" gives multiplier 2, divisor 1
    // across, and multiplier 1, divisor 2 down.
    const std::size_t x = text.find('x');
    const auto h = parseFraction(text.substr(0, x));
    const auto v = x == std::string::npos ? h : parseFraction(text.substr(x + 1));
    if (!h || !v)
        return std::nullopt;
    return Scale{h->first, h->second, v->first, v->second};
}

std::optional<unsigned> parsePositive(const std::string& text)
{
    const auto n = parseNumber(text);
    if (!n || *n == 0)
        return std::nullopt;
    return n;
}

} // namespace kfx::cli
