// Decoding the pages of a file ahead, on threads of their own, for page by
// page operations that nothing watches byte by byte.
#pragma once

#include "engine/Awfaxcvt.h"

#include <memory>

namespace kfx {

class DecodeAhead {
public:
    // How many decoders to start for a page by page operation on the fax
    // whose header `r` holds, or 0 for none: none while anything watches the
    // record byte by byte (status, yield or abort), since pages decoded
    // elsewhere would pass unseen, none for a single page, and otherwise as
    // the record's Threads allows.
    static unsigned threadsFor(const TUnpackFax& r);

    // Starts `threads` decoders on pages 1 to the record's page count of
    // `fileName`, each with a record of its own set up as `r` is. The caller
    // ran upTotalsPass on `r`. Throws when no thread can be had.
    DecodeAhead(const TUnpackFax& r, const char* fileName, unsigned threads);
    // Stops the decoders.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Puts the next page's store into `r` as upUnpackPageToBuffer would, with
    // its result; the counters of `r` (BadCodes, progress, current page and
    // page header) move on as if `r` had decoded it. The store's earlier
    // memory goes back to the decoder for a later page.
    int next(TUnpackFax& r);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

} // namespace kfx
