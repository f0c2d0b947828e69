// Decoding speed: pages per second and bytes of raster output per second,
// with the byte table and with the bit-at-a-time walk it is made from.
#include "bench/bench_support.h"
#include "engine/unpacker.h"

#include <benchmark/benchmark.h>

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
}

void BM_DecodeText(benchmark::State& s) { decode(s, kfx::bench::textFax45(), false, 45); }
void BM_DecodeTextBitWalk(benchmark::State& s) { decode(s, kfx::bench::textFax45(), true, 45); }
void BM_DecodeHalftone(benchmark::State& s) { decode(s, kfx::bench::halftoneFax10(), false, 10); }
void BM_DecodeHalftoneBitWalk(benchmark::State& s) { decode(s, kfx::bench::halftoneFax10(), true, 10); }
void BM_DecodeBlank(benchmark::State& s) { decode(s, kfx::bench::blankFax45(), false, 45); }

BENCHMARK(BM_DecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTextBitWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHalftone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHalftoneBitWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBlank)->Unit(benchmark::kMillisecond);

} // namespace
