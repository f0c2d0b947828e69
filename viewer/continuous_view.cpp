// The desk's layout and the continuous view: page sizes at the scale, the
// pages laid out and laid out anew with the view kept steady, the page shown
// following the scroll, jumps to a page's top, and the pages decoded on
// demand within a memory budget.
#include "viewer/viewer_object.h"

#include <algorithm>
#include <optional>

using kfx::viewer::DeskRect;
using kfx::viewer::DeskSize;
using kfx::viewer::kDeskMargin;
using kfx::viewer::kPageGap;

namespace {

// Marks a viewer of the process busy preparing pages for its lifetime.
struct BusyScope {
    BusyScope() { TViewer::InitPageBusy = true; }
    ~BusyScope() { TViewer::InitPageBusy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

std::int64_t atScale(std::int64_t v, std::uint32_t mult, std::uint32_t div)
{
    return v * mult / div;
}

} // namespace

// ---- Sizes and the layout ---------------------------------------------------------------

DeskSize TViewer::scaledSize(unsigned page) const
{
    const TMemoryBitmapDesc* entry = entryOf(page);
    if (!entry)
        return {};
    return {atScale(entry->Width, HMult, HDiv), atScale(entry->Height, VMult, VDiv)};
}

DeskSize TViewer::deskSize(unsigned page) const
{
    if (decoded_[page - 1]) {
        DeskSize size = scaledSize(page);
        // A page that stopped early keeps room below its lines for its
        // notice, clear of the next page.
        if (problems_.count(page) != 0)
            size.height += kNoticeBand;
        if (size.width == 0 && size.height > 0)
            size.width = atScale(sizes_.paperWidth(page), HMult, HDiv);
        return size;
    }
    const kfx::viewer::PageSize upright = sizes_.upright(page);
    const bool quarter = CurRotation % 2 != 0;
    const std::int64_t w = quarter ? upright.height : upright.width;
    const std::int64_t h = quarter ? upright.width : upright.height;
    return {atScale(w, HMult, HDiv), atScale(h, VMult, VDiv)};
}

void TViewer::vLayoutDesk()
{
    if (!hasFax()) {
        Desk = {};
        ScaledWidth = ScaledHeight = 0;
        return;
    }
    const int columns = TwoPages ? 2 : 1;
    // The continuous view: every page. Else the page shown, beside its
    // neighbour when two lie side by side.
    const unsigned first = Continuous ? 1u : TwoPages ? CurPage - (CurPage - 1) % 2 : CurPage;
    const unsigned last = Continuous ? static_cast<unsigned>(PageCount)
                          : TwoPages ? std::min<unsigned>(first + 1, static_cast<unsigned>(PageCount))
                                     : CurPage;
    std::vector<DeskSize> sizes;
    sizes.reserve(last - first + 1);
    for (unsigned page = first; page <= last; ++page)
        sizes.push_back(deskSize(page));
    Desk = kfx::viewer::DeskLayout(first, std::move(sizes), columns, kPageGap);
    deskScale_ = {HMult, HDiv, VMult, VDiv};
    const DeskSize shown = scaledSize(CurPage);
    ScaledWidth = static_cast<std::int32_t>(shown.width);
    ScaledHeight = static_cast<std::int32_t>(shown.height);
}

DeskRect TViewer::viewOnDesk() const
{
    const TViewerPoint client = Wnd.clientSize();
    return {HorizPos, VertPos, client.x, client.y};
}

TViewerPoint TViewer::pageOrigin(unsigned page) const
{
    if (!Desk.holds(page))
        return {};
    const DeskRect box = Desk.page(page);
    return {static_cast<std::int32_t>(box.left), static_cast<std::int32_t>(box.top)};
}

TViewerPoint TViewer::pageScrollPos() const
{
    const TViewerPoint origin = pageOrigin(CurPage);
    return {HorizPos - origin.x, VertPos - origin.y};
}

void TViewer::vLayoutKeepingView(unsigned anchor)
{
    const TScaleSettings before = deskScale_;
    // How far into the anchor the view's top left is, in the page's pixels
    // before the scale; the desk above or left of it keeps its pixels.
    if (anchor == 0)
        anchor = CurPage;
    std::int64_t dx = 0, dy = 0;
    const bool held = Desk.holds(anchor);
    if (held) {
        const DeskRect box = Desk.page(anchor);
        dx = HorizPos - box.left;
        dy = VertPos - box.top;
        if (dx > 0)
            dx = dx * before.HDiv / before.HMult;
        if (dy > 0)
            dy = dy * before.VDiv / before.VMult;
    }
    vLayoutDesk();
    if (held && Desk.holds(anchor)) {
        const DeskRect box = Desk.page(anchor);
        HorizPos = static_cast<std::int32_t>(box.left + (dx > 0 ? atScale(dx, HMult, HDiv) : dx));
        VertPos = static_cast<std::int32_t>(box.top + (dy > 0 ? atScale(dy, VMult, VDiv) : dy));
    }
    vInitScrollbars();
    vInvalidateAll();
}

// ---- The page shown follows the view ------------------------------------------------------

bool TViewer::followView()
{
    if (!Continuous || !hasFax() || Desk.empty())
        return false;
    const unsigned page = Desk.pageInView(viewOnDesk());
    if (page == 0 || page == CurPage)
        return false;
    CurPage = page;
    const DeskSize shown = scaledSize(CurPage);
    ScaledWidth = static_cast<std::int32_t>(shown.width);
    ScaledHeight = static_cast<std::int32_t>(shown.height);
    cache_.touch(CurPage);
    return true;
}

void TViewer::vFollowScroll()
{
    if (followView())
        Wnd.sendMessage(apw_ViewPageChange, 0, static_cast<LPARAM>(CurPage));
}

void TViewer::vDecodeShown()
{
    if (!Continuous || !hasFax() || decoded_[CurPage - 1] || InitPageBusy)
        return;
    const DeskSize guessed = deskSize(CurPage);
    {
        BusyScope busy;
        CursorScope wait(Wnd, WaitCursor);
        decodeInto(CurPage);
    }
    if (deskSize(CurPage) != guessed)
        vLayoutKeepingView(CurPage);
    else
        vLayoutDesk(); // the page's own size, for the mark
}

void TViewer::vShowPageTop(unsigned page)
{
    if (!hasFax() || InitPageBusy || page == 0 || page > static_cast<unsigned>(PageCount))
        return;
    {
        BusyScope busy;
        // The page asked for is there at once, at its true size.
        if (!decoded_[page - 1]) {
            CursorScope wait(Wnd, WaitCursor);
            decodeInto(page);
        }
    }
    CurPage = page;
    vLayoutDesk();
    const DeskRect box = Desk.page(page);
    const TViewerPoint client = Wnd.clientSize();
    HorizTracking = VertTracking = false;
    VertPos = static_cast<std::int32_t>(Desk.rowTop(page) - kDeskMargin);
    // Across, the view stays unless the page is out of it.
    if (box.left < HorizPos || box.right() > std::int64_t{HorizPos} + client.x)
        HorizPos = static_cast<std::int32_t>(box.left - kDeskMargin);
    vInitScrollbars();
    vInvalidateAll();
    cache_.touch(page);
    evictPages();
    Wnd.sendMessage(apw_ViewPageChange, 0, static_cast<LPARAM>(CurPage));
}

// ---- Pages decoded on demand ----------------------------------------------------------------

void TViewer::readPageFlags()
{
    if (!hasFax() || flagsRead_ >= static_cast<unsigned>(PageCount) || FlagsPosted)
        return;
    FlagsPosted = true;
    Wnd.postMessage(apw_ViewReadPageFlags, 0, 0);
}

void TViewer::vReadPageFlags()
{
    FlagsPosted = false;
    if (!Continuous || !hasFax() || InitPageBusy)
        return;
    // Page widths and resolutions come from the headers (through the page
    // index: one walk of the chain), a slice at a time so that a long fax
    // opens at once; a header the file lacks leaves the guess of the page
    // before.
    const unsigned count = static_cast<unsigned>(PageCount);
    const unsigned last = std::min(count, flagsRead_ + kFlagsSlice);
    bool changed = false;
    TPageHeaderRec header{};
    for (unsigned page = flagsRead_ + 1; page <= last; ++page) {
        if (decoded_[page - 1] || page == 1)
            continue; // its flags came with its decode
        const std::uint16_t flags = upGetPageHeader(Unpacker.get(), FaxName.c_str(), page, header) == 0
                                        ? header.PageFlags
                                        : sizes_.flags(page - 1);
        const kfx::viewer::PageSize guessed = sizes_.upright(page);
        sizes_.setFlags(page, flags);
        changed = changed || sizes_.upright(page) != guessed;
    }
    flagsRead_ = last;
    if (changed)
        vLayoutKeepingView(CurPage);
    readPageFlags();
}

void TViewer::setPageBudget(std::size_t bytes)
{
    cache_.setBudget(bytes);
    if (Continuous)
        evictPages();
}

void TViewer::evictPages()
{
    if (WholeFax || !Continuous)
        return;
    const auto [lo, hi] = Desk.pagesIn(viewOnDesk());
    const auto keep = [&, lo = lo, hi = hi](unsigned page) {
        return (page >= lo && page <= hi) || page == CurPage || (Marked && page == MarkPage);
    };
    for (const unsigned page : cache_.evict(keep)) {
        Pages[page - 1] = TMemoryBitmapDesc{};
        decoded_[page - 1] = false;
        problems_.erase(page);
    }
}

void TViewer::vPreparePages()
{
    PreparePosted = false;
    if (!Continuous || !hasFax() || InitPageBusy)
        return;
    bool any = false;
    {
        BusyScope busy;
        std::optional<CursorScope> wait;
        // Each page decoded may change the layout (its true height), and
        // with it the pages in view: look again after each, at most once a
        // page.
        for (int round = 0; round < PageCount; ++round) {
            const auto [lo, hi] = Desk.pagesIn(viewOnDesk());
            unsigned page = 0;
            for (unsigned p = lo; p <= hi && page == 0; ++p)
                if (!decoded_[p - 1])
                    page = p;
            if (page == 0)
                break;
            if (!wait)
                wait.emplace(Wnd, WaitCursor);
            const DeskSize guessed = deskSize(page);
            decodeInto(page);
            any = true;
            if (deskSize(page) == guessed)
                continue;
            // A page of another size than guessed: the page in view below it
            // stays where it is (the page grows or shrinks above it), else
            // the page shown.
            const unsigned below = Desk.rowStart(page) + static_cast<unsigned>(Desk.columns());
            vLayoutKeepingView(below <= hi ? below : CurPage);
        }
    }
    if (!any)
        return;
    evictPages();
    vInvalidateAll();
    vFollowScroll();
}

int TViewer::apwViewSetPageLayout(bool continuous, bool twoPages)
{
    if (continuous == Continuous && twoPages == TwoPages)
        return 0;
    Continuous = continuous;
    TwoPages = twoPages;
    if (!hasFax() || InitPageBusy)
        return 0;
    if (Continuous) {
        readPageFlags();
    } else {
        // One page (or spread) at a time again, the neighbour side by side
        // decoded.
        const unsigned first = TwoPages ? CurPage - (CurPage - 1) % 2 : CurPage;
        const unsigned last = TwoPages ? std::min<unsigned>(first + 1, static_cast<unsigned>(PageCount)) : first;
        BusyScope busy;
        for (unsigned page = 1; page <= static_cast<unsigned>(PageCount); ++page) {
            if (page >= first && page <= last && !decoded_[page - 1])
                decodeInto(page);
            else if ((page < first || page > last) && decoded_[page - 1] && !WholeFax)
                forgetPage(page);
        }
    }
    // The view stays on the page shown, as far into it as it was.
    if (Marking)
        endDrag();
    Marked = false;
    vLayoutKeepingView(CurPage);
    followView();
    Wnd.sendMessage(apw_ViewPageChange, 0, static_cast<LPARAM>(CurPage));
    return 0;
}
