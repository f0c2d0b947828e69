// Run-length coded 1-bit PCX images, and DCX files: a table of page offsets
// followed by one PCX image per page.
#include "export/writers.h"
#include "export/writer_support.h"
#include "export/page_progress.h"

#include "engine/decode_ahead.h"
#include "engine/unpacker.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace kfx;

namespace {

constexpr unsigned kPcxHeaderSize = 128;
constexpr unsigned kMaxRun = 63;

bool fitsPcx(const TUnpackFax& r)
{
    return r.StoreLines <= kPcxMaxRows && r.StoreWidth <= kPcxMaxRowBytes;
}

// Marks in `ends` (bit j of word j / 64, the words zero before) where runs
// of equal bytes end: where Row[j] differs from Row[j + 1], and at the last
// byte.
void markRunEnds(const std::uint8_t* Row, unsigned Width, std::uint64_t* ends)
{
    unsigned j = 0;
#if defined(__SSE2__)
    // Sixteen neighbours compared at once; the last block overlaps the one
    // before it rather than go byte by byte.
    auto mark16 = [&](unsigned at) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + at + 1));
        const std::uint64_t differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next))) & 0xFFFFu;
        ends[at / 64] |= differ << (at % 64);
        if (at % 64 > 48)
            ends[at / 64 + 1] |= differ >> (64 - at % 64);
    };
    if (Width >= 17) {
        for (; j + 17 <= Width; j += 16)
            mark16(j);
        if (j + 1 < Width)
            mark16(Width - 17);
        j = Width;
    }
#endif
    for (; j + 1 < Width; ++j)
        ends[j / 64] |= std::uint64_t{Row[j] != Row[j + 1]} << (j % 64);
    ends[(Width - 1) / 64] |= std::uint64_t{1} << ((Width - 1) % 64);
}

// Codes one row into `out`, which has room for 2 x Width bytes; returns the
// bytes written. The runs are taken from the marks of their ends, and each
// is written without branching on whether it takes a count byte.
std::uint32_t encodeRow(const std::uint8_t* Row, unsigned Width, std::uint8_t* out)
{
    if (Width == 0)
        return 0;
    std::uint64_t ends[kPcxMaxRowBytes / 64 + 1];
    const unsigned words = (Width + 63) / 64;
    std::fill_n(ends, words + 1, std::uint64_t{0});
    markRunEnds(Row, Width, ends);
    std::uint32_t n = 0;
    unsigned start = 0;
    for (unsigned w = 0; w < words; ++w) {
        for (std::uint64_t bits = ends[w]; bits != 0; bits &= bits - 1) {
            const unsigned end = w * 64 + static_cast<unsigned>(std::countr_zero(bits));
            unsigned run = end + 1 - start;
            const auto v = static_cast<std::uint8_t>(Row[start] ^ 0xFF);
            start = end + 1;
            for (; run > kMaxRun; run -= kMaxRun) {
                out[n++] = static_cast<std::uint8_t>(0xC0 + kMaxRun);
                out[n++] = v;
            }
            // A count byte goes first for a run, and for a single byte that
            // would read as one; it is written anyway, and overwritten if
            // not wanted.
            out[n] = static_cast<std::uint8_t>(0xC0 + run);
            n += static_cast<std::uint32_t>((run >= 2) | (v >= 0xC0));
            out[n++] = v;
        }
    }
    return n;
}

} // namespace

void upPcxEncodeLine(TPcxWork& Work, const std::uint8_t* Row, unsigned Width)
{
    Work.CodedLen = encodeRow(Row, Width, Work.Coded.data());
}

