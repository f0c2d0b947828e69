#include "engine/decode_ahead.h"

#include "engine/unpack_steps.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace kfx {

namespace {

constexpr unsigned kMaxDecoders = 8;

// A page decoded by a decoder, waiting to be taken.
struct Result {
    bool ready = false;
    int code = 0;
    DecodeAhead::PageBytes page;
    unsigned badCodes = 0;
    std::int32_t bytesUnpacked = 0;
    unsigned pageLines = 0;
    unsigned droppedLines = 0;
    bool endedByRtc = false;
    TPageHeaderRec pageHeader{};
};

} // namespace

struct DecodeAhead::Shared {
    std::string fileName;
    PageWork work;
    unsigned pages = 0;
    std::mutex mutex;
    // Each side is woken only when the other has what it waits for: the
    // caller when the page it waits for is ready, a decoder when a slot
    // comes free while it waits for one. Wake-ups cost a context switch, in
    // a virtual machine more than a small page's decode.
    std::condition_variable pageReady;
    std::condition_variable slotFree;
    unsigned waitingFor = 0;       // the page the caller waits for; 0 none
    unsigned decodersWaiting = 0;  // decoders waiting for a free slot
    bool stop = false;
    // Decoders take the next page as they come free, as long as the ring of
    // results has room for it: page p waits in slots[(p - 1) % size].
    std::vector<Result> slots;
    unsigned nextToDecode = 1;
    unsigned nextToTake = 1;
    std::vector<std::unique_ptr<TUnpackFax>> records;
    std::vector<std::thread> threads;

    void run(TUnpackFax& w);
    // Does the work on `page` with decoder `w` in `bytes`, whose memory it
    // may use, and puts the result in `out`, not yet ready; `bytes` then
    // holds what `out` held.
    void decode(TUnpackFax& w, unsigned page, PageBytes& bytes, Result& out);
};

bool DecodeAhead::watched(const TUnpackFax& r)
{
    return watchedByteByByte(r);
}

unsigned DecodeAhead::threadsFor(const TUnpackFax& r)
{
    if (watched(r) || r.FaxHeader.PageCount < 2)
        return 0;
    unsigned n = r.Threads;
    if (n == 0)
        n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // A page or two in flight for each: more decoders than this gain
    // little on one file and cost their pages' memory.
    n = std::min(n, kMaxDecoders);
    return n > 1 ? std::min<unsigned>(n, r.FaxHeader.PageCount) : 0;
}

DecodeAhead::DecodeAhead(const TUnpackFax& r, const char* fileName, unsigned threads, PageWork work)
    : shared_(std::make_unique<Shared>())
{
    Shared& s = *shared_;
    s.fileName = fileName;
    s.work = std::move(work);
    s.pages = r.FaxHeader.PageCount;
    s.slots.resize(std::size_t{threads} + 1);
    for (unsigned k = 0; k < std::max(threads, 1u); ++k) {
        std::unique_ptr<TUnpackFax> w;
        if (upInitFaxUnpacker(w, nullptr, nullptr) != 0)
            throw std::bad_alloc();
        // Set up as the caller's record: options, whitespace, scaling, the
        // output settings, the fax and its page index.
        w->Flags = r.Flags;
        w->WhitespaceFrom = r.WhitespaceFrom;
        w->WhitespaceTo = r.WhitespaceTo;
        w->HorizMult = r.HorizMult;
        w->HorizDiv = r.HorizDiv;
        w->VertMult = r.VertMult;
        w->VertDiv = r.VertDiv;
        w->ReferenceDecoder = r.ReferenceDecoder;
        w->StoreRowLimit = r.StoreRowLimit;
        w->StoreLimitCode = r.StoreLimitCode;
        w->Invert = r.Invert;
        w->KeepExistingOutput = r.KeepExistingOutput;
        w->Outputs = r.Outputs;
        w->StoreFullWidth = r.StoreFullWidth;
        w->Coding = r.Coding;
        w->PageTurns = r.PageTurns;
        // Page after page of one file: each decoder opens it once.
        w->HoldInput = true;
        w->FaxHeader = r.FaxHeader;
        w->PageOffsets = r.PageOffsets;
        s.records.push_back(std::move(w));
    }
    try {
        for (unsigned k = 0; k < threads; ++k)
            s.threads.emplace_back([&s, k] { s.run(*s.records[k]); });
    } catch (...) {
        {
            std::lock_guard lock(s.mutex);
            s.stop = true;
        }
        s.slotFree.notify_all();
        for (std::thread& t : s.threads)
            t.join();
        throw;
    }
}

