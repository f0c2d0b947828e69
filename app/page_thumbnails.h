// The side panel of page thumbnails: every page of the fax as a small
// picture, drawn on a thread of its own so that a long fax never holds up
// the window; the current page highlighted; a click goes to a page.
#pragma once

#include <QDockWidget>
#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QListWidget;

namespace kfx::app {

// A page's thumbnail, `width` pixels wide in the page's proportions: the
// share of black of each pixel's block as grey (the viewer's reduced
// drawing). Pages are drawn as the viewer shows them, normal-resolution
// pages doubled in height. A null image when the page cannot be decoded.
QImage pageThumbnail(const std::string& fax, unsigned page, int width);

class PageThumbnails : public QDockWidget {
public:
    explicit PageThumbnails(QWidget* parent = nullptr);
    ~PageThumbnails() override;

    // Lists the pages of `fax` (none for an empty name) and starts drawing
    // them in the background, first page first.
    void setFax(const std::string& fax, unsigned pages);
    // Highlights the page (from 1).
    void setCurrent(unsigned page);
    // Called with the page (from 1) the user clicks, or steps to with the
    // keys: the arrows and Page Up/Down a page, Home and End the ends,
    // Return the highlighted one. The highlight itself moves only when the
    // shown page does (setCurrent).
    std::function<void(unsigned)> onPageChosen;

    QListWidget* list() const { return list_; }
    // Pages drawn so far, for tests.
    unsigned drawn() const { return drawn_; }

    static constexpr int kWidth = 96;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopDrawing();
    void drawnPage(unsigned generation, unsigned page, const QImage& image);

    QListWidget* list_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    unsigned generation_ = 0; // which fax the pictures coming back belong to
    unsigned drawn_ = 0;
};

} // namespace kfx::app
