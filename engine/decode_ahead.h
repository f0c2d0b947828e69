// Decoding the pages of a file ahead, on threads of their own, for page by
// page operations that nothing watches byte by byte.
#pragma once

#include "engine/unpacker.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kfx {

class DecodeAhead {
public:
    // How many decoders to start for a page by page operation on the fax
    // whose header `r` holds, or 0 for none: none while anything watches the
    // record byte by byte (status, yield or abort), since pages decoded
    // elsewhere would pass unseen, none for a single page, and otherwise as
    // the record's Threads allows.
    static unsigned threadsFor(const TUnpackFax& r);
    // Whether anything watches the record byte by byte.
    static bool watched(const TUnpackFax& r);

    // What a decoder makes of a page for the caller: its bytes, and the
    // size of the image they hold when the caller needs it.
    struct PageBytes {
        std::vector<std::uint8_t> bytes;
        unsigned width = 0, height = 0;
        // What the work found on a page that it goes on past (a damaged
        // page that the caller reports, with the pages after it decoded
        // too): 0 or an error code. A work that fails stops the decoders.
        int found = 0;
    };
    // What a decoder does with a page, on its own thread and with its own
    // record: decodes it and makes bytes of it for the caller, or fails.
    // `out` holds an earlier page's bytes, whose memory may serve again.
    using PageWork = std::function<int(TUnpackFax& decoder, const char* fileName, unsigned page, PageBytes& out)>;

    // Starts `threads` decoders on pages 1 to the record's page count of
    // `fileName`, each with a record of its own set up as `r` is (options,
    // scaling, whitespace, output settings and set, input held), doing
    // `work` on each page. With none, next() does the work on the calling
    // thread, with such a record. The caller ran upTotalsPass on `r`.
    // Throws when no thread can be had.
    DecodeAhead(const TUnpackFax& r, const char* fileName, unsigned threads, PageWork work);
    // Decoders doing `work`, as many as threadsFor(r) allows; null when it
    // allows none or no thread can be had: the caller then does the pages
    // itself, on its own record.
    static std::unique_ptr<DecodeAhead> startFor(const TUnpackFax& r, const char* fileName, PageWork work);
    // Stops the decoders.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The next page's bytes, with the result of its work. The counters of
    // `r` (BadCodes, progress, current page and page header) move on as if
    // `r` had decoded it. `out`'s memory goes back to the decoders.
    int next(TUnpackFax& r, PageBytes& out);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

} // namespace kfx
