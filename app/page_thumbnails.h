// The side panel of page thumbnails: every page of the fax listed, the
// pictures drawn on a thread of their own as the list shows them, so that a
// long fax never holds up the window; the current page highlighted; a click
// goes to a page. Only the pages in sight are drawn, and only a budget of
// pictures is kept: a fax of 10,000 pages costs the panel no more than one
// of 100.
#pragma once

#include "viewer/page_cache.h"

#include <QDockWidget>
#include <QImage>
#include <QPixmap>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

class QListView;
struct TUnpackFax;

namespace kfx::app {

// A page's thumbnail, `width` pixels wide in the page's proportions: the
// share of black of each pixel's block as grey (the viewer's reduced
// drawing). Pages are drawn as the viewer shows them, normal-resolution
// pages doubled in height. A null image when the page cannot be decoded.
QImage pageThumbnail(const std::string& fax, unsigned page, int width);
// The same with an unpacker of the caller's, whose index of the fax's
// pages serves the next page asked for.
QImage pageThumbnail(TUnpackFax& unpacker, const std::string& fax, unsigned page, int width);

class ThumbnailModel;

class PageThumbnails : public QDockWidget {
public:
    explicit PageThumbnails(QWidget* parent = nullptr);
    ~PageThumbnails() override;

    // Lists the pages of `fax` (none for an empty name); their pictures are
    // drawn in the background as the list shows them.
    void setFax(const std::string& fax, unsigned pages);
    // Highlights the page (from 1).
    void setCurrent(unsigned page);
    // Called with the page (from 1) the user clicks, or steps to with the
    // keys: the arrows and Page Up/Down a page, Home and End the ends,
    // Return the highlighted one. The highlight itself moves only when the
    // shown page does (setCurrent).
    std::function<void(unsigned)> onPageChosen;

    QListView* list() const { return list_; }
    // Pages drawn so far, for tests.
    unsigned drawn() const { return drawn_; }
    // The pictures kept, and their bytes; at most the budget's worth stays
    // (the pictures shown last).
    std::size_t picturesHeld() const { return pictures_.size(); }
    std::size_t bytesHeld() const { return held_.bytes(); }
    std::size_t budget() const { return held_.budget(); }
    void setBudget(std::size_t bytes);

    static constexpr int kWidth = 96;
    // About 80 pictures of A4 pages, far more than the panel shows at once.
    static constexpr std::size_t kDefaultBudget = std::size_t{4} << 20;
    // Pages asked for and not yet drawn: the latest are drawn first, and
    // the oldest forgotten (scrolled past) beyond this many.
    static constexpr std::size_t kMostWanted = 64;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ThumbnailModel;
    void stopDrawing();
    // The picture of a page for the list: drawn, else blank (and asked for).
    QPixmap picture(unsigned page);
    void drawnPage(unsigned generation, unsigned page, const QImage& image);
    void drawPages(std::string fax, unsigned generation);
    void evict();

    QListView* list_;
    ThumbnailModel* model_;
    QPixmap blank_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<unsigned> wanted_; // guarded by mutex_; the latest at the back
    bool stop_ = false;           // guarded by mutex_
    std::unordered_set<unsigned> asked_; // the window's: asked for, not yet drawn
    std::unordered_map<unsigned, QPixmap> pictures_;
    kfx::viewer::PageCache held_{kDefaultBudget};
    unsigned generation_ = 0; // which fax the pictures coming back belong to
    unsigned drawn_ = 0;
};

} // namespace kfx::app