namespace {

void makePcxHeader(std::uint8_t (&header)[kPcxHeaderSize], unsigned width, unsigned height)
{
    std::fill(std::begin(header), std::end(header), std::uint8_t{0});
    header[0] = 10; // manufacturer
    header[1] = 2;  // version
    header[2] = 1;  // run-length coding
    header[3] = 1;  // bits per pixel
    put16(&header[8], width * 8 - 1);
    put16(&header[10], height - 1); // 16 bits: an empty image gives 0xFFFF
    header[65] = 1; // planes
    put16(&header[66], width);
}

// Codes one PCX image of `height` rows of `width` bytes, handing the header
// and then each coded row to `put`, which returns 0 or a failure. Work.Coded
// holds a row while it is handed on.
template <typename Put>
int codePcxImage(TPcxWork& Work, const std::uint8_t* bits, unsigned width, unsigned height, Put&& put)
{
    std::uint8_t header[kPcxHeaderSize];
    makePcxHeader(header, width, height);
    if (const int e = put(header, kPcxHeaderSize))
        return e;
    if (width == 0 || height == 0)
        return 0;
    Work.Coded.resize(std::size_t{2} * width);
    // White rows, common on fax pages, are coded once.
    std::vector<std::uint8_t> whiteRow(width, 0);
    upPcxEncodeLine(Work, whiteRow.data(), width);
    whiteRow.assign(Work.Coded.begin(), Work.Coded.begin() + Work.CodedLen);
    const auto whiteLen = static_cast<unsigned>(whiteRow.size());
    for (unsigned y = 0; y < height; ++y) {
        const std::uint8_t* row = bits + std::size_t{y} * width;
        int e;
        if (upUsedBytes(row, width, 0) == 0) {
            e = put(whiteRow.data(), whiteLen);
        } else {
            upPcxEncodeLine(Work, row, width);
            e = put(Work.Coded.data(), Work.CodedLen);
        }
        if (e != 0)
            return e;
    }
    return 0;
}

// Writes one PCX image to the work's file.
int writePcxImage(TPcxWork& Work, const std::uint8_t* bits, unsigned width, unsigned height)
{
    try {
        BlockWriter out(Work.OutFile);
        const int e = codePcxImage(Work, bits, width, height,
                                   [&out](const void* data, unsigned n) { return out.put(data, n); });
        return e != 0 ? e : out.finish();
    } catch (const std::bad_alloc&) {
        bfAbort(Work.OutFile);
        return ecOutOfMemory;
    }
}

} // namespace

int upPcxWritePage(TUnpackFax& Unpack, TPcxWork& Work)
{
    if (Unpack.StoreLines == 0 || !Unpack.StoreBits()) {
        // A page without lines is one white row of its width: readers
        // refuse an image without rows.
        const std::vector<std::uint8_t> blank = kfx::blankRow(Unpack);
        return writePcxImage(Work, blank.data(), static_cast<unsigned>(blank.size()), 1);
    }
    return writePcxImage(Work, Unpack.StoreBits(), Unpack.StoreWidth, Unpack.StoreLines);
}

int upStoreToPcx(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    StoreRelease release(Unpack);
    const std::string name = upOutputName(OutFileName, InFileName, "PCX");
    if (!fitsPcx(Unpack))
        return ecPcxTooLarge;
    TPcxWork work;
    if (const int e = bfCreate(work.OutFile, name.c_str(), kfx::outputRules(Unpack, InFileName)))
        return e;
    if (const int e = upPcxWritePage(Unpack, work))
        return e;
    return bfClose(work.OutFile);
}

int upUnpackPageToPcx(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                      unsigned Page)
{
    const StoreLimit limit(Unpack, kPcxMaxRows, ecPcxTooLarge);
    if (const int e = upUnpackPageToBuffer(Unpack, InFileName, Page, false))
        return e;
    return upStoreToPcx(Unpack, InFileName, OutFileName);
}

int upUnpackFileToPcx(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    const StoreLimit limit(Unpack, kPcxMaxRows, ecPcxTooLarge);
    if (const int e = upUnpackFileToBuffer(Unpack, InFileName))
        return e;
    return upStoreToPcx(Unpack, InFileName, OutFileName);
}

