// How flat a reduced view shows flat halftones: the ripple a reduction
// leaves in areas of one black share, which the eye sees as cross-hatch.
//
//   kfx_ripple [--write PAGE.apf] [PERCENT]...   paint the page through the viewer (38 and 27 % unless told)
//                                               at PERCENT both ways, or at HxV (27.08x28.15: another
//                                               viewer's scales across and down)
//   kfx_ripple --picture SHOT.pnm                measure a picture of the page made elsewhere
//
// The page (1728 x 2000, fine) is framed in 8 pixels of black and holds two
// bands of ten columns, each column one black share from 5 to 95 % in steps
// of 10 (in 64ths, the nearest to the share): above, an ordered dither of
// single dots (an 8 x 8 threshold matrix); below, dots clustered in 8 x 8
// cells that grow from the cell's centre. The picture, painted by the
// viewer or taken from a screenshot, is found by its frame (the box of its
// dark pixels), blurred by a Gaussian of 2 pixels (which leaves the slow
// ripple the eye sees and takes out the dot pattern), and then, inside
// each column away from its edges, the tool reports the mean grey against
// the share's, the RMS of the grey about that mean and its peak to peak.
// The summary pools the RMS over the columns of a band and takes the
// largest peak to peak.
#include "bench/null_host.h"
#include "engine/mh_encoder.h"
#include "viewer/viewer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kPageWidth = 1728;
constexpr unsigned kPageHeight = 2000;
constexpr unsigned kFrame = 8;
constexpr unsigned kColumns = 10;
constexpr double kBlurSigma = 2.0;
// Screen pixels left out inside each column's edges: beyond the blur's
// reach of a neighbour and of the frame.
constexpr int kMargin = 8;

// Black share of column k, in 64ths.
unsigned shareOf(unsigned k)
{
    return static_cast<unsigned>(std::lround((5.0 + 10.0 * k) * 64 / 100));
}

// The classic recursive 8 x 8 threshold matrix: dots spread as evenly as
// they can be at every share.
std::array<std::array<unsigned, 8>, 8> dispersedOrder()
{
    std::array<std::array<unsigned, 8>, 8> m{};
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x) {
            unsigned v = 0;
            for (unsigned bit = 0; bit < 3; ++bit) {
                const unsigned xb = (x >> bit) & 1, yb = (y >> bit) & 1;
                v |= ((xb ^ yb) << (2 * (2 - bit) + 1)) | (yb << (2 * (2 - bit)));
            }
            m[y][x] = v;
        }
    return m;
}

// Dots grow from the cell's centre outwards, pixel by pixel.
std::array<std::array<unsigned, 8>, 8> clusteredOrder()
{
    std::vector<std::pair<double, unsigned>> byDistance;
    for (unsigned i = 0; i < 64; ++i) {
        const double dx = i % 8 - 3.5, dy = i / 8 - 3.5;
        byDistance.push_back({dx * dx + dy * dy + 1e-3 * std::atan2(dy, dx), i});
    }
    std::sort(byDistance.begin(), byDistance.end());
    std::array<std::array<unsigned, 8>, 8> m{};
    for (unsigned rank = 0; rank < 64; ++rank)
        m[byDistance[rank].second / 8][byDistance[rank].second % 8] = rank;
    return m;
}

unsigned columnLeft(unsigned k)
{
    return kFrame + k * (kPageWidth - 2 * kFrame) / kColumns;
}

unsigned bandTop(unsigned band)
{
    return kFrame + band * (kPageHeight - 2 * kFrame) / 2;
}

kfx::RasterPage halftonePage()
{
    kfx::RasterPage page(kPageWidth, kPageHeight);
    page.fillRect(0, 0, kPageWidth, kPageHeight);
    page.fillRect(kFrame, kFrame, kPageWidth - 2 * kFrame, kPageHeight - 2 * kFrame, false);
    const std::array<std::array<std::array<unsigned, 8>, 8>, 2> orders{dispersedOrder(), clusteredOrder()};
    for (unsigned band = 0; band < 2; ++band)
        for (unsigned y = bandTop(band); y < bandTop(band + 1); ++y)
            for (unsigned k = 0; k < kColumns; ++k)
                for (unsigned x = columnLeft(k); x < columnLeft(k + 1); ++x)
                    if (orders[band][y % 8][x % 8] < shareOf(k))
                        page.setPixel(x, y);
    return page;
}

