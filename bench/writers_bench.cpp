// The writers: a whole fax decoded and written in each format.
#include "bench/bench_support.h"
#include "export/writers.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using Writer = int (*)(TUnpackFax&, const char*, const char*);

// Times one writer turning the whole fax `in` into a single output file; `pages` must match that
// fax's page count, or the pages-per-second figure is wrong.
void write(benchmark::State& state, Writer writer, const std::string& in, const char* ext, int pages)
{
    std::unique_ptr<TUnpackFax> u;
    upInitFaxUnpacker(u, nullptr, nullptr);
    // With no event pump to call, yielding is turned off so it plays no part in the timing.
    upOptionsOff(*u, ufYield);
    // Every iteration writes to the same path and replaces the previous output, so only one file
    // is left to remove at the end.
    const std::string out = kfx::bench::outputPath(std::string("out.") + ext);
    for (auto _ : state)
        if (writer(*u, in.c_str(), out.c_str()) != 0)
            state.SkipWithError("conversion failed");
    // kIsRate divides the total by elapsed time: for example, 10 iterations of the 12-page fax
    // count 120 pages over the run's seconds.
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pages),
                                                   benchmark::Counter::kIsRate);
    std::remove(out.c_str());
}

void BM_WriteDcx45(benchmark::State& s) { write(s, upUnpackFileToDcx, kfx::bench::textFax45(), "dcx", 45); }
void BM_WritePcx12(benchmark::State& s) { write(s, upUnpackFileToPcx, kfx::bench::textFax12(), "pcx", 12); }
void BM_WriteTiff12(benchmark::State& s) { write(s, upUnpackFileToTiff, kfx::bench::textFax12(), "tif", 12); }
void BM_WriteBmp12(benchmark::State& s) { write(s, upUnpackFileToBmp, kfx::bench::textFax12(), "bmp", 12); }

BENCHMARK(BM_WriteDcx45)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePcx12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTiff12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBmp12)->Unit(benchmark::kMillisecond);

} // namespace