int upDcxCreate(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                std::unique_ptr<TDcxWork>& Work)
{
    Work.reset(new (std::nothrow) TDcxWork);
    if (!Work)
        return ecOutOfMemory;
    const std::string name = upOutputName(OutFileName, InFileName, "DCX");
    int e = bfCreate(Work->Work.OutFile, name.c_str(), kfx::outputRules(Unpack, InFileName));
    if (e == 0) {
        put32(Work->DcxTable.data(), kDcxMagic);
        e = bfWrite(Work->Work.OutFile, Work->DcxTable.data(), kDcxTableSize);
    }
    if (e != 0)
        Work.reset();
    return e;
}

namespace {

// Enters the next page in the table, at the file's current position.
void enterDcxPage(TDcxWork& Work)
{
    ++Work.DcxPages;
    put32(Work.DcxTable.data() + 4 * Work.DcxPages, static_cast<std::uint32_t>(bfPos(Work.Work.OutFile)));
}

// Enters the next page and writes its image.
int writeDcxPage(TDcxWork& Work, const std::uint8_t* bits, unsigned width, unsigned height)
{
    enterDcxPage(Work);
    return writePcxImage(Work.Work, bits, width, height);
}

// Adds the store's page; the store is kept for the caller to release or to
// fill again.
// Writes the store as the next page, the file left as it is on a failure.
int writeStoreAsDcxPage(TUnpackFax& Unpack, TDcxWork& Work)
{
    if (Work.DcxPages >= kDcxMaxPages)
        return ecDcxTooManyPages;
    if (!fitsPcx(Unpack))
        return ecPcxTooLarge;
    return writeDcxPage(Work, Unpack.StoreBits(), Unpack.StoreWidth, Unpack.StoreLines);
}

int addDcxPage(TUnpackFax& Unpack, std::unique_ptr<TDcxWork>& Work)
{
    const int e = writeStoreAsDcxPage(Unpack, *Work);
    if (e != 0) {
        bfAbort(Work->Work.OutFile); // no-op when a failed write already removed it
        Work.reset();
    }
    return e;
}

// A decoder's work for a DCX file: the PCX image of a page, made on the
// thread that decodes it. A scaled or turned page comes from the page
// store as the other ways make it. Otherwise each line is coded as the
// decoder completes it, while it is still in the cache, up to its last
// black byte; rows end in white, so once the page's width is known each
// row's white rest is coded on its own. The image is the same byte for
// byte.
class DcxLineCoder {
public:
    int page(TUnpackFax& w, const char* fileName, unsigned page, std::vector<std::uint8_t>& bytes)
    {
        if (upScalingInForce(w) || upPageTurn(w, page) != 0) {
            int e = upUnpackPageToBuffer(w, fileName, page, true);
            if (e == 0)
                e = fromStore(w, bytes);
            return e;
        }
        const TUnpackLineCallback savedLine = w.OutputLine;
        void* const savedData = w.UserData;
        w.OutputLine = line;
        w.UserData = this;
        const int e = upUnpackPage(w, fileName, page);
        w.OutputLine = savedLine;
        w.UserData = savedData;
        return e < 0 ? e : assemble(bytes);
    }

private:
    static int fromStore(TUnpackFax& w, std::vector<std::uint8_t>& bytes)
    {
        if (!fitsPcx(w))
            return ecPcxTooLarge;
        TPcxWork scratch;
        bytes.clear();
        return codePcxImage(scratch, w.StoreBits(), w.StoreWidth, w.StoreLines,
                            [&bytes](const void* data, unsigned n) {
                                const auto* b = static_cast<const std::uint8_t*>(data);
                                bytes.insert(bytes.end(), b, b + n);
                                return 0;
                            });
    }

