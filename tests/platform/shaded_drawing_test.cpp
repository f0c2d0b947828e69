// Reduced drawing (drawMonoShaded): flat halftones come out flat at ratios
// that are not whole fractions, the mean grey is the share of black, a part
// painted alone matches the same part of a whole paint, and whole areas keep
// their exact colours.
#include "platform/rgb_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace kfx::platform;

namespace {

using Pattern = std::function<bool(unsigned x, unsigned y)>; // true: black

std::unique_ptr<MonoBitmap> bitmapOf(unsigned width, unsigned height, const Pattern& black)
{
    auto b = MonoBitmap::create(width, height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            b->setPixel(x, y, !black(x, y)); // a 1 bit is white
    return b;
}

struct Painting {
    int width, height;
    std::vector<Rgb> pixels;
    RgbSurface surface;
    Painting(int w, int h, Rgb fill = 0x123456)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill), surface{pixels.data(), w, h, w}
    {
    }
    Rgb at(int x, int y) const { return surface.at(x, y); }
    double grey(int x, int y) const { return (at(x, y) >> 8) & 0xFF; }
};

// Ordered dither of single dots: the recursive 8 x 8 threshold matrix.
unsigned dispersedRank(unsigned x, unsigned y)
{
    unsigned v = 0;
    for (unsigned bit = 0; bit < 3; ++bit) {
        const unsigned xb = (x >> bit) & 1, yb = (y >> bit) & 1;
        v |= ((xb ^ yb) << (2 * (2 - bit) + 1)) | (yb << (2 * (2 - bit)));
    }
    return v;
}

// Dots that grow from the centre of 8 x 8 cells.
unsigned clusteredRank(unsigned x, unsigned y)
{
    static const std::vector<unsigned> rank = [] {
        std::vector<std::pair<double, unsigned>> order;
        for (unsigned i = 0; i < 64; ++i) {
            const double dx = i % 8 - 3.5, dy = i / 8 - 3.5;
            order.push_back({dx * dx + dy * dy + 1e-3 * std::atan2(dy, dx), i});
        }
        std::sort(order.begin(), order.end());
        std::vector<unsigned> r(64);
        for (unsigned k = 0; k < 64; ++k)
            r[order[k].second] = k;
        return r;
    }();
    return rank[(y % 8) * 8 + x % 8];
}

// What the eye sees of a flat area: the grey blurred by a Gaussian of 2
// pixels, which takes out the dots and keeps the slow ripple of a beat.
struct Flatness {
    double mean = 0, rms = 0, peakToPeak = 0;
};

Flatness flatness(const Painting& p, int margin)
{
    constexpr double kSigma = 2.0;
    constexpr int kRadius = 6;
    std::vector<double> kernel;
    double sum = 0;
    for (int i = -kRadius; i <= kRadius; ++i)
        sum += kernel.emplace_back(std::exp(-i * i / (2 * kSigma * kSigma)));
    auto blurAt = [&](int x, int y) {
        double v = 0;
        for (int j = -kRadius; j <= kRadius; ++j)
            for (int i = -kRadius; i <= kRadius; ++i)
                v += kernel[i + kRadius] * kernel[j + kRadius] * p.grey(x + i, y + j);
        return v / (sum * sum);
    };
    std::vector<double> soft;
    for (int y = margin; y < p.height - margin; ++y)
        for (int x = margin; x < p.width - margin; ++x)
            soft.push_back(blurAt(x, y));
    Flatness f;
    for (double v : soft)
        f.mean += v;
    f.mean /= static_cast<double>(soft.size());
    for (double v : soft)
        f.rms += (v - f.mean) * (v - f.mean);
    f.rms = std::sqrt(f.rms / static_cast<double>(soft.size()));
    const auto [low, high] = std::minmax_element(soft.begin(), soft.end());
    f.peakToPeak = *high - *low;
    return f;
}

// Ordered halftones, dispersed and clustered, at the scales of a first
// window's Fit Width and thereabouts: each must show as one even grey of its
// share. Footprints of whole pixels rippled here by up to 7.6 grey levels
// RMS and 40 peak to peak.
TEST(ShadedDrawing, FlatHalftonesStayFlatAtRatiosThatAreNotWholeFractions)
{
    struct Halftone {
        std::string name;
        Pattern black;
        double share;
    };
    const Halftone halftones[] = {
        {"single dots, 3/8 black", [](unsigned x, unsigned y) { return dispersedRank(x, y) < 24; }, 24 / 64.0},
        {"single dots, 5/64 black", [](unsigned x, unsigned y) { return dispersedRank(x, y) < 5; }, 5 / 64.0},
        {"clustered dots, 1/4 black", [](unsigned x, unsigned y) { return clusteredRank(x, y) < 16; }, 16 / 64.0},
        {"clustered dots, 43/64 black", [](unsigned x, unsigned y) { return clusteredRank(x, y) < 43; }, 43 / 64.0},
        {"checkerboard", [](unsigned x, unsigned y) { return ((x + y) & 1) == 0; }, 0.5},
    };
    const unsigned percents[] = {38, 27, 33, 45};
    constexpr int kSize = 200;
    for (const Halftone& h : halftones) {
        const auto image = bitmapOf(kSize * 100 / 27 + 8, kSize * 100 / 27 + 8, h.black);
        for (const unsigned percent : percents) {
            Painting p(kSize, kSize);
            drawMonoShaded(p.surface, {0, 0, kSize, kSize}, *image, 0, 0, {percent, 100}, {percent, 100}, kBlack,
                           kWhite);
            const Flatness f = flatness(p, 8);
            const std::string what = h.name + " at " + std::to_string(percent) + " %";
            EXPECT_LE(f.rms, 1.5) << what;
            EXPECT_LE(f.peakToPeak, 6.0) << what;
            EXPECT_NEAR(f.mean, 255 * (1 - h.share), 0.5) << what;
        }
    }
}

// Every screen pixel depends on its page position alone: a view repainted
// in strips of any size, from any scroll position, is the whole paint.
TEST(ShadedDrawing, APartPaintedAloneMatchesTheWhole)
{
    std::mt19937 random(7);
    const auto image = bitmapOf(900, 900, [&](unsigned, unsigned) { return random() % 3 == 0; });
    struct Scale {
        const char* name;
        ScaleMap h, v;
    };
    const Scale scales[] = {
        {"38 %", {38, 100}, {38, 100}},
        {"27 %", {27, 100}, {27, 100}},
        {"one half", {1, 2}, {1, 2}},
        {"3/7 across, doubled down", {3, 7}, {2, 1}},
    };
    const PixelRect strips[] = {{0, 0, 160, 7}, {0, 7, 53, 120}, {53, 7, 54, 120}, {54, 7, 160, 61},
                               {54, 61, 131, 120}, {131, 61, 160, 120}};
    for (const Scale& s : scales) {
        Painting whole(160, 120), pieces(160, 120);
        drawMonoShaded(whole.surface, {0, 0, 160, 120}, *image, 37, 11, s.h, s.v, 0x102030, 0xF0E0D0);
        for (const PixelRect& strip : strips)
            drawMonoShaded(pieces.surface, strip, *image, 37, 11, s.h, s.v, 0x102030, 0xF0E0D0);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                ASSERT_EQ(pieces.at(x, y), whole.at(x, y)) << s.name << " at " << x << "," << y;
        // Nothing outside the part asked for is drawn.
        Painting one(160, 120);
        drawMonoShaded(one.surface, {20, 30, 40, 50}, *image, 37, 11, s.h, s.v, 0x102030, 0xF0E0D0);
        EXPECT_EQ(one.at(19, 40), 0x123456u) << s.name;
        EXPECT_EQ(one.at(40, 40), 0x123456u) << s.name;
        EXPECT_EQ(one.at(30, 29), 0x123456u) << s.name;
        EXPECT_EQ(one.at(30, 50), 0x123456u) << s.name;
    }
}

// At 1:1 every pixel is the foreground or the background exactly; reduced,
// a footprint all black or all white is too, and in between the shades of
// inverted colours are the complements of the plain ones.
TEST(ShadedDrawing, WholeAreasKeepTheirExactColours)
{
    std::mt19937 random(11);
    const auto noise = bitmapOf(64, 48, [&](unsigned, unsigned) { return random() % 2 == 0; });
    constexpr Rgb kFore = 0x123456, kBack = 0xFEDCBA;
    Painting same(64, 48);
    drawMonoShaded(same.surface, {0, 0, 64, 48}, *noise, 0, 0, {1, 1}, {1, 1}, kFore, kBack);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(same.at(x, y), noise->pixel(x, y) ? kBack : kFore) << x << "," << y;

    // Left half black, right half white, a halftone below.
    const auto halves = bitmapOf(800, 800, [](unsigned x, unsigned y) {
        return y < 400 ? x < 400 : dispersedRank(x, y) < 21;
    });
    Painting plain(300, 300), normal(300, 300), inverted(300, 300);
    drawMonoShaded(plain.surface, {0, 0, 300, 300}, *halves, 0, 0, {38, 100}, {38, 100}, kFore, kBack);
    drawMonoShaded(normal.surface, {0, 0, 300, 300}, *halves, 0, 0, {38, 100}, {38, 100}, kBlack, kWhite);
    drawMonoShaded(inverted.surface, {0, 0, 300, 300}, *halves, 0, 0, {38, 100}, {38, 100}, kWhite, kBlack);
    for (int y = 0; y < 148; ++y) {
        for (int x = 0; x < 148; ++x)
            ASSERT_EQ(plain.at(x, y), kFore) << x << "," << y;
        for (int x = 155; x < 300; ++x)
            ASSERT_EQ(plain.at(x, y), kBack) << x << "," << y;
    }
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_NEAR(inverted.grey(x, y), 255 - normal.grey(x, y), 1) << x << "," << y;
}

// Reduced across and enlarged down, the rows stay crisp: each screen row
// shows one page row, as an enlarged view does.
TEST(ShadedDrawing, AnEnlargedAxisStaysCrisp)
{
    const auto rule = bitmapOf(300, 40, [](unsigned, unsigned y) { return y == 10; });
    Painting p(100, 120);
    drawMonoShaded(p.surface, {0, 0, 100, 120}, *rule, 0, 0, {1, 3}, {3, 1}, kBlack, kWhite);
    for (int y = 0; y < 120; ++y)
        EXPECT_EQ(p.at(50, y), y / 3 == 10 ? kBlack : kWhite) << y;
}

} // namespace