// A grey picture, 0 black to 255 white.
struct Grey {
    int width = 0, height = 0;
    std::vector<double> v;
    double& at(int x, int y) { return v[static_cast<std::size_t>(y) * width + x]; }
    double at(int x, int y) const { return v[static_cast<std::size_t>(y) * width + x]; }
};

Grey blurred(const Grey& in)
{
    const int radius = static_cast<int>(std::ceil(3 * kBlurSigma));
    std::vector<double> kernel;
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel.emplace_back(std::exp(-i * i / (2 * kBlurSigma * kBlurSigma)));
    for (double& k : kernel)
        k /= sum;
    auto clampTo = [](int i, int n) { return std::clamp(i, 0, n - 1); };
    Grey across = in, out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            double s = 0;
            for (int i = -radius; i <= radius; ++i)
                s += kernel[static_cast<std::size_t>(i + radius)] * in.at(clampTo(x + i, in.width), y);
            across.at(x, y) = s;
        }
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            double s = 0;
            for (int i = -radius; i <= radius; ++i)
                s += kernel[static_cast<std::size_t>(i + radius)] * across.at(x, clampTo(y + i, in.height));
            out.at(x, y) = s;
        }
    return out;
}

struct Summary {
    double rms = 0, peakToPeak = 0, worstMeanError = 0;
};

// Measures the page found in `picture` by its frame.
std::array<Summary, 2> measure(const Grey& picture, bool verbose)
{
    int left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.at(x, y) < 96) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left)
        throw std::runtime_error("no page frame found in the picture");
    const double sx = (right + 1 - left) / double(kPageWidth), sy = (bottom + 1 - top) / double(kPageHeight);
    std::printf("page found at %d,%d, %d x %d pixels (%.2f %% x %.2f %%)\n", left, top, right + 1 - left,
                bottom + 1 - top, 100 * sx, 100 * sy);
    const Grey soft = blurred(picture);
    const char* names[2] = {"dispersed", "clustered"};
    std::array<Summary, 2> summary{};
    if (verbose)
        std::printf("%-10s %6s %7s %7s %6s %6s\n", "band", "share", "mean", "want", "rms", "p-p");
    for (unsigned band = 0; band < 2; ++band) {
        double squares = 0;
        std::size_t count = 0;
        for (unsigned k = 0; k < kColumns; ++k) {
            const int x0 = left + static_cast<int>(std::ceil(columnLeft(k) * sx)) + kMargin;
            const int x1 = left + static_cast<int>(std::floor(columnLeft(k + 1) * sx)) - kMargin;
            const int y0 = top + static_cast<int>(std::ceil(bandTop(band) * sy)) + kMargin;
            const int y1 = top + static_cast<int>(std::floor(bandTop(band + 1) * sy)) - kMargin;
            double sum = 0, low = 255, high = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    sum += soft.at(x, y);
                    low = std::min(low, soft.at(x, y));
                    high = std::max(high, soft.at(x, y));
                }
            const auto n = static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0);
            const double mean = sum / static_cast<double>(n);
            double dev = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    dev += (soft.at(x, y) - mean) * (soft.at(x, y) - mean);
            squares += dev;
            count += n;
            const double want = 255.0 * (64 - shareOf(k)) / 64;
            Summary& s = summary[band];
            s.peakToPeak = std::max(s.peakToPeak, high - low);
            s.worstMeanError = std::max(s.worstMeanError, std::abs(mean - want));
            if (verbose)
                std::printf("%-10s %5.1f%% %7.2f %7.2f %6.2f %6.2f\n", names[band], 100.0 * shareOf(k) / 64, mean, want,
                            std::sqrt(dev / static_cast<double>(n)), high - low);
        }
        summary[band].rms = std::sqrt(squares / static_cast<double>(count));
    }
    for (unsigned band = 0; band < 2; ++band)
        std::printf("%-10s ripple %.2f RMS, %.2f peak to peak; mean grey off by at most %.2f\n", names[band],
                    summary[band].rms, summary[band].peakToPeak, summary[band].worstMeanError);
    return summary;
}