    // The page's lines, as the page store would keep them: at most a slot
    // of 216 bytes, or 256 on a wide page, and as wide as their last black
    // byte.
    static std::int32_t line(TUnpackFax& r, std::uint16_t flags, const std::uint8_t* data, unsigned len,
                             unsigned /*page*/)
    {
        auto& c = *static_cast<DcxLineCoder*>(r.UserData);
        if (flags & lfStarting) {
            c.coded_.clear();
            c.ends_.clear();
            c.used_.clear();
            c.slotWidth_ = 0;
            c.widest_ = 1;
            return 0;
        }
        if (flags & lfEnding)
            return 0;
        // A page taller than PCX holds is refused as soon as it is known to
        // be, which also bounds what is kept of it.
        if (c.ends_.size() >= kPcxMaxRows)
            return ecPcxTooLarge;
        if (c.slotWidth_ == 0)
            c.slotWidth_ = (r.PageHeader.PageFlags & pfWide) ? kWideLineBytes : kNormalLineBytes;
        const unsigned used = upUsedBytes(data, std::min(len, c.slotWidth_), 0);
        if (used > 0) {
            // Coded straight onto the page's codes.
            const std::size_t at = c.coded_.size();
            c.coded_.resize(at + std::size_t{2} * used);
            c.coded_.resize(at + encodeRow(data, used, c.coded_.data() + at));
        }
        c.ends_.push_back(static_cast<std::uint32_t>(c.coded_.size()));
        c.used_.push_back(static_cast<std::uint16_t>(used));
        c.widest_ = std::max(c.widest_, used);
        return 0;
    }

    int assemble(std::vector<std::uint8_t>& bytes) const
    {
        const auto lines = static_cast<unsigned>(ends_.size());
        // A page without lines keeps the width of 1 the store starts with.
        const unsigned width = lines == 0 ? 1 : (widest_ + 1) & ~1u;
        if (lines > kPcxMaxRows || width > kPcxMaxRowBytes)
            return ecPcxTooLarge;
        // The white rest of a row codes as runs of at most 63, each counted
        // (white codes as 0xFF).
        auto restBytes = [width](unsigned used) {
            const unsigned rest = width - used;
            return 2 * (rest / kMaxRun + (rest % kMaxRun != 0 ? 1 : 0));
        };
        std::size_t size = kPcxHeaderSize + coded_.size();
        for (unsigned y = 0; y < lines; ++y)
            size += restBytes(used_[y]);
        bytes.resize(size);
        std::uint8_t* out = bytes.data();
        std::uint8_t header[kPcxHeaderSize];
        makePcxHeader(header, width, lines);
        std::memcpy(out, header, kPcxHeaderSize);
        out += kPcxHeaderSize;
        std::uint32_t start = 0;
        for (unsigned y = 0; y < lines; ++y) {
            if (ends_[y] != start) { // an empty store may have no memory
                std::memcpy(out, coded_.data() + start, ends_[y] - start);
                out += ends_[y] - start;
                start = ends_[y];
            }
            unsigned rest = width - used_[y];
            for (; rest >= kMaxRun; rest -= kMaxRun) {
                *out++ = static_cast<std::uint8_t>(0xC0 + kMaxRun);
                *out++ = 0xFF;
            }
            if (rest > 0) {
                *out++ = static_cast<std::uint8_t>(0xC0 + rest);
                *out++ = 0xFF;
            }
        }
        return 0;
    }

    StoreBytes coded_; // grows without being cleared first
    std::vector<std::uint32_t> ends_;
    std::vector<std::uint16_t> used_;
    unsigned slotWidth_ = 0;
    unsigned widest_ = 1;
};

// The line coders of the decoders of one conversion, one for each.
class DcxLineCoders {
public:
    DcxLineCoder& of(const TUnpackFax& decoder)
    {
        std::lock_guard lock(mutex_);
        std::unique_ptr<DcxLineCoder>& coder = coders_[&decoder];
        if (!coder)
            coder = std::make_unique<DcxLineCoder>();
        return *coder;
    }

private:
    std::mutex mutex_;
    std::map<const TUnpackFax*, std::unique_ptr<DcxLineCoder>> coders_;
};

// Enters the next page and writes its coded image.
int writeCodedDcxPage(TDcxWork& Work, const std::vector<std::uint8_t>& bytes)
{
    enterDcxPage(Work);
    return bfWrite(Work.Work.OutFile, bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Codes pages into the DCX file on a thread of its own while the caller's
// thread decodes the next page. Decoding and every callback of the record
// stay on the caller's thread; this thread touches only the output file and
// the rows handed to it.
class DcxPageWriter {
public:
    explicit DcxPageWriter(TDcxWork& work) : work_(work), thread_([this] { run(); }) {}
    ~DcxPageWriter()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    DcxPageWriter(const DcxPageWriter&) = delete;
    DcxPageWriter& operator=(const DcxPageWriter&) = delete;

    // Takes the store's rows once the page before is written, and gives the
    // store that page's memory to fill again. Returns a failure of writing.
    int add(TUnpackFax& r)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pending_; });
        if (error_ != 0)
            return error_;
        rows_.swap(r.StoreHandle);
        width_ = r.StoreWidth;
        height_ = r.StoreLines;
        pending_ = true;
        lock.unlock();
        changed_.notify_all();
        return 0;
    }

