// The C interface against the engine's own walks: the same pixels as
// forEachPage, the same counts as readFaxInfo, whichever way a fax is
// opened, and failures as codes whose messages name the file and the page.
#include "kestrixfax/kestrixfax.h"

#include "engine/unpacker.h"
#include "export/fax_damage.h"
#include "export/fax_info.h"
#include "export/fax_pages.h"
#include "engine/mh_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using kfx::RasterPage;

Bytes readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A folder of the test's own, removed after it.
class CapiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kfx-capi-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name) const { return (fs::path(dir) / name).string(); }

    std::string dir;
};

// The sample of 45 pages, made once for all tests.
const std::string& sample45()
{
    static const std::string path = [] {
        const std::string p = (fs::temp_directory_path() / ("kfx-capi-sample-" + std::to_string(::getpid()) + ".apf")).string();
        const std::string command = std::string("'") + MAKE_SAMPLE + "' '" + p + "' 45 > /dev/null";
        if (std::system(command.c_str()) != 0)
            std::abort();
        std::atexit([] { std::remove(sample45().c_str()); });
        return p;
    }();
    return path;
}

std::vector<std::string> allFaxes()
{
    std::vector<std::string> faxes{sample45()};
    for (const auto& e : fs::directory_iterator(BAD_CORPUS_DIR))
        if (e.path().extension() == ".apf")
            faxes.push_back(e.path().string());
    std::sort(faxes.begin() + 1, faxes.end());
    return faxes;
}

struct Handle {
    kfx_fax* fax = nullptr;
    ~Handle() { kfx_close(fax); }
};

// A page as the interface gives it, or its failure.
struct Page {
    int status = KFX_OK;
    std::uint32_t width = 0, height = 0, xDpi = 0, yDpi = 0;
    std::size_t stride = 0;
    Bytes bits;
    bool operator==(const Page&) const = default;
};

Page decoded(kfx_fax* fax, std::uint32_t number)
{
    kfx_bitmap bm{sizeof bm, nullptr, 0, 0, 0, 0, 0};
    Page p;
    p.status = kfx_decode_page(fax, number, &bm);
    if (p.status != KFX_OK) {
        EXPECT_EQ(bm.bits, nullptr);
        return p;
    }
    p.width = bm.width;
    p.height = bm.height;
    p.xDpi = bm.x_dpi;
    p.yDpi = bm.y_dpi;
    p.stride = bm.stride;
    p.bits.assign(bm.bits, bm.bits + bm.stride * bm.height);
    kfx_free(bm.bits);
    return p;
}

