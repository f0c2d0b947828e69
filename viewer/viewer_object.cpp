// The viewer object: creation, message dispatch, loading, page preparation,
// paging, whole-fax mode, page images and the display settings.
#include "viewer/viewer_object.h"

#include "platform/file_io.h"
#include "export/fax_damage.h"
#include "viewer/rotation.h"

#include <algorithm>
#include <new>

using kfx::platform::MonoBitmap;

bool TViewer::InitPageBusy = false;

namespace {

constexpr std::size_t kMaxText = 255;

std::unique_ptr<MonoBitmap> copyOf(const MonoBitmap& bm)
{
    return MonoBitmap::create(bm.width(), bm.height(), bm.bits().data(), bm.stride());
}

// A page is shown on its whole paper: a bitmap the decoder kept only as
// wide as its last black pixel is widened with white to its line's width.
// False when there is no memory for it.
bool widenToPaper(TMemoryBitmapDesc& desc, unsigned paperWidth)
{
    if (!desc.Bitmap || desc.Width >= paperWidth)
        return true;
    const MonoBitmap& narrow = *desc.Bitmap;
    std::unique_ptr<MonoBitmap> wide = MonoBitmap::create(paperWidth, narrow.height());
    if (!wide)
        return false;
    const unsigned whole = narrow.width() / 8, bits = narrow.width() % 8;
    for (unsigned y = 0; y < narrow.height(); ++y) {
        std::uint8_t* row = wide->row(y);
        std::fill(row, row + wide->stride(), std::uint8_t{0xFF}); // white
        std::copy_n(narrow.row(y), whole, row);
        if (bits != 0) // the narrow row's last byte, its bits beyond the width white
            row[whole] = static_cast<std::uint8_t>(narrow.row(y)[whole] | (0xFFu >> bits));
    }
    desc.Width = wide->width();
    desc.Bitmap = std::move(wide);
    return true;
}

// The lines a page gives before its decode fails, as a bitmap (0 = black);
// empty when none has any black.
TMemoryBitmapDesc linesBeforeFailure(TUnpackFax& unpacker, const std::string& name, unsigned page,
                                     unsigned paperWidth)
{
    struct Lines {
        std::vector<std::vector<std::uint8_t>> rows;
        unsigned width = 0; // bytes up to the last black pixel of any line
    } lines;
    const TUnpackLineCallback savedOutput = unpacker.OutputLine;
    void* const savedData = unpacker.UserData;
    unpacker.OutputLine = [](TUnpackFax& u, std::uint16_t flags, const std::uint8_t* data, unsigned len,
                             unsigned) -> std::int32_t {
        if (flags & (lfStarting | lfEnding))
            return 0;
        auto& l = *static_cast<Lines*>(u.UserData);
        if (l.rows.size() >= kfx::platform::kMaxBitmapSide)
            return ecCantMakeBitmap;
        l.rows.emplace_back(data, data + len);
        l.width = std::max(l.width, upUsedBytes(data, len, 0));
        return 0;
    };
    unpacker.UserData = &lines;
    upUnpackPage(unpacker, name.c_str(), page); // fails where the page stops: that is known
    unpacker.OutputLine = savedOutput;
    unpacker.UserData = savedData;

    TMemoryBitmapDesc desc;
    if (lines.width == 0)
        return desc;
    auto bitmap = MonoBitmap::create(lines.width * 8, static_cast<unsigned>(lines.rows.size()));
    if (!bitmap)
        return desc;
    for (unsigned y = 0; y < bitmap->height(); ++y) {
        const std::vector<std::uint8_t>& line = lines.rows[y];
        std::uint8_t* row = bitmap->row(y);
        std::fill(row, row + bitmap->stride(), std::uint8_t{0xFF});
        for (std::size_t x = 0; x < std::min<std::size_t>(line.size(), lines.width); ++x)
            row[x] = static_cast<std::uint8_t>(~line[x]);
    }
    desc.Width = bitmap->width();
    desc.Height = bitmap->height();
    desc.Bitmap = std::move(bitmap);
    if (!widenToPaper(desc, paperWidth))
        return {};
    return desc;
}

} // namespace