    // Waits for the last page; returns a failure of writing.
    int finish()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pending_; });
        return error_;
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return pending_ || stop_; });
            if (!pending_)
                return;
            lock.unlock();
            const int e = writeDcxPage(work_, rows_.data(), width_, height_);
            lock.lock();
            if (e != 0 && error_ == 0)
                error_ = e;
            pending_ = false;
            changed_.notify_all();
        }
    }

    TDcxWork& work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    StoreBytes rows_;
    unsigned width_ = 0;
    unsigned height_ = 0;
    bool pending_ = false;
    bool stop_ = false;
    int error_ = 0;
    std::thread thread_; // last: starts once the rest is made
};

} // namespace

int upDcxAddPage(TUnpackFax& Unpack, std::unique_ptr<TDcxWork>& Work)
{
    StoreRelease release(Unpack);
    return addDcxPage(Unpack, Work);
}

int upDcxFinish(TUnpackFax& /*Unpack*/, std::unique_ptr<TDcxWork>& Work)
{
    PBufferedFile& out = Work->Work.OutFile;
    int e = bfSeek(out, 0);
    if (e == 0)
        e = bfWrite(out, Work->DcxTable.data(), kDcxTableSize);
    if (e == 0)
        e = bfClose(out);
    Work.reset();
    return e;
}

int upUnpackPageToDcx(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName,
                      unsigned Page)
{
    const StoreLimit limit(Unpack, kPcxMaxRows, ecPcxTooLarge);
    if (const int e = upUnpackPageToBuffer(Unpack, InFileName, Page, false))
        return e;
    std::unique_ptr<TDcxWork> work;
    if (const int e = upDcxCreate(Unpack, InFileName, OutFileName, work)) {
        upReleaseStore(Unpack);
        return e;
    }
    if (const int e = upDcxAddPage(Unpack, work))
        return e;
    return upDcxFinish(Unpack, work);
}