// The pixels of the runs, painted as rows of `stride` bytes.
Bytes painted(const kfx_runs& runs, std::size_t stride)
{
    Bytes bits(stride * runs.height, 0);
    for (std::uint32_t y = 0; y < runs.height; ++y) {
        const std::uint32_t* c = runs.changes + runs.row_start[y];
        const std::uint32_t n = runs.row_start[y + 1] - runs.row_start[y];
        for (std::uint32_t i = 0; i < n; i += 2) {
            const std::uint32_t end = i + 1 < n ? c[i + 1] : runs.width;
            for (std::uint32_t x = c[i]; x < end; ++x)
                bits[y * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
    return bits;
}

// The pages forEachPage hands on, and the code it stops with.
struct Walk {
    std::vector<RasterPage> pages;
    int code = 0;
};

Walk engineWalk(const std::string& path)
{
    std::unique_ptr<TUnpackFax> r;
    EXPECT_EQ(upInitFaxUnpacker(r, nullptr, nullptr), 0);
    upOptionsOff(*r, ufYield);
    Walk walk;
    walk.code = kfx::exporting::forEachPage(*r, path.c_str(), [&](const RasterPage& page, unsigned, unsigned) {
        walk.pages.push_back(page);
        return 0;
    });
    return walk;
}

// Whether page `n` alone fails to decode in the engine.
bool pageFails(const std::string& path, unsigned n)
{
    std::unique_ptr<TUnpackFax> r;
    EXPECT_EQ(upInitFaxUnpacker(r, nullptr, nullptr), 0);
    upOptionsOff(*r, ufYield);
    return kfx::exporting::decodePage(*r, path, n).failed();
}

TEST(Capi, EveryPageDecodesAsTheEngineWalkWhicheverWayTheFaxIsOpened)
{
    for (const std::string& path : allFaxes()) {
        SCOPED_TRACE(path);
        Handle byPath, byFd, byMemory;
        const int opened = kfx_open_path(&byPath.fax, path.c_str());
        const std::string openMessage = kfx_message(nullptr);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, 10, SEEK_SET) < 0, false); // read from the start all the same
        EXPECT_EQ(kfx_open_fd(&byFd.fax, fd, nullptr), opened);
        ::close(fd); // the handle has its own
        const Bytes bytes = readAll(path);
        EXPECT_EQ(kfx_open_memory(&byMemory.fax, bytes.data(), bytes.size(), "in memory"), opened);
        kfx::exporting::FaxInfo counts;
        try {
            counts = kfx::exporting::readFaxInfo(path);
        } catch (const std::exception& e) {
            // A fax whose header cannot be read is refused at the open.
            EXPECT_NE(opened, KFX_OK) << "readFaxInfo throws " << e.what();
            EXPECT_EQ(openMessage.rfind(path + ": ", 0), 0u) << openMessage;
            EXPECT_EQ(std::string(kfx_message(nullptr)).rfind("in memory: ", 0), 0u) << kfx_message(nullptr);
            continue;
        }
        ASSERT_EQ(opened, KFX_OK) << openMessage;

        kfx_fax_info info{sizeof info, 0, {}, {}};
        ASSERT_EQ(kfx_get_fax_info(byPath.fax, &info), KFX_OK);
        EXPECT_EQ(info.page_count, counts.pages);
        EXPECT_STREQ(info.date, counts.date.value_or("").c_str());
        EXPECT_STREQ(info.station_id, counts.stationId.c_str());

        const Walk walk = engineWalk(path);
        // Every page the walk hands on, and the one it stops at; pages past
        // a cut are not looked at here (the walk never reaches them). The
        // bombs' thousands of pages are sampled.
        const std::uint32_t last = std::min<std::uint32_t>(
            info.page_count, static_cast<std::uint32_t>(walk.pages.size()) + (walk.code != 0 ? 1 : 0));
        for (std::uint32_t n = 1; n <= last; n += (n < 50 || n + 50 > last) ? 1 : 97) {
            SCOPED_TRACE("page " + std::to_string(n));
            const Page p = decoded(byPath.fax, n);
            EXPECT_EQ(decoded(byFd.fax, n), p);
            EXPECT_EQ(decoded(byMemory.fax, n), p);
            if (n <= walk.pages.size()) {
                const RasterPage& want = walk.pages[n - 1];
                ASSERT_EQ(p.status, KFX_OK) << kfx_message(byPath.fax);
                EXPECT_EQ(p.width, want.width);
                EXPECT_EQ(p.height, want.height);
                EXPECT_EQ(p.stride, want.rowBytes());
                EXPECT_EQ(p.xDpi, 204u);
                EXPECT_EQ(p.yDpi, want.highResolution ? 196u : 98u);
                EXPECT_TRUE(p.bits == want.bits) << "the pixels differ";

                kfx_runs runs{};
                runs.struct_size = sizeof runs;
                ASSERT_EQ(kfx_decode_page_runs(byPath.fax, n, &runs), KFX_OK) << kfx_message(byPath.fax);
                EXPECT_EQ(runs.width, p.width);
                EXPECT_EQ(runs.height, p.height);
                EXPECT_EQ(runs.y_dpi, p.yDpi);
                EXPECT_EQ(runs.change_count, runs.row_start[runs.height]);
                EXPECT_TRUE(painted(runs, p.stride) == p.bits) << "the runs paint other pixels";
                kfx_free(runs.changes);
                kfx_free(runs.row_start);
            } else if (pageFails(path, n)) {
                // The walk stops at this page (not before it, in its pass
                // over the page headers).
                EXPECT_NE(p.status, KFX_OK) << "the engine's walk stops at this page with " << walk.code;
                const std::string message = kfx_message(byPath.fax);
                EXPECT_NE(message.find(path), std::string::npos) << message;
                EXPECT_NE(message.find("page " + std::to_string(n)), std::string::npos) << message;
            }

            kfx_page_damage damage{};
            damage.struct_size = sizeof damage;
            const int status = kfx_get_page_damage(byPath.fax, n, &damage);
            if (n > counts.page.size()) {
                // The page's header is not in the file, or not valid.
                EXPECT_TRUE(status == KFX_ERR_TRUNCATED || status == KFX_ERR_DAMAGED) << status;
                EXPECT_NE(std::string(kfx_message(byPath.fax)).find(path + ": "), std::string::npos);
                continue;
            }
            const kfx::exporting::PageInfo& want = counts.page[n - 1];
            ASSERT_EQ(status, KFX_OK) << kfx_message(byPath.fax);
            EXPECT_EQ(damage.lines, want.lines);
            EXPECT_EQ(damage.dropped_lines, want.droppedLines);
            EXPECT_EQ(damage.bad_codes, want.badCodes);
            EXPECT_EQ(damage.end_of_page, want.endOfPage ? 1 : 0);
            EXPECT_EQ(damage.damaged, want.damage.empty() ? 0 : 1);
            if (damage.damaged) {
                EXPECT_EQ(std::string(kfx_message(byPath.fax)),
                          path + ": page " + std::to_string(n) + " is " + want.damage);
            }

            kfx_page_info pageInfo{};
            pageInfo.struct_size = sizeof pageInfo;
            ASSERT_EQ(kfx_get_page_info(byPath.fax, n, &pageInfo), KFX_OK) << kfx_message(byPath.fax);
            EXPECT_EQ(pageInfo.fine, want.high ? 1 : 0);
            EXPECT_EQ(pageInfo.width, want.wide ? 2048u : 1728u);
            EXPECT_EQ(pageInfo.chunked, want.chunked ? 1 : 0);
            EXPECT_EQ(pageInfo.coded_bytes, want.bytes);
        }
    }
}

TEST_F(CapiTest, FailuresAreCodesWhoseMessagesNameTheFileAndPage)
{
    const std::string missing = file("missing.apf");
    const std::string text = file("notes.apf");
    writeAll(text, Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string empty = file("empty.apf");
    writeAll(empty, {});
    // The sample cut in the middle of its pages.
    const Bytes whole = readAll(sample45());
    const std::string cut = file("cut.apf");
    writeAll(cut, Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));

    struct Case {
        const char* name;
        std::string path;
        int openStatus;
        const char* openWords; // in the open's message, after "PATH: "
    };
    const Case cases[] = {
        {"missing file", missing, KFX_ERR_OPEN, ""},
        {"not an APF file", text, KFX_ERR_NOT_APF, "not an APF fax file (no APF signature)"},
        {"empty file", empty, KFX_ERR_NOT_APF, "not an APF fax file (the file is empty)"},
        {"cut short", cut, KFX_OK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kfx_fax* fax = reinterpret_cast<kfx_fax*>(&fax); // must be reset
        EXPECT_EQ(kfx_open_path(&fax, c.path.c_str()), c.openStatus);
        if (c.openStatus != KFX_OK) {
            EXPECT_EQ(fax, nullptr);
            const std::string message = kfx_message(nullptr);
            EXPECT_EQ(message.rfind(c.path + ": " + c.openWords, 0), 0u) << message;
            EXPECT_STRNE(kfx_strerror(c.openStatus), "unknown error");
            continue;
        }
        Handle h{fax};
        kfx_fax_info info{};
        info.struct_size = sizeof info;
        ASSERT_EQ(kfx_get_fax_info(fax, &info), KFX_OK);
        EXPECT_EQ(info.page_count, 45u);
        // The last page is not in the file: the fax is cut short before it.
        EXPECT_EQ(decoded(fax, 45).status, KFX_ERR_TRUNCATED);
        EXPECT_EQ(std::string(kfx_message(fax)), cut + ": the fax is cut short at page 45");
        kfx_page_damage damage{};
        damage.struct_size = sizeof damage;
        EXPECT_EQ(kfx_get_page_damage(fax, 45, &damage), KFX_ERR_TRUNCATED);
        EXPECT_NE(std::string(kfx_message(fax)).find(cut + ": the fax is cut short at page "), std::string::npos);
    }

    // A page the fax does not have, named as the command names it.
    Handle h;
    ASSERT_EQ(kfx_open_memory(&h.fax, whole.data(), whole.size(), "fax.apf"), KFX_OK);
    for (const std::uint32_t page : {0u, 46u}) {
        EXPECT_EQ(decoded(h.fax, page).status, KFX_ERR_NO_PAGE);
        EXPECT_EQ(std::string(kfx_message(h.fax)),
                  "fax.apf: page " + std::to_string(page) + " requested, the fax has 45 pages");
    }
    // A struct of a size the library does not know is refused.
    kfx_bitmap small{};
    small.struct_size = sizeof small - 1;
    EXPECT_EQ(kfx_decode_page(h.fax, 1, &small), KFX_ERR_ARGUMENT);
    // A struct that grew is filled as far as this version knows, no further.
    struct Grown {
        kfx_page_info info;
        unsigned char later[16];
    } grown;
    std::memset(&grown, 0xAB, sizeof grown);
    grown.info.struct_size = sizeof grown;
    ASSERT_EQ(kfx_get_page_info(h.fax, 1, &grown.info), KFX_OK);
    EXPECT_EQ(grown.info.struct_size, sizeof grown);
    EXPECT_EQ(grown.info.page, 1u);
    EXPECT_EQ(grown.later[0], 0xAB);
    EXPECT_EQ(grown.later[15], 0xAB);
}

TEST_F(CapiTest, ConversionInMemoryIsTheFileAndKeepsTheOutputRules)
{
    Handle h;
    ASSERT_EQ(kfx_open_path(&h.fax, sample45().c_str()), KFX_OK);
    kfx_convert_options o;
    kfx_convert_options_init(&o);
    ASSERT_EQ(o.format, KFX_FORMAT_PDF);

    const std::string pdf = file("out.pdf");
    ASSERT_EQ(kfx_convert_to_file(h.fax, &o, pdf.c_str()), KFX_OK) << kfx_message(h.fax);
    unsigned char* data = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(kfx_convert_to_memory(h.fax, &o, &data, &size), KFX_OK) << kfx_message(h.fax);
    const Bytes inMemory(data, data + size);
    kfx_free(data);
    EXPECT_TRUE(inMemory == readAll(pdf)) << "the PDF in memory differs from the file";
    EXPECT_EQ(std::string(inMemory.begin(), inMemory.begin() + 5), "%PDF-");

    // One page of an image format, in memory: a BMP.
    o.format = KFX_FORMAT_BMP;
    o.page = 2;
    ASSERT_EQ(kfx_convert_to_memory(h.fax, &o, &data, &size), KFX_OK) << kfx_message(h.fax);
    EXPECT_GT(size, 2u);
    EXPECT_EQ(std::memcmp(data, "BM", 2), 0);
    const Bytes bmp(data, data + size);
    kfx_free(data);
    // A name without an extension is used as given (the writers would add
    // one), with the same rules.
    const std::string bare = file("page-two");
    ASSERT_EQ(kfx_convert_to_file(h.fax, &o, bare.c_str()), KFX_OK) << kfx_message(h.fax);
    EXPECT_TRUE(readAll(bare) == bmp);
    o.no_clobber = 1;
    EXPECT_EQ(kfx_convert_to_file(h.fax, &o, bare.c_str()), KFX_ERR_OUTPUT_EXISTS) << kfx_message(h.fax);

    // The refusals, each leaving what was there.
    kfx_convert_options_init(&o);
    const Bytes before = readAll(pdf);
    o.no_clobber = 1;
    EXPECT_EQ(kfx_convert_to_file(h.fax, &o, pdf.c_str()), KFX_ERR_OUTPUT_EXISTS);
    EXPECT_NE(std::string(kfx_message(h.fax)).find(pdf), std::string::npos) << kfx_message(h.fax);
    o.no_clobber = 0;
    const std::string inputCopy = file("in.apf");
    fs::copy_file(sample45(), inputCopy);
    Handle copy;
    ASSERT_EQ(kfx_open_path(&copy.fax, inputCopy.c_str()), KFX_OK);
    o.format = KFX_FORMAT_TIFF;
    const std::string link = file("in-link.tif");
    fs::create_symlink(inputCopy, link);
    EXPECT_EQ(kfx_convert_to_file(copy.fax, &o, link.c_str()), KFX_ERR_OUTPUT_IS_INPUT) << kfx_message(copy.fax);
    const std::string bareLink = file("in-link");
    fs::create_symlink(inputCopy, bareLink);
    EXPECT_EQ(kfx_convert_to_file(copy.fax, &o, bareLink.c_str()), KFX_ERR_OUTPUT_IS_INPUT) << kfx_message(copy.fax);
    EXPECT_TRUE(readAll(inputCopy) == readAll(sample45()));
    o.format = KFX_FORMAT_PDF;
    EXPECT_EQ(kfx_convert_to_file(h.fax, &o, file("no/such/folder/out.pdf").c_str()), KFX_ERR_OUTPUT)
        << kfx_message(h.fax);
    o.page = 3;
    EXPECT_EQ(kfx_convert_to_file(h.fax, &o, file("page.pdf").c_str()), KFX_ERR_ARGUMENT);
    o.page = 0;
    o.format = KFX_FORMAT_PNG; // 45 pages make 45 files
    EXPECT_EQ(kfx_convert_to_memory(h.fax, &o, &data, &size), KFX_ERR_ARGUMENT);
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(readAll(pdf) == before);
    // Nothing of ours is left beside the outputs.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".kfx-"), std::string::npos) << e.path();
}

// A program built against the first layout of the options (which ended at
// `threads`) converts as before: the init it was linked with (the first
// version's) fills its struct and nothing past it, and what lies past it
// is not read, however it looks (here: all bits set, which as the later
// fields would ask for recognition in languages at no address).
TEST(Capi, OptionsOfTheFirstLayoutStillConvert)
{
    struct FirstLayout {
        size_t struct_size;
        int format;
        uint32_t page;
        int compression;
        int stacked;
        int proportions;
        uint32_t whitespace_from, whitespace_to;
        uint32_t scale_x_mult, scale_x_div, scale_y_mult, scale_y_div;
        int no_clobber;
        uint32_t threads;
    };
    static_assert(sizeof(FirstLayout) == offsetof(kfx_convert_options, languages));
    const auto firstInit = reinterpret_cast<decltype(&kfx_convert_options_init)>(
        ::dlvsym(RTLD_DEFAULT, "kfx_convert_options_init", "KESTRIXFAX_0"));
    ASSERT_NE(firstInit, nullptr) << "no kfx_convert_options_init of the first version";
    Handle h;
    ASSERT_EQ(kfx_open_path(&h.fax, sample45().c_str()), KFX_OK);
    struct Case {
        const char* name;
        int format;
        uint32_t page;
    } cases[] = {{"pdf", KFX_FORMAT_PDF, 0}, {"png page", KFX_FORMAT_PNG, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kfx_convert_options now;
        kfx_convert_options_init(&now);
        now.format = c.format;
        now.page = c.page;
        unsigned char* data = nullptr;
        std::size_t size = 0;
        ASSERT_EQ(kfx_convert_to_memory(h.fax, &now, &data, &size), KFX_OK) << kfx_message(h.fax);
        const Bytes want(data, data + size);
        kfx_free(data);

        alignas(kfx_convert_options) unsigned char memory[sizeof(kfx_convert_options) + 64];
        std::memset(memory, 0xFF, sizeof memory);
        firstInit(reinterpret_cast<kfx_convert_options*>(memory));
        FirstLayout first;
        std::memcpy(&first, memory, sizeof first);
        EXPECT_EQ(first.struct_size, sizeof first);
        EXPECT_EQ(first.format, KFX_FORMAT_PDF);
        EXPECT_EQ(std::count(memory + sizeof first, std::end(memory), 0xFF),
                  static_cast<std::ptrdiff_t>(sizeof memory - sizeof first))
            << "the first version's init wrote past the first layout";
        first.format = c.format;
        first.page = c.page;
        std::memcpy(memory, &first, sizeof first);
        const auto* old = reinterpret_cast<const kfx_convert_options*>(memory);
        ASSERT_EQ(kfx_convert_to_memory(h.fax, old, &data, &size), KFX_OK) << kfx_message(h.fax);
        const Bytes have(data, data + size);
        kfx_free(data);
        EXPECT_TRUE(have == want) << "the first layout's conversion differs";
    }
}

// What a handle reads of a fax, page by page: pixels, damage, a PDF.
std::vector<Bytes> everything(kfx_fax* fax)
{
    std::vector<Bytes> out;
    kfx_fax_info info{};
    info.struct_size = sizeof info;
    if (kfx_get_fax_info(fax, &info) != KFX_OK)
        return out;
    for (std::uint32_t n = 1; n <= std::min<std::uint32_t>(info.page_count, 60); ++n) {
        Page p = decoded(fax, n);
        p.bits.push_back(static_cast<unsigned char>(p.status));
        out.push_back(std::move(p.bits));
        kfx_page_damage d{};
        d.struct_size = sizeof d;
        const int status = kfx_get_page_damage(fax, n, &d);
        out.push_back(Bytes{static_cast<unsigned char>(status), static_cast<unsigned char>(d.lines),
                            static_cast<unsigned char>(d.bad_codes), static_cast<unsigned char>(d.damaged)});
    }
    kfx_convert_options o;
    kfx_convert_options_init(&o);
    unsigned char* data = nullptr;
    std::size_t size = 0;
    if (kfx_convert_to_memory(fax, &o, &data, &size) == KFX_OK)
        out.emplace_back(data, data + size);
    kfx_free(data);
    return out;
}

TEST(Capi, TwoHandlesOnTwoThreadsGiveWhatOneGivesAlone)
{
    const std::string faxes[] = {sample45(), std::string(BAD_CORPUS_DIR) + "/random-bit-flips.apf",
                                 std::string(BAD_CORPUS_DIR) + "/checkerboard.apf"};
    std::vector<std::vector<Bytes>> alone;
    for (const std::string& f : faxes) {
        Handle h;
        ASSERT_EQ(kfx_open_path(&h.fax, f.c_str()), KFX_OK) << kfx_message(nullptr);
        alone.push_back(everything(h.fax));
        ASSERT_FALSE(alone.back().empty());
    }
    // Each thread reads one fax and then the next, so that the same file is
    // read on two threads at once too.
    std::vector<std::vector<Bytes>> together[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            for (std::size_t i = 0; i < std::size(faxes); ++i) {
                Handle h;
                if (kfx_open_path(&h.fax, faxes[(i + t) % std::size(faxes)].c_str()) == KFX_OK)
                    together[t].push_back(everything(h.fax));
                else
                    together[t].emplace_back();
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 2; ++t)
        for (std::size_t i = 0; i < std::size(faxes); ++i)
            EXPECT_TRUE(together[t][i] == alone[(i + t) % std::size(faxes)])
                << "thread " << t << " read " << faxes[(i + t) % std::size(faxes)] << " otherwise";
}

// The address space a process has mapped now.
rlim_t mappedNow()
{
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// A fax of one page of `lines` black lines, as a stream of codes (no
// raster of the page is made here).
Bytes tallFax(unsigned lines)
{
    kfx::BitWriter codes;
    for (unsigned y = 0; y < lines; ++y) {
        kfx::encodeEol(codes);
        kfx::encodeRun(codes, 0, false);
        kfx::encodeRun(codes, 1728, true);
    }
    codes.padToByte();
    const std::vector<std::uint8_t>& data = codes.bytes();
    TFaxHeaderRec header{};
    header.Signature = DefAPFSig;
    header.PageCount = 1;
    header.FirstPageOffset = sizeof header;
    TPageHeaderRec page{};
    page.DataLength = static_cast<std::int32_t>(data.size());
    page.PageFlags = pfHighResolution;
    Bytes out(reinterpret_cast<const unsigned char*>(&header), reinterpret_cast<const unsigned char*>(&header + 1));
    out.insert(out.end(), reinterpret_cast<const unsigned char*>(&page), reinterpret_cast<const unsigned char*>(&page + 1));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(Capi, MemoryRunningOutIsACodeNotAnAbort)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers map their shadow memory beyond any limit";
#endif
    // A page of 500000 black lines needs 108 MB as a bitmap, and as the
    // rows of a PNG; the process gets 8 MB more than it has (more than any
    // block earlier tests freed), in a child so that the limit ends with it.
    const Bytes tall = tallFax(500000);
    const std::string fax = "tall.apf";
    struct Case {
        const char* name;
        int (*call)(kfx_fax*);
    };
    const Case cases[] = {
        {"decode", [](kfx_fax* f) {
             kfx_bitmap bm{};
             bm.struct_size = sizeof bm;
             const int status = kfx_decode_page(f, 1, &bm);
             kfx_free(bm.bits);
             return status;
         }},
        {"convert", [](kfx_fax* f) {
             kfx_convert_options o;
             kfx_convert_options_init(&o);
             o.format = KFX_FORMAT_PNG;
             o.page = 1;
             unsigned char* data = nullptr;
             std::size_t size = 0;
             const int status = kfx_convert_to_memory(f, &o, &data, &size);
             kfx_free(data);
             return status;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle h;
        ASSERT_EQ(kfx_open_memory(&h.fax, tall.data(), tall.size(), fax.c_str()), KFX_OK);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Large blocks from fresh mappings, not from memory earlier
            // tests freed.
            ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            ::malloc_trim(0);
            const rlim_t limit = mappedNow() + 8 * 1024 * 1024;
            const struct rlimit as{limit, limit};
            ::setrlimit(RLIMIT_AS, &as);
            const int status = c.call(h.fax);
            const bool named = std::strstr(kfx_message(h.fax), fax.c_str()) != nullptr;
            if (status != KFX_ERR_NO_MEMORY || !named)
                std::fprintf(stderr, "had %d \"%s\"\n", status, kfx_message(h.fax));
            ::_exit(status == KFX_ERR_NO_MEMORY && named ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "no KFX_ERR_NO_MEMORY naming the fax";
    }
}

TEST(Capi, VersionOfTheHeaderIsTheLibrarys)
{
    EXPECT_EQ(kfx_version(), KFX_VERSION_NUMBER);
    EXPECT_STREQ(kfx_version_string(), KFX_VERSION_STRING);
    EXPECT_EQ(std::to_string(KFX_VERSION_MAJOR) + "." + std::to_string(KFX_VERSION_MINOR) + "." +
                  std::to_string(KFX_VERSION_PATCH),
              KFX_VERSION_STRING);
}

} // namespace
