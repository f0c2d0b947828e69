// Faxes that two ways of decoding must agree on: the bad corpus, and made
// pages that reach every path of the decoder (clean and damaged codes, both
// layouts, chunks of every size, lines past the line buffer, wide lines on
// normal pages, blank runs, pages without lines).
#pragma once

#include "test_support.h"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace kfx::test {

struct DecoderCase {
    std::string name;
    Bytes file;
};

// A page of random boxes and, on every fourth row band, random pixels:
// long runs and short ones, make-up codes, black at both edges.
inline RasterPage randomPage(unsigned width, unsigned height, unsigned seed)
{
    std::mt19937 rng(seed);
    RasterPage page(width, height, seed % 2 == 0);
    for (int i = 0; i < 40; ++i) {
        const unsigned x = rng() % width, y = rng() % height;
        page.fillRect(x, y, rng() % (width - x) + 1, rng() % 12 + 1);
    }
    for (unsigned y = 0; y < height; ++y)
        if ((y / 8) % 4 == 3)
            for (unsigned x = 0; x < width; ++x)
                if (rng() % 3 == 0)
                    page.setPixel(x, y);
    page.fillRect(0, 2, width, 1);         // a row black from edge to edge
    page.fillRect(width - 5, 4, 5, 3);     // black up to the right edge
    return page;
}

// Flips `count` random bits of the page data past its first bytes.
inline Bytes flipBits(Bytes data, unsigned count, unsigned seed)
{
    std::mt19937 rng(seed);
    for (unsigned i = 0; i < count && data.size() > 4; ++i) {
        const std::size_t at = 4 + rng() % (data.size() - 4);
        data[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    }
    return data;
}

inline std::vector<DecoderCase> decoderCases(const std::string& badCorpusDir)
{
    std::vector<DecoderCase> cases;
    for (const auto& entry : std::filesystem::directory_iterator(badCorpusDir))
        if (entry.path().extension() == ".apf")
            cases.push_back({"bad/" + entry.path().filename().string(), readFile(entry.path().string())});

    const RasterPage normal = randomPage(1728, 120, 1);
    const RasterPage wide = randomPage(2048, 60, 2);
    const RasterPage blanks = [] {
        RasterPage p(1728, 80, false);
        p.fillRect(10, 0, 30, 2);
        p.fillRect(1700, 40, 28, 1);
        return p;
    }();
    cases.push_back({"clean pages, chunked", buildApfFile({normal, wide, blanks})});
    cases.push_back({"clean pages, plain", buildApfFile({normal, wide, blanks}, {PageLayout::Plain, {}, 0})});

    // One stream in chunks of several sizes: chunk ends fall anywhere.
    const Bytes stream = encodePageData(normal, PageLayout::Plain);
    for (std::size_t size : {1, 7, 300, 4096})
        cases.push_back({"chunks of " + std::to_string(size),
                         apfFile({{pfChunked | pfHighResolution, chunked(stream, size)}})});

    // Lines the page's width does not give: a wide line on a normal page
    // (the rows widen to it), lines of other lengths (dropped), a line
    // longer than the line buffer, runs before the first EOL, a page that
    // is nothing but EOLs.
    const Bytes odd = StreamBuilder()
                          .white(40).black(10)
                          .eol()
                          .line(1728, 1700, 1728).eol()
                          .line(2048, 100, 2048).eol()
                          .line(1728, 0, 5).eol()
                          .line(1000, 10, 20).eol()
                          .white(2560).black(2560).white(64).black(3).eol()
                          .white(2560).white(1536).black(8).eol()
                          .line(1728, 1727, 1728).eol()
                          .line(1728).eol().line(1728).eol().line(1728).eol().line(1728).eol()
                          .line(2048, 2040, 2048).eol()
                          .eol().eol().eol()
                          .take();
    cases.push_back({"odd lines", apfFile({{0, odd}, {pfChunked, chunked(odd, 33)}})});
    cases.push_back({"nothing but EOLs", apfFile({{0, StreamBuilder().eol().eol().eol().eol().take()}})});

    // Whole lines in codes that decode as usual but that our coder writes
    // otherwise: fill before an EOL, byte-aligned EOLs, runs of 0 put in,
    // two make-up codes in a row, a make-up code without its terminating
    // code; and a line that starts with a white run of 0, which it writes
    // so too.
    const Bytes uncommon = StreamBuilder()
                               .eol()
                               .line(1728, 10, 20).zeros(5).eol()
                               .line(1728, 30, 40).zeros(9).eol()
                               .white(40).black(0).white(60).black(10).white(1618).eol()
                               .bits("11011").white(100).black(10).white(1554).eol()
                               .white(10).black(10).white(1644).bits("11011").eol()
                               .white(0).black(5).white(1723).eol()
                               .line(1728).zeros(20).eol()
                               .line(1728, 1000, 1700).eol()
                               .take();
    cases.push_back({"uncommon codes", apfFile({{0, uncommon}, {pfChunked, chunked(uncommon, 5)}})});

    // A row whose codes begin 10 bytes before a chunk ends and end before
    // it, its fill and EOL in the next chunk, after 68 KiB of lines too
    // short to keep (10 pixels each: 17 bits with their EOL); more rows.
    StreamBuilder gap;
    gap.eol();
    for (int i = 0; i < 32761; ++i)
        gap.white(10).eol();
    gap.zeros(15).eol().line(1728, 100, 1000).zeros(40).eol();
    gap.rows(randomPage(1728, 4, 7)).eol().eol().eol().eol().eol();
    cases.push_back({"rows after a long gap", apfFile({{pfChunked, chunked(gap.take(), 4096)}})});

    // A row whose fill runs to more than a megabyte, more than a line's
    // codes are ever kept for.
    const Bytes longFill = StreamBuilder().eol().line(1728, 10, 20).eol().line(1728, 30, 50).zeros(8'500'000).eol()
                               .line(1728, 5, 9).eol().eol().eol().take();
    cases.push_back({"a megabyte of fill", apfFile({{0, longFill}})});

    // Damaged codes: bits flipped in clean pages, either layout.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const RasterPage page = randomPage(seed % 3 == 0 ? 2048 : 1728, 40, seed + 10);
        const PageLayout layout = seed % 2 ? PageLayout::Plain : PageLayout::Chunked;
        const Bytes data = flipBits(encodePageData(page, layout), seed * 3, seed);
        cases.push_back({"flipped bits " + std::to_string(seed), apfFile({{pageFlagsFor(page, layout), data}})});
    }
    return cases;
}

} // namespace kfx::test
