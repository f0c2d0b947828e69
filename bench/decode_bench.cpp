// Decoding speed: pages per second and bytes of raster output per second
// (input/s: bytes of the fax file per second), with the byte table and with
// the bit-at-a-time walk it is made from; and decoding with Group 4 coding
// as the PDF and fax TIFF writers do it, from pixel rows and from runs.
#include "bench/bench_support.h"
#include "engine/page_runs.h"
#include "engine/unpacker.h"
#include "export/fax_pages.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

struct Count {
    std::int64_t lines = 0;
    std::int64_t bytes = 0;
};

std::int32_t countLine(TUnpackFax& r, std::uint16_t flags, const std::uint8_t*, unsigned len, unsigned)
{
    if (flags == 0) {
        auto* c = static_cast<Count*>(r.UserData);
        ++c->lines;
        c->bytes += len;
    }
    return 0;
}

void decode(benchmark::State& state, const std::string& file, bool reference, int pages)
{
    Count count;
    std::unique_ptr<TUnpackFax> u;
    upInitFaxUnpacker(u, &count, countLine);
    upOptionsOff(*u, ufYield);
    u->ReferenceDecoder = reference;
    for (auto _ : state) {
        if (upUnpackFile(*u, file.c_str()) != 0)
            state.SkipWithError("decode failed");
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.SetBytesProcessed(count.bytes);
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pages),
                                                   benchmark::Counter::kIsRate);
    state.counters["input/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(std::filesystem::file_size(file)),
        benchmark::Counter::kIsRate);
}

void BM_DecodeText(benchmark::State& s) { decode(s, kfx::bench::textFax45(), false, 45); }
void BM_DecodeTextBitWalk(benchmark::State& s) { decode(s, kfx::bench::textFax45(), true, 45); }
void BM_DecodeHalftone(benchmark::State& s) { decode(s, kfx::bench::halftoneFax10(), false, 10); }
void BM_DecodeHalftoneBitWalk(benchmark::State& s) { decode(s, kfx::bench::halftoneFax10(), true, 10); }
void BM_DecodeBlank(benchmark::State& s) { decode(s, kfx::bench::blankFax45(), false, 45); }

// Every page of the fax decoded and coded in Group 4: pixel rows collected
// by forEachPage and coded from them, or decoded into runs (decodePageRuns)
// and coded from those; or only decoded into runs.
// How a page is coded: Group 4 from pixel rows or from runs, the
// one-dimensional code with EOLs from runs (as fax TIFF), or not at all.
// Or the one-dimensional code copied from the lines' own codes
// (decodePageLineCodes), or those only decoded.
enum class Group4From { Pixels, Runs, OneDimensional, RunsOnly, LinesOnly, LineCodes, LineCodesOnly };

void group4(benchmark::State& state, const std::string& file, Group4From from)
{
    std::unique_ptr<TUnpackFax> u;
    upInitFaxUnpacker(u, nullptr, nullptr);
    upOptionsOff(*u, ufYield);
    std::size_t coded = 0;
    unsigned pages = 0;
    kfx::RunRows rows;
    kfx::LineCodes lineCodes;
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        int result = 0;
        if (from == Group4From::Pixels) {
            result = kfx::exporting::forEachPage(*u, file.c_str(), [&](const kfx::RasterPage& p, unsigned, unsigned) {
                coded += kfx::exporting::codePageGroup4(p).size();
                ++pages;
                return 0;
            });
        } else {
            TFaxHeaderRec header{};
            result = upGetFaxHeader(u.get(), file.c_str(), header);
            if (result == 0)
                result = upTotalsPass(*u, file.c_str());
            for (unsigned page = 1; result == 0 && page <= header.PageCount; ++page) {
                unsigned lines = 0;
                if (from == Group4From::LineCodes || from == Group4From::LineCodesOnly) {
                    result = kfx::decodePageLineCodes(*u, file.c_str(), page, lineCodes);
                    if (from == Group4From::LineCodes) {
                        kfx::codeModifiedHuffman(lineCodes, true, bytes);
                        coded += bytes.size();
                    }
                    ++pages;
                    continue;
                }
                result = from == Group4From::LinesOnly ? kfx::decodePageLines(*u, file.c_str(), page, lines)
                                                       : kfx::decodePageRuns(*u, file.c_str(), page, rows);
                if (from == Group4From::Runs) {
                    kfx::codeGroup4(rows, bytes);
                    coded += bytes.size();
                } else if (from == Group4From::OneDimensional) {
                    kfx::codeModifiedHuffman(rows, true, bytes);
                    coded += bytes.size();
                }
                ++pages;
            }
        }
        if (result != 0)
            state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(coded);
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["input/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(std::filesystem::file_size(file)),
        benchmark::Counter::kIsRate);
}

void BM_Group4TextFromPixels(benchmark::State& s) { group4(s, kfx::bench::textFax45(), Group4From::Pixels); }
void BM_Group4TextFromRuns(benchmark::State& s) { group4(s, kfx::bench::textFax45(), Group4From::Runs); }
void BM_OneDimensionalTextFromRuns(benchmark::State& s) { group4(s, kfx::bench::textFax45(), Group4From::OneDimensional); }
void BM_OneDimensionalTextFromLineCodes(benchmark::State& s) { group4(s, kfx::bench::textFax45(), Group4From::LineCodes); }
void BM_DecodeTextLineCodes(benchmark::State& s) { group4(s, kfx::bench::textFax45(), Group4From::LineCodesOnly); }
void BM_DecodeTextLines(benchmark::State& s) { group4(s, kfx::bench::textFax45(), Group4From::LinesOnly); }
void BM_DecodeTextRuns(benchmark::State& s) { group4(s, kfx::bench::textFax45(), Group4From::RunsOnly); }
void BM_Group4HalftoneFromPixels(benchmark::State& s) { group4(s, kfx::bench::halftoneFax10(), Group4From::Pixels); }
void BM_Group4HalftoneFromRuns(benchmark::State& s) { group4(s, kfx::bench::halftoneFax10(), Group4From::Runs); }

BENCHMARK(BM_DecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTextBitWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHalftone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHalftoneBitWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBlank)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTextRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4TextFromPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4TextFromRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneDimensionalTextFromRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTextLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneDimensionalTextFromLineCodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTextLineCodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4HalftoneFromPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4HalftoneFromRuns)->Unit(benchmark::kMillisecond);

} // namespace
