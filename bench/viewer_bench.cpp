// The viewer: turning a page, painting a 1280 x 800 view at several scales
// (27 and 38 % are not whole fractions: every pixel has fractional edges),
// the first page of a fax decoded, turned and painted at 50 % (one page at a
// time, and the continuous view), and reading a long fax through in the
// continuous view.
#include "bench/bench_support.h"
#include "bench/null_host.h"
#include "viewer/viewer.h"
#include "viewer/rotation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

TMemoryBitmapDesc firstPage()
{
    std::unique_ptr<TUnpackFax> u;
    upInitFaxUnpacker(u, nullptr, nullptr);
    upOptionsOff(*u, ufYield);
    TMemoryBitmapDesc d;
    upUnpackPageToBitmap(*u, kfx::bench::textFax45().c_str(), 1, d, true);
    return d;
}

void BM_RotateQuarter(benchmark::State& state)
{
    const TMemoryBitmapDesc page = firstPage();
    for (auto _ : state) {
        TMemoryBitmapDesc d{page.Width, page.Height,
                            kfx::platform::MonoBitmap::create(page.Width, page.Height, page.Bitmap->bits().data(),
                                                              page.Bitmap->stride())};
        kfx::viewer::rotateImage(d, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(d.Bitmap.get());
    }
}
BENCHMARK(BM_RotateQuarter)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_Paint(benchmark::State& state)
{
    NullHost host;
    TViewer viewer(host, 0);
    viewer.apwViewSetFile(kfx::bench::textFax45());
    TScaleSettings scale{static_cast<std::uint32_t>(state.range(0)), 100,
                         static_cast<std::uint32_t>(state.range(0)), 100};
    viewer.apwViewSetScale(&scale);
    std::vector<kfx::platform::Rgb> pixels(1280 * 800);
    kfx::platform::RgbSurface surface{pixels.data(), 1280, 800, 1280};
    for (auto _ : state)
        viewer.vPaint(surface, {0, 0, 1280, 800});
}
BENCHMARK(BM_Paint)->Arg(25)->Arg(27)->Arg(38)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

const std::string& faxOfPages(std::int64_t pages)
{
    return pages == 1000 ? kfx::bench::textFax1000() : kfx::bench::textFax45();
}

// What a user waits for: open, turn a quarter, paint at 50 %; a fax of 45
// pages and one of 1000. In the continuous view the pages in view are
// decoded as painting asks (the pages' headers are read afterwards, between
// other work).
void firstPageView(benchmark::State& state, bool continuous)
{
    NullHost host;
    std::vector<kfx::platform::Rgb> pixels(1280 * 800);
    kfx::platform::RgbSurface surface{pixels.data(), 1280, 800, 1280};
    const std::string& fax = faxOfPages(state.range(0));
    for (auto _ : state) {
        TViewer viewer(host, 0);
        if (continuous)
            viewer.apwViewSetPageLayout(true, false);
        viewer.apwViewSetFile(fax);
        viewer.apwViewSetRotation(1);
        TScaleSettings half{1, 2, 1, 2};
        viewer.apwViewSetScale(&half);
        viewer.vPaint(surface, {0, 0, 1280, 800});
        if (continuous) {
            viewer.vPreparePages();
            viewer.vPaint(surface, {0, 0, 1280, 800});
        }
    }
}
void BM_FirstPageView(benchmark::State& state) { firstPageView(state, false); }
void BM_FirstPageViewContinuous(benchmark::State& state) { firstPageView(state, true); }
BENCHMARK(BM_FirstPageView)->Arg(45)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageViewContinuous)->Arg(45)->Arg(1000)->Unit(benchmark::kMillisecond);

// The headers of every page read for the continuous view's layout, in the
// slices the viewer reads them in after opening.
void BM_ContinuousHeaders(benchmark::State& state)
{
    NullHost host;
    const std::string& fax = faxOfPages(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TViewer viewer(host, 0);
        viewer.apwViewSetPageLayout(true, false);
        viewer.apwViewSetFile(fax);
        state.ResumeTiming();
        for (std::int64_t read = 0; read < state.range(0); read += TViewer::kFlagsSlice)
            viewer.vReadPageFlags();
    }
}
BENCHMARK(BM_ContinuousHeaders)->Arg(45)->Arg(1000)->Unit(benchmark::kMillisecond);

// Reading a fax of 1000 pages through at 25 % in the continuous view, a
// screen at a time: the time per page, and the most bytes of decoded pages
// held at once (bounded by the budget, whatever the page count).
void BM_ContinuousReadThrough(benchmark::State& state)
{
    NullHost host;
    std::vector<kfx::platform::Rgb> pixels(1280 * 800);
    kfx::platform::RgbSurface surface{pixels.data(), 1280, 800, 1280};
    std::size_t most = 0;
    for (auto _ : state) {
        TViewer viewer(host, 0);
        viewer.apwViewSetPageLayout(true, false);
        viewer.apwViewSetFile(kfx::bench::textFax1000());
        TScaleSettings quarter{1, 4, 1, 4};
        viewer.apwViewSetScale(&quarter);
        while (true) {
            viewer.vPaint(surface, {0, 0, 1280, 800});
            viewer.vPreparePages();
            most = std::max(most, viewer.pageBytesHeld());
            if (viewer.VertPos >= viewer.VertMax)
                break;
            viewer.vScreenDown();
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["held_MiB"] = static_cast<double>(most) / (1 << 20);
}
BENCHMARK(BM_ContinuousReadThrough)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