struct Scale {
    double across = 0, down = 0;
};

// The page painted whole through the viewer at `scale` (in percent), the
// grey of its red channel (black on white).
Grey paintedAt(const std::string& fax, Scale scale)
{
    NullHost host;
    host.size = {2000, 2000};
    TViewer viewer(host, 0);
    if (viewer.apwViewSetFile(fax) != 0)
        throw std::runtime_error(fax + ": the viewer did not open it");
    TScaleSettings settings{static_cast<std::uint32_t>(std::lround(scale.across * 100)), 10000,
                            static_cast<std::uint32_t>(std::lround(scale.down * 100)), 10000};
    viewer.apwViewSetScale(&settings);
    std::vector<kfx::platform::Rgb> pixels(static_cast<std::size_t>(host.size.x) * host.size.y);
    kfx::platform::RgbSurface surface{pixels.data(), host.size.x, host.size.y, host.size.x};
    viewer.vPaint(surface, {0, 0, host.size.x, host.size.y});
    Grey g{host.size.x, host.size.y, {}};
    for (const kfx::platform::Rgb p : pixels)
        g.v.push_back((p >> 16) & 0xFF);
    return g;
}

// A binary PNM picture (P5 grey or P6 colour, 8 or 16 bits), as xwdtopnm
// and pnmcut write it; the grey of colour is its green.
Grey readPnm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    auto number = [&in] {
        while (in >> std::ws && in.peek() == '#')
            in.ignore(1 << 20, '\n');
        int n = 0;
        in >> n;
        return n;
    };
    const int w = number(), h = number(), maxval = number();
    in.get();
    if (!in || (magic != "P5" && magic != "P6") || (maxval != 255 && maxval != 65535) || w <= 0 || h <= 0)
        throw std::runtime_error(path + ": not a binary PNM picture of 8 or 16 bits");
    // Samples of 16 bits are scaled to 0 .. 255.
    const std::size_t bytesPerSample = maxval == 255 ? 1 : 2;
    const std::size_t step = (magic == "P6" ? 3 : 1) * bytesPerSample;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * h * step);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        throw std::runtime_error(path + ": the picture is cut short");
    Grey g{w, h, {}};
    for (std::size_t i = 0; i < bytes.size(); i += step) {
        const unsigned char* sample = &bytes[i + (magic == "P6" ? bytesPerSample : 0)];
        g.v.push_back(bytesPerSample == 1 ? sample[0] : (sample[0] * 256 + sample[1]) / 257.0);
    }
    return g;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        std::vector<Scale> scales;
        std::string write, picture;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--write" && i + 1 < argc)
                write = argv[++i];
            else if (a == "--picture" && i + 1 < argc)
                picture = argv[++i];
            else if (Scale sc; std::sscanf(a.c_str(), "%lfx%lf", &sc.across, &sc.down) >= 1 && sc.across > 0 &&
                               sc.across < 100 && sc.down < 100)
                scales.push_back({sc.across, sc.down > 0 ? sc.down : sc.across});
            else {
                std::fprintf(stderr, "usage: kfx_ripple [--write PAGE.apf] [PERCENT]... | --picture SHOT.pnm\n");
                return 2;
            }
        }
        if (!picture.empty()) {
            measure(readPnm(picture), true);
            return 0;
        }
        if (scales.empty())
            scales = {{38, 38}, {27, 27}};
        const std::string fax = write.empty()
                                    ? (std::filesystem::temp_directory_path() / ("kfx_ripple." + std::to_string(::getpid()) + ".apf")).string()
                                    : write;
        if (kfx::writeApfFile(fax.c_str(), {halftonePage()}) != 0)
            throw std::runtime_error(fax + ": cannot write the page");
        for (const Scale scale : scales) {
            std::printf("\n== painted by the viewer at %g %% x %g %%\n", scale.across, scale.down);
            measure(paintedAt(fax, scale), true);
        }
        if (write.empty())
            std::filesystem::remove(fax);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kfx_ripple: %s\n", e.what());
        return 1;
    }
    return 0;
}