TViewer::TViewer(ViewerHost& host, unsigned style) : Wnd(host)
{
    DefWndProc = [&host](unsigned msg, WPARAM w, LPARAM l) { return host.defWindowProc(msg, w, l); };
    if (upInitFaxUnpacker(Unpacker, nullptr, nullptr) != 0)
        return;
    DropEnabled = (style & kViewerStyleAcceptFiles) != 0;
    if (DropEnabled)
        Wnd.acceptDrops(true);
}

TViewer::~TViewer()
{
    if (!valid())
        return;
    if (Marking)
        endDrag();
    if (DropEnabled)
        Wnd.acceptDrops(false);
    upDoneFaxUnpacker(Unpacker);
    vDisposeFax();
}

// ---- Dispatch ---------------------------------------------------------------------

LRESULT TViewer::dispatch(unsigned Msg, WPARAM wParam, LPARAM lParam)
{
    switch (Msg) {
    case WM_SIZE: return wmSize(wParam, lParam);
    case WM_PAINT:
        if (auto* req = reinterpret_cast<TPaintRequest*>(lParam); req && req->surface)
            vPaint(*req->surface, req->rect, std::max(1u, req->ratio));
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DefWndProc(Msg, wParam, lParam) + DLGC_WANTARROWS;
    case WM_KEYDOWN: return wmKeyDown(wParam, lParam);
    case WM_KEYUP: return wmKeyUp(wParam, lParam);
    case WM_KILLFOCUS:
        // A Ctrl key released elsewhere never reaches the viewer.
        CtrlDown = false;
        return DefWndProc(Msg, wParam, lParam);
    case WM_HSCROLL: wmHScroll(wParam); return 0;
    case WM_VSCROLL: wmVScroll(wParam); return 0;
    case WM_MOUSEWHEEL: vWheelLines(static_cast<int>(static_cast<std::intptr_t>(wParam))); return 0;
    case WM_LBUTTONDOWN: wmLButtonDown(pointParamX(lParam), pointParamY(lParam)); return 0;
    case WM_MOUSEMOVE: wmMouseMove(pointParamX(lParam), pointParamY(lParam)); return 0;
    case WM_LBUTTONUP: wmLButtonUp(); return 0;
    case WM_TIMER: wmTimer(); return 0;
    case WM_DROPFILES: return wmDropFiles(reinterpret_cast<const TDropFiles*>(wParam));

    case apw_ViewSetFile: {
        const auto* name = reinterpret_cast<const char*>(lParam);
        return apwViewSetFile(name ? name : "");
    }
    case apw_ViewSetFG: ForeColor = static_cast<kfx::platform::Rgb>(lParam); return 0;
    case apw_ViewSetBG: BackColor = static_cast<kfx::platform::Rgb>(lParam); return 0;
    case apw_ViewSetScale: return apwViewSetScale(reinterpret_cast<const TScaleSettings*>(lParam));
    case apw_ViewSetScroll:
        if (wParam != 0)
            HorizStep = static_cast<std::int32_t>(wParam);
        if (lParam != 0)
            VertStep = static_cast<std::int32_t>(lParam);
        return 0;
    case apw_ViewSelectAll: return apwViewSelectAll();
    case apw_ViewSelect: return apwViewSelect(reinterpret_cast<const TViewerRect*>(lParam));
    case apw_ViewClearSelection: return apwViewClearSelection();
    case apw_ViewCopy: return apwViewCopy();
    case apw_ViewSetWndProc:
        // There are no multiple-document children here: both defaults are the
        // platform's default handling.
        if (const auto* proc = reinterpret_cast<const TWndProc*>(lParam); proc && *proc)
            DefWndProc = *proc;
        else
            DefWndProc = [this](unsigned m, WPARAM w, LPARAM l) { return Wnd.defWindowProc(m, w, l); };
        return 0;
    case apw_ViewSetWhitespace:
        apwViewSetWhitespace(static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
        return 0;
    case apw_ViewGetBitmap: {
        auto* req = reinterpret_cast<TPageBitmapRequest*>(lParam);
        TViewerPoint size;
        auto bm = apwViewGetBitmap(static_cast<unsigned>(wParam), size);
        const bool got = bm != nullptr;
        if (req) {
            req->size = size;
            req->bitmap = std::move(bm);
        }
        return got ? 1 : 0;
    }
    case apw_ViewGetNumPages: return PageCount;
    case apw_ViewStartUpdate: InUpdate = true; return 0;
    case apw_ViewEndUpdate: return apwViewEndUpdate();
    case apw_ViewGotoPage: return apwViewGotoPage(static_cast<unsigned>(wParam));
    case apw_ViewGetCurPage: return FaxName.empty() ? 0 : CurPage;
    case apw_ViewSetDesignMode: {
        const auto* caption = reinterpret_cast<const char*>(lParam);
        DesignMode = true;
        DesignCaption = std::string(caption ? caption : "").substr(0, kMaxText);
        vInvalidateAll();
        return 0;
    }
    case apw_ViewSetRotation: return apwViewSetRotation(static_cast<int>(wParam));
    case apw_ViewSetAutoScale: return apwViewSetAutoScale(static_cast<std::uint16_t>(wParam));
    case apw_ViewGetPageDim:
        if (auto* r = reinterpret_cast<TViewerRect*>(lParam))
            *r = apwViewGetPageDim();
        return 0;
    case apw_ViewSetLoadWholeFax: return apwViewSetLoadWholeFax(wParam != 0);
    case apw_ViewSetBusyCursor: WaitCursor = static_cast<int>(wParam); return 0;
    case apw_ViewGetPageFlags:
        // The page shown's own, whichever page was decoded last.
        return hasFax() ? sizes_.flags(CurPage) : Unpacker->PageHeader.PageFlags;
    case apw_ViewGetFileName: return reinterpret_cast<LRESULT>(FaxName.c_str());
    case apw_ViewSetPageLayout:
        return apwViewSetPageLayout((wParam & kViewContinuous) != 0, (wParam & kViewTwoPages) != 0);
    case apw_ViewPreparePages: vPreparePages(); return 0;
    case apw_ViewReadPageFlags: vReadPageFlags(); return 0;
    default: return DefWndProc(Msg, wParam, lParam);
    }
}

// ---- Loading and disposing ----------------------------------------------------------

void TViewer::vDisposeFax()
{
    if (!hasFax())
        return;
    Pages.clear();
    Pages.shrink_to_fit();
    decoded_.clear();
    frames_.clear();
    Highlights.clear();
    squeezes_.clear();
    problems_.clear();
    cache_.clear();
    Desk = {};
    flagsRead_ = 0;
    PageCount = 0;
    CurPage = 0;
    MarkPage = 0;
    VertPos = 0;
    HorizPos = 0;
    FaxName.clear();
}

int TViewer::decodePage(const std::string& name, unsigned page, TMemoryBitmapDesc& entry, std::uint16_t& flags)
{
    TMemoryBitmapDesc desc;
    const int e = upUnpackPageToBitmap(*Unpacker, name.c_str(), page, desc, true);
    if (e < 0)
        return e;
    flags = Unpacker->PageHeader.PageFlags;
    if (!widenToPaper(desc, kfx::viewer::paperLine(flags, static_cast<std::uint16_t>(Unpacker->Flags))))
        return ecOutOfMemory;
    entry = std::move(desc);
    return 0;
}

void TViewer::notePageFailed(unsigned page, int code)
{
    // The page stays in the table with the lines that did decode and a
    // notice: the fax and its other pages stay readable.
    const unsigned paper = sizes_.paperWidth(page);
    Pages[page - 1] = code == ecOutOfMemory ? TMemoryBitmapDesc{} : linesBeforeFailure(*Unpacker, FaxName, page, paper);
    frames_[page - 1] = {};
    const TMemoryBitmapDesc& lines = Pages[page - 1];
    // Its size is known, but is no guess for the pages not yet decoded.
    sizes_.decoded(page, {lines.Width, lines.Height}, false);
    if (CurRotation != 0 && vRotatePage(page, CurRotation) < 0)
        Pages[page - 1] = TMemoryBitmapDesc{};
    decoded_[page - 1] = true;
    problems_[page] = kfx::exporting::faxProblem(FaxName, code, page);
    noteHeld(page);
}

void TViewer::noteHeld(unsigned page)
{
    const TMemoryBitmapDesc& entry = Pages[page - 1];
    cache_.add(page, entry.Bitmap ? entry.Bitmap->bits().size() : 0);
}

bool TViewer::decodeInto(unsigned page)
{
    TMemoryBitmapDesc desc;
    std::uint16_t flags = 0;
    if (const int e = decodePage(FaxName, page, desc, flags); e < 0) {
        notePageFailed(page, e);
        return false;
    }
    sizes_.setFlags(page, flags);
    sizes_.decoded(page, {desc.Width, desc.Height});
    Pages[page - 1] = std::move(desc);
    decoded_[page - 1] = true;
    problems_.erase(page);
    frames_[page - 1] = {};
    if (CurRotation != 0 && vRotatePage(page, CurRotation) < 0) {
        notePageFailed(page, ecOutOfMemory);
        return false;
    }
    noteHeld(page);
    return true;
}

void TViewer::forgetPage(unsigned page)
{
    Pages[page - 1] = TMemoryBitmapDesc{};
    frames_[page - 1] = {};
    decoded_[page - 1] = false;
    problems_.erase(page);
    cache_.remove(page);
}

const std::string& TViewer::pageProblem(unsigned page) const
{
    static const std::string none;
    const auto found = problems_.find(page);
    return found != problems_.end() ? found->second : none;
}

int TViewer::apwViewSetFile(const std::string& name)
{
    if (name.empty()) {
        // No fax: no scroll bars, and the empty window painted afresh.
        vDisposeFax();
        FaxName.clear();
        ScaledWidth = ScaledHeight = 0;
        vInitScrollbars();
        vInvalidateAll();
        Wnd.update();
        return 0;
    }
    if (!kfx::platform::fileExists(name.c_str()))
        return ecFileNotFound;
    if (!awIsAnAPFFile(name.c_str()))
        return ecFaxBadFormat;

    // The new fax replaces the shown one only once its first page has
    // been read: until then a failure leaves the shown fax as it was.
    const TPageHeaderRec shownPage = Unpacker->PageHeader;
    auto fail = [&](int e) {
        Unpacker->PageHeader = shownPage;
        return e;
    };
    TFaxHeaderRec header{};
    if (const int e = upGetFaxHeader(Unpacker.get(), name.c_str(), header); e < 0)
        return fail(e);
    if (header.PageCount == 0)
        return fail(ecFaxBadFormat); // nothing to show
    std::vector<TMemoryBitmapDesc> pages;
    std::vector<int> failures;
    std::vector<std::uint16_t> flags;
    try {
        pages.resize(header.PageCount);
        failures.assign(header.PageCount, 0);
        flags.assign(header.PageCount, 0);
    } catch (const std::bad_alloc&) {
        return fail(ecOutOfMemory);
    }
    {
        CursorScope wait(Wnd, WaitCursor);
        // A first page that is there but damaged shows what it has, like
        // any other; one that is not in the file leaves nothing to show.
        if (const int e = decodePage(name, 1, pages[0], flags[0]); e < 0) {
            TPageHeaderRec first{};
            if (e == ecOutOfMemory || upGetPageHeader(nullptr, name.c_str(), 1, first) < 0)
                return fail(e);
            failures[0] = e;
            flags[0] = first.PageFlags;
        }
        // In whole-fax mode a later page that fails shows its notice.
        const unsigned last = WholeFax ? header.PageCount : 1u;
        for (unsigned page = 2; page <= last; ++page)
            failures[page - 1] = decodePage(name, page, pages[page - 1], flags[page - 1]);
    }

    vDisposeFax();
    FaxName = name; // whole: a cut path would name another file
    Pages = std::move(pages);
    decoded_.assign(header.PageCount, false);
    frames_.assign(header.PageCount, {});
    problems_.clear();
    sizes_.reset(header.PageCount, flags[0], static_cast<std::uint16_t>(Unpacker->Flags));
    CurRotation = 0;
    const unsigned last = WholeFax ? header.PageCount : 1u;
    for (unsigned page = 1; page <= last; ++page) {
        decoded_[page - 1] = true;
        if (failures[page - 1] < 0) {
            notePageFailed(page, failures[page - 1]);
            continue;
        }
        sizes_.setFlags(page, flags[page - 1]);
        sizes_.decoded(page, {Pages[page - 1].Width, Pages[page - 1].Height});
        noteHeld(page);
    }
    PageCount = header.PageCount;
    CurPage = 1;
    VertPos = 0;
    HorizPos = 0;
    CurRotation = 0;
    HMult = HDiv = VMult = VDiv = 1;
    if (Continuous) {
        readPageFlags();
        vShowPageTop(1);
    } else {
        vInitPage();
    }
    return 0;
}

// ---- Page preparation and paging ----------------------------------------------------

const TMemoryBitmapDesc* TViewer::entryOf(unsigned page) const
{
    if (!hasFax() || page == 0 || page > static_cast<std::uint32_t>(PageCount))
        return nullptr;
    return &Pages[page - 1];
}

const TMemoryBitmapDesc* TViewer::currentEntry() const
{
    return entryOf(CurPage);
}

void TViewer::sendError(int code)
{
    Wnd.sendMessage(apw_ViewerError, static_cast<WPARAM>(static_cast<LPARAM>(code)), 0);
}

void TViewer::endDrag()
{
    Wnd.setCapture(false);
    if (AutoScrolling)
        Wnd.stopTimer(kAutoScrollTimer);
    Marking = false;
    AutoScrolling = false;
}

void TViewer::vInitPage()
{
    if (!hasFax() || InitPageBusy)
        return;
    InitPageBusy = true;
    struct Clear {
        ~Clear() { TViewer::InitPageBusy = false; }
    } clear;
    if (Continuous) {
        // A new scale, turn or whitespace setting: every page laid out
        // anew, the view kept on the point of the page shown it showed
        // (that page decoded at once, the others as they come into view).
        if (!decoded_[CurPage - 1]) {
            CursorScope wait(Wnd, WaitCursor);
            decodeInto(CurPage);
        }
        vLayoutKeepingView(CurPage);
        Marked = false;
        if (Marking)
            endDrag();
        followView();
        Wnd.sendMessage(apw_ViewPageChange, 0, static_cast<LPARAM>(CurPage));
        return;
    }

    // The page shown, with its neighbour when two lie side by side.
    const unsigned first = TwoPages ? CurPage - (CurPage - 1) % 2 : CurPage;
    const unsigned last = TwoPages ? std::min<unsigned>(first + 1, static_cast<unsigned>(PageCount)) : CurPage;
    if (!WholeFax) {
        bool whole = true;
        {
            CursorScope wait(Wnd, WaitCursor);
            for (unsigned page = first; page <= last; ++page)
                if (!decoded_[page - 1])
                    whole = decodeInto(page) && whole;
        }
        // One page (or spread) at a time is kept; after a failure the pages
        // held stay: a file that has gone keeps what was shown.
        if (whole)
            for (unsigned page = 1; page <= static_cast<unsigned>(PageCount); ++page)
                if ((page < first || page > last) && decoded_[page - 1])
                    forgetPage(page);
    }
    Marked = false;
    if (Marking)
        endDrag();
    vLayoutDesk();
    restAtTop();
    vInitScrollbars();
    vInvalidateAll();
    Wnd.sendMessage(apw_ViewPageChange, 0, static_cast<LPARAM>(CurPage));
}

void TViewer::vGoToPage(unsigned page)
{
    if (Continuous) {
        vShowPageTop(page);
        return;
    }
    CurPage = page;
    vInitPage();
}

void TViewer::vPageUp()
{
    if (!hasFax() || InitPageBusy)
        return;
    // A row back: one page, or two side by side.
    const unsigned row = TwoPages ? CurPage - (CurPage - 1) % 2 : CurPage;
    if (row <= 1)
        return;
    vGoToPage(TwoPages ? row - 2 : row - 1);
}

void TViewer::vPageDown()
{
    if (!hasFax() || InitPageBusy)
        return;
    const unsigned next = TwoPages ? CurPage - (CurPage - 1) % 2 + 2 : CurPage + 1;
    if (next > static_cast<std::uint32_t>(PageCount))
        return;
    vGoToPage(next);
}

void TViewer::vFirstPage()
{
    if (!hasFax() || InitPageBusy)
        return;
    if (CurPage == 1 || (Continuous && VertPos <= VertMin)) {
        vHomeVertical();
        vHomeHorizontal();
        return;
    }
    vGoToPage(1);
}

void TViewer::vLastPage()
{
    if (!hasFax() || InitPageBusy)
        return;
    if (!Continuous && (PageCount == 1 || CurPage == static_cast<std::uint32_t>(PageCount))) {
        vHomeVertical();
        vHomeHorizontal();
        return;
    }
    vGoToPage(static_cast<unsigned>(PageCount));
}

int TViewer::apwViewGotoPage(unsigned page)
{
    if (InitPageBusy)
        return 0;
    if (page == 0 || page > static_cast<unsigned>(PageCount))
        return ecBadArgument;
    vGoToPage(page);
    return 0;
}

int TViewer::apwViewEndUpdate()
{
    InUpdate = false;
    vInitPage();
    return 0;
}

int TViewer::apwViewSetLoadWholeFax(bool on)
{
    const bool was = WholeFax;
    WholeFax = on;
    if (FaxName.empty() || !hasFax() || was == on)
        return 0;
    if (on) {
        CursorScope wait(Wnd, WaitCursor);
        for (unsigned page = 1; page <= static_cast<unsigned>(PageCount); ++page)
            if (!decoded_[page - 1])
                decodeInto(page);
    } else if (Continuous) {
        evictPages();
    } else {
        // The page shown is kept (with its neighbour, side by side).
        const unsigned first = TwoPages ? CurPage - (CurPage - 1) % 2 : CurPage;
        const unsigned last = TwoPages ? first + 1 : first;
        for (unsigned page = 1; page <= static_cast<unsigned>(PageCount); ++page)
            if ((page < first || page > last) && decoded_[page - 1])
                forgetPage(page);
    }
    return 0;
}

// ---- Page images and queries ----------------------------------------------------------

std::unique_ptr<MonoBitmap> TViewer::apwViewGetBitmap(unsigned page, TViewerPoint& size)
{
    size = {};
    if (page == 0 || page > static_cast<unsigned>(PageCount))
        return nullptr;
    if (WholeFax || decoded_[page - 1]) {
        // The viewer keeps its own image; the caller gets a copy.
        const TMemoryBitmapDesc& entry = Pages[page - 1];
        if (!entry.Bitmap)
            return nullptr;
        size = {static_cast<std::int32_t>(entry.Width), static_cast<std::int32_t>(entry.Height)};
        return copyOf(*entry.Bitmap);
    }
    TMemoryBitmapDesc desc;
    std::uint16_t flags = 0;
    int e = 0;
    {
        CursorScope wait(Wnd, WaitCursor);
        e = decodePage(FaxName, page, desc, flags);
    }
    if (e < 0) {
        sendError(e);
        return nullptr;
    }
    size = {static_cast<std::int32_t>(desc.Width), static_cast<std::int32_t>(desc.Height)};
    return std::move(desc.Bitmap);
}

TViewerRect TViewer::apwViewGetPageDim() const
{
    const TMemoryBitmapDesc* entry = currentEntry();
    if (!entry)
        return {};
    return {0, 0, static_cast<std::int32_t>(entry->Width) - 1,
            static_cast<std::int32_t>(entry->Height) - 1};
}

// ---- Scale, proportions, whitespace, rotation ------------------------------------------

int TViewer::apwViewSetScale(const TScaleSettings* settings)
{
    if (!settings)
        return 0;
    const std::uint32_t old[4] = {HMult, HDiv, VMult, VDiv};
    // A zero factor would divide by zero; it counts as 1.
    auto orOne = [](std::uint32_t f) { return f == 0 ? 1u : f; };
    HMult = orOne(settings->HMult);
    HDiv = orOne(settings->HDiv);
    VMult = orOne(settings->VMult);
    VDiv = orOne(settings->VDiv);
    if (HMult == HDiv)
        HMult = HDiv = 1;
    if (VMult == VDiv)
        VMult = VDiv = 1;
    const bool changed = old[0] != HMult || old[1] != HDiv || old[2] != VMult || old[3] != VDiv;
    if (hasFax() && changed && !InUpdate)
        vInitPage();
    return 0;
}

int TViewer::apwViewSetAutoScale(std::uint16_t options)
{
    upOptionsOff(*Unpacker, ufDoubleHeight | ufHalfWidth);
    upOptionsOn(*Unpacker, options);
    // Pages decoded from now on take the new shape; the guesses follow.
    sizes_.setOptions(static_cast<std::uint16_t>(Unpacker->Flags));
    return 0;
}

int TViewer::apwViewSetWhitespace(unsigned from, unsigned to)
{
    // A pair the unpacker refuses leaves the old one; nothing is reported.
    const unsigned oldFrom = Unpacker->WhitespaceFrom, oldTo = Unpacker->WhitespaceTo;
    upSetWhitespaceCompression(*Unpacker, from, to & 0xFFFF);
    // New settings show at once: the shown page is decoded again with them
    // (pages decoded before are dropped, to be decoded anew when shown).
    if (hasFax() && !WholeFax && (Unpacker->WhitespaceFrom != oldFrom || Unpacker->WhitespaceTo != oldTo)) {
        if (Continuous) {
            for (unsigned page = 1; page <= static_cast<unsigned>(PageCount); ++page)
                if (decoded_[page - 1])
                    forgetPage(page);
            sizes_.forget();
        } else {
            std::fill(decoded_.begin(), decoded_.end(), false);
        }
        vInitPage();
    }
    return 0;
}

int TViewer::vRotatePage(unsigned page, int code)
{
    TMemoryBitmapDesc& entry = Pages[page - 1];
    if (!entry.Bitmap || code % 4 == 0)
        return kfx::viewer::rotateImage(entry, code);
    const unsigned width = entry.Bitmap->width(), height = entry.Bitmap->height();
    const auto padded = static_cast<unsigned>(entry.Bitmap->stride() * 8);
    const int e = kfx::viewer::rotateImage(entry, code);
    if (e == 0 && page - 1 < frames_.size())
        frames_[page - 1].turn(code, width, height, padded);
    return e;
}

int TViewer::apwViewSetRotation(int rotation)
{
    rotation &= 3;
    if (!hasFax() || rotation == CurRotation)
        return 0;
    const int code = (rotation - CurRotation + 4) % 4;
    // The continuous view turns the pages in view; the others it keeps are
    // let go, to be decoded turned when they come into view.
    if (Continuous && !WholeFax) {
        const auto [lo, hi] = Desk.pagesIn(viewOnDesk());
        for (unsigned page = 1; page <= static_cast<unsigned>(PageCount); ++page)
            if (decoded_[page - 1] && page != CurPage && (page < lo || page > hi))
                forgetPage(page);
    }
    // Every page held turns: besides the page shown, a whole fax's pages or
    // those kept beside a page that failed.
    for (unsigned page = 1; page <= static_cast<unsigned>(PageCount); ++page)
        if ((WholeFax || decoded_[page - 1]) && vRotatePage(page, code) < 0)
            return ecOutOfMemory;
    CurRotation = rotation;
    vInitPage();
    return 0;
}