std::unique_ptr<DecodeAhead> DecodeAhead::startFor(const TUnpackFax& r, const char* fileName, PageWork work)
{
    const unsigned threads = threadsFor(r);
    if (threads == 0)
        return nullptr;
    try {
        return std::make_unique<DecodeAhead>(r, fileName, threads, std::move(work));
    } catch (const std::exception&) {
        return nullptr;
    }
}

DecodeAhead::~DecodeAhead()
{
    Shared& s = *shared_;
    {
        std::lock_guard lock(s.mutex);
        s.stop = true;
    }
    s.slotFree.notify_all();
    for (std::thread& t : s.threads)
        t.join();
    for (auto& w : s.records)
        upReleaseStore(*w);
}

void DecodeAhead::Shared::run(TUnpackFax& w)
{
    const auto size = static_cast<unsigned>(slots.size());
    // The bytes of a page; their memory comes back from the caller through
    // the slots, for later pages.
    PageBytes bytes;
    for (;;) {
        unsigned page;
        {
            std::unique_lock lock(mutex);
            ++decodersWaiting;
            slotFree.wait(lock, [&] { return stop || nextToDecode > pages || nextToDecode < nextToTake + size; });
            --decodersWaiting;
            if (stop || nextToDecode > pages)
                return;
            page = nextToDecode++;
        }
        Result done;
        decode(w, page, bytes, done);
        bool wakeCaller = false;
        bool stopOthers = false;
        {
            std::lock_guard lock(mutex);
            Result& out = slots[(page - 1) % size];
            std::swap(bytes, out.page);
            out = std::move(done);
            out.ready = true;
            if (out.code != 0) {
                nextToDecode = pages + 1; // the caller stops at this page
                stopOthers = decodersWaiting > 0;
            }
            wakeCaller = waitingFor == page;
        }
        if (wakeCaller)
            pageReady.notify_one();
        if (stopOthers)
            slotFree.notify_all();
    }
}

void DecodeAhead::Shared::decode(TUnpackFax& w, unsigned page, PageBytes& bytes, Result& out)
{
    const unsigned badBefore = w.BadCodes;
    w.BytesUnpacked = 0; // the page's progress alone
    try {
        out.code = work(w, fileName.c_str(), page, bytes);
    } catch (...) {
        out.code = ecOutOfMemory;
    }
    std::swap(out.page, bytes);
    out.badCodes = w.BadCodes - badBefore;
    out.bytesUnpacked = w.BytesUnpacked;
    out.pageLines = w.PageLines;
    out.droppedLines = w.DroppedLines;
    out.endedByRtc = w.PageEndedByRtc;
    out.pageHeader = w.PageHeader;
}

int DecodeAhead::next(TUnpackFax& r, PageBytes& bytes)
{
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    if (s.nextToTake > s.pages)
        return ecBadArgument;
    const unsigned page = s.nextToTake;
    Result& in = s.slots[(page - 1) % s.slots.size()];
    if (s.threads.empty()) {
        // No decoders: the page is decoded here, with the private record.
        lock.unlock();
        s.decode(*s.records[0], page, bytes, in);
        in.ready = true;
        lock.lock();
    }
    s.waitingFor = page;
    s.pageReady.wait(lock, [&] { return in.ready; });
    s.waitingFor = 0;
    std::swap(bytes, in.page);
    r.CurPage = page;
    r.PageLines = in.pageLines;
    r.DroppedLines = in.droppedLines;
    r.PageEndedByRtc = in.endedByRtc;
    r.PageHeader = in.pageHeader;
    r.BadCodes += in.badCodes;
    addProgress(r.BytesUnpacked, in.bytesUnpacked);
    in.ready = false;
    ++s.nextToTake;
    const int code = in.code;
    const bool wakeDecoder = s.decodersWaiting > 0;
    lock.unlock();
    // One slot came free: one decoder may take a page for it.
    if (wakeDecoder)
        s.slotFree.notify_one();
    return code;
}

} // namespace kfx
