// A recording stand-in for the viewer's window, and a fixture that makes a
// viewer window on it.
#pragma once

#include "test_support.h"
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kfx::test {

// One window message as the host saw it, kept so that tests can compare the posted and sent
// traffic and replay what was posted.
struct Message {
    unsigned msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Every ViewerHost call lands in a public field instead of a real window: tests set client,
// pointer and clipboardOpens before acting and read the rest afterwards; nothing here paints,
// scrolls or draws.
class FakeHost : public ViewerHost {
public:
    TViewerPoint client{640, 480};
    // The maps are keyed by bar and read with operator[], so a bar that was never set reads as 0.
    std::map<ScrollBar, int> rangeMin, range, pos; // range: the largest position
    std::vector<std::pair<int, int>> scrolls;
    std::vector<TViewerRect> invalidated; // {0,0,0,0} stands for the whole area
    int updates = 0;
    bool captured = false;
    std::set<int> timers;
    TViewerPoint pointer;
    int cursor = kArrowCursor;
    std::vector<int> cursorsShown;
    std::vector<Message> posted, sent;
    std::unique_ptr<kfx::platform::MonoBitmap> clipboard;
    bool clipboardOpens = true;
    bool dropsAccepted = false;
    std::vector<std::string> texts;

    TViewerPoint clientSize() override { return client; }
    void setScrollRange(ScrollBar bar, int min, int max) override
    {
        rangeMin[bar] = min;
        range[bar] = max;
    }
    // A bar counts as shown only when its largest position exceeds its smallest, so a centred page
    // whose range is, say, {-50, -50} has no bar.
    bool barShown(ScrollBar bar) { return range[bar] > rangeMin[bar]; }
    void setScrollPos(ScrollBar bar, int p) override { pos[bar] = p; }
    void scrollContents(int dx, int dy) override { scrolls.emplace_back(dx, dy); }
    void invalidate(const TViewerRect* r) override { invalidated.push_back(r ? *r : TViewerRect{}); }
    void update() override { ++updates; }
    void setCapture(bool on) override { captured = on; }
    // The interval is dropped; only which timer ids are running is kept, and starting the same id
    // twice leaves a single entry.
    void startTimer(int id, int) override { timers.insert(id); }
    void stopTimer(int id) override { timers.erase(id); }
    TViewerPoint cursorPos() override { return pointer; }
    int setCursor(int c) override
    {
        cursorsShown.push_back(c);
        // It returns the previous cursor, as a platform cursor call does, so the viewer can put it
        // back later; cursorsShown keeps every cursor in order.
        return std::exchange(cursor, c);
    }
    void postMessage(unsigned msg, WPARAM w, LPARAM l) override { posted.push_back({msg, w, l}); }
    LRESULT sendMessage(unsigned msg, WPARAM w, LPARAM l) override
    {
        sent.push_back({msg, w, l});
        // Every sent message is answered with 0, whatever it asks.
        return 0;
    }
    bool setClipboardBitmap(std::unique_ptr<kfx::platform::MonoBitmap> bm) override
    {
        // With clipboardOpens false the bitmap is refused and whatever the clipboard held before
        // stays there.
        if (!clipboardOpens)
            return false;
        clipboard = std::move(bm);
        return true;
    }
    void acceptDrops(bool on) override { dropsAccepted = on; }
    void drawText(kfx::platform::RgbSurface&, int x, int y, const std::string& t) override
    {
        // Each text is written as "x,y:text", so a test checks position and words with one string
        // compare; the surface itself is left untouched.
        texts.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + t);
    }
    LRESULT defWindowProc(unsigned, WPARAM, LPARAM) override { return 0; }

    // Only sent messages are counted; posted ones are not.
    int count(unsigned msg) const
    {
        int n = 0;
        for (const Message& m : sent)
            n += m.msg == msg;
        return n;
    }
};

// Pages of a test fax: a frame of black pixels at the corners, so that turns
// and scrolls can be followed.
inline RasterPage cornerPage(unsigned width, unsigned height, bool high = true)
{
    RasterPage p(width, height, high);
    p.setPixel(0, 0);
    p.setPixel(width - 1, 0);
    p.setPixel(0, height - 1);
    p.setPixel(width - 1, height - 1);
    return p;
}

class ViewerTest : public ::testing::Test {
protected:
    FakeHost host;
    // The host is declared before the window, so it is already built when the window's constructor
    // receives a reference to it; kViewerStyleAcceptFiles asks the window to take dropped files.
    TViewerWindow window{host, kViewerStyleAcceptFiles};
    TempDir dir;

    void SetUp() override
    {
        // The viewer only exists after WM_CREATE has been handled; until then window.viewer() is
        // null, so the ASSERT stops a test whose window failed to make one before v() dereferences
        // it.
        window.wndProc(WM_CREATE, 0, 0);
        ASSERT_NE(window.viewer(), nullptr);
    }
    // InitPageBusy is a static of TViewer, so a test that ends with it set would carry it into the
    // next test; it is cleared after each one.
    void TearDown() override { TViewer::InitPageBusy = false; }

    TViewer& v() { return *window.viewer(); }
    LRESULT send(unsigned msg, WPARAM w = 0, LPARAM l = 0) { return window.wndProc(msg, w, l); }

    std::string fax(const std::string& name, const std::vector<RasterPage>& pages)
    {
        return dir.write(name, kfx::buildApfFile(pages));
    }
    LRESULT load(const std::string& path)
    {
        // Only the address of the path's characters travels in LPARAM, so the string must stay
        // alive until wndProc returns, which it does here because the call is synchronous.
        return send(apw_ViewSetFile, 0, reinterpret_cast<LPARAM>(path.c_str()));
    }
    LRESULT setScale(std::uint32_t hm, std::uint32_t hd, std::uint32_t vm, std::uint32_t vd)
    {
        TScaleSettings s{hm, hd, vm, vd};
        // The settings live on this stack frame and are passed by address, so they are valid only
        // for the duration of this one send.
        return send(apw_ViewSetScale, 0, reinterpret_cast<LPARAM>(&s));
    }
    void key(unsigned vk) { send(WM_KEYDOWN, vk, 0); }
    // The messages the viewer posted to itself, delivered as a window's
    // event loop would.
    void deliverPosted()
    {
        while (!host.posted.empty()) {
            const Message m = host.posted.front();
            // Taking from the front delivers messages in the order they were posted; anything
            // posted while one is being handled is appended and still delivered before the loop
            // ends.
            host.posted.erase(host.posted.begin());
            send(m.msg, m.wParam, m.lParam);
        }
    }
};

// The desk's margin around the pages, in client pixels.
inline constexpr int kDesk = kfx::viewer::kDeskMargin;

} // namespace kfx::test
