// The viewer application's own work: File > Properties decoding every page
// of a fax, Copy at Full Resolution of a whole page (its image and PNG), and
// keeping the page last read (the list read, replaced whole and synced).
#include "app/full_resolution_copy.h"
#include "app/reading_positions.h"
#include "bench/bench_support.h"
#include "engine/unpacker.h"
#include "export/fax_info.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void BM_PropertiesOf45Pages(benchmark::State& state)
{
    for (auto _ : state) {
        const kfx::exporting::FaxInfo info = kfx::exporting::readFaxInfo(kfx::bench::textFax45());
        benchmark::DoNotOptimize(info.page.data());
    }
}
BENCHMARK(BM_PropertiesOf45Pages)->Unit(benchmark::kMillisecond);

void BM_CopyFullResolutionPage(benchmark::State& state)
{
    std::unique_ptr<TUnpackFax> u;
    upInitFaxUnpacker(u, nullptr, nullptr);
    upOptionsOff(*u, ufYield);
    TMemoryBitmapDesc page;
    upUnpackPageToBitmap(*u, kfx::bench::textFax45().c_str(), 1, page, true);
    const kfx::app::ImageArea whole{0, 0, page.Width, page.Height};
    for (auto _ : state) {
        const kfx::app::FullResolutionCopy copy = kfx::app::fullResolutionCopy(*page.Bitmap, whole, {204, 196});
        benchmark::DoNotOptimize(copy.png.data());
    }
    state.counters["png_bytes"] =
        static_cast<double>(kfx::app::fullResolutionCopy(*page.Bitmap, whole, {204, 196}).png.size());
}
BENCHMARK(BM_CopyFullResolutionPage)->Unit(benchmark::kMillisecond);

// A full list of 100 faxes, one of them moved to the front each time.
void BM_KeepPageRead(benchmark::State& state)
{
    const std::string file = kfx::bench::outputPath("state/last-pages");
    const kfx::app::ReadingPositions positions(file);
    for (unsigned i = 0; i < kfx::app::kRememberedFaxes; ++i)
        positions.remember({"/archive/2026/fax-" + std::to_string(i) + ".apf", 40000u + i, 1'700'000'000'000'000'000},
                           i % 7 + 1);
    unsigned n = 0;
    for (auto _ : state)
        positions.remember({"/archive/2026/fax-" + std::to_string(n++ % 100) + ".apf", 40000u, 1}, 3);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_KeepPageRead)->Unit(benchmark::kMillisecond);

} // namespace