namespace {

// How the pages of a DCX file are made and written, chosen once per file.
class DcxPages {
public:
    virtual ~DcxPages() = default;
    // Makes page `page` and hands it to the file: 0 or a failure.
    virtual int add(TUnpackFax& Unpack, const char* InFileName, unsigned page) = 0;
    // Waits for what is still being written: 0 or its failure.
    virtual int finish() { return 0; }
};

// Pages decoded and coded line by line ahead (on other threads, or on this
// one when the record keeps to it), written here in page order.
class AheadDcxPages : public DcxPages {
public:
    AheadDcxPages(std::unique_ptr<DecodeAhead> ahead, TDcxWork& work) : ahead_(std::move(ahead)), work_(work) {}
    int add(TUnpackFax& Unpack, const char*, unsigned) override
    {
        const int e = ahead_->next(Unpack, coded_);
        return e != 0 ? e : writeCodedDcxPage(work_, coded_.bytes);
    }

private:
    std::unique_ptr<DecodeAhead> ahead_;
    TDcxWork& work_;
    DecodeAhead::PageBytes coded_;
};

// Pages decoded here into one store; each written on another thread while
// the next decodes. The page count was checked before; the writer counts.
class WriterThreadDcxPages : public DcxPages {
public:
    explicit WriterThreadDcxPages(TDcxWork& work) : writer_(work) {}
    int add(TUnpackFax& Unpack, const char* InFileName, unsigned page) override
    {
        if (const int e = upUnpackPageToBuffer(Unpack, InFileName, page, true))
            return e;
        return fitsPcx(Unpack) ? writer_.add(Unpack) : ecPcxTooLarge;
    }
    int finish() override { return writer_.finish(); }

private:
    DcxPageWriter writer_;
};

// Page after page through one store, written here.
class PlainDcxPages : public DcxPages {
public:
    explicit PlainDcxPages(TDcxWork& work) : work_(work) {}
    int add(TUnpackFax& Unpack, const char* InFileName, unsigned page) override
    {
        if (const int e = upUnpackPageToBuffer(Unpack, InFileName, page, true))
            return e;
        return writeStoreAsDcxPage(Unpack, work_);
    }

private:
    TDcxWork& work_;
};

// When nothing watches, pages are decoded ahead (which starts before the
// output is made, which may take a while when it replaces a large file).
std::unique_ptr<DecodeAhead> decodeAheadFor(TUnpackFax& Unpack, const char* InFileName)
{
    if (DecodeAhead::watched(Unpack))
        return nullptr;
    try {
        // One coder for each decoder, its memory kept from page to page.
        auto coders = std::make_shared<DcxLineCoders>();
        return std::make_unique<DecodeAhead>(
            Unpack, InFileName, DecodeAhead::threadsFor(Unpack),
            [coders](TUnpackFax& w, const char* file, unsigned page, DecodeAhead::PageBytes& out) {
                return coders->of(w).page(w, file, page, out.bytes);
            });
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Otherwise a writer thread, unless the record keeps to this one or there
// is one page; else the plain way.
std::unique_ptr<DcxPages> dcxPagesFor(TUnpackFax& Unpack, std::unique_ptr<DecodeAhead> ahead, TDcxWork& work)
{
    if (ahead)
        return std::make_unique<AheadDcxPages>(std::move(ahead), work);
    if (Unpack.FaxHeader.PageCount > 1 && Unpack.Threads != 1) {
        try {
            return std::make_unique<WriterThreadDcxPages>(work);
        } catch (const std::exception&) {
        }
    }
    return std::make_unique<PlainDcxPages>(work);
}

} // namespace

int upUnpackFileToDcx(TUnpackFax& Unpack, const char* InFileName, const char* OutFileName)
{
    // Each page is a PCX image of its own: the limit is a page's.
    const StoreLimit limit(Unpack, kPcxMaxRows, ecPcxTooLarge);
    if (const int e = upGetFaxHeader(&Unpack, InFileName, Unpack.FaxHeader))
        return e;
    // Refused before any file is made: the page table has 1024 slots.
    if (Unpack.FaxHeader.PageCount == 0)
        return ecNoPages;
    if (Unpack.FaxHeader.PageCount > kDcxMaxPages)
        return ecDcxTooManyPages;
    if (const int e = upTotalsPass(Unpack, InFileName))
        return e;
    StoreRelease release(Unpack);
    const unsigned pages = Unpack.FaxHeader.PageCount;
    std::unique_ptr<DecodeAhead> ahead = decodeAheadFor(Unpack, InFileName);
    std::unique_ptr<TDcxWork> work;
    if (const int e = upDcxCreate(Unpack, InFileName, OutFileName, work))
        return e;
    const std::unique_ptr<DcxPages> way = dcxPagesFor(Unpack, std::move(ahead), *work);
    // One cleanup for every way: what is still being written ends first, so
    // that the result is the first failure in page order; then the file goes.
    int e = 0;
    const InputHold held(Unpack);
    for (unsigned page = 1; page <= pages && e == 0; ++page) {
        e = way->add(Unpack, InFileName, page);
        if (e == 0)
            kfx::exporting::pageDone(page, page, pages);
    }
    if (const int w = way->finish(); w != 0)
        e = w; // a page written before the one that failed
    if (e != 0) {
        bfAbort(work->Work.OutFile);
        return e;
    }
    return upDcxFinish(Unpack, work);
}
