#include "app/page_thumbnails.h"

#include "engine/unpacker.h"
#include "platform/rgb_surface.h"
#include "printing/page_layout.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QKeyEvent>
#include <QListView>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QStyle>

#include <algorithm>

namespace kfx::app {

QImage pageThumbnail(const std::string& fax, unsigned page, int width)
{
    std::unique_ptr<TUnpackFax> r;
    if (upInitFaxUnpacker(r, nullptr, nullptr) != 0)
        return {};
    upOptionsOff(*r, ufYield); // no events pumped off the window's thread
    return pageThumbnail(*r, fax, page, width);
}

QImage pageThumbnail(TUnpackFax& r, const std::string& fax, unsigned page, int width)
{
    TMemoryBitmapDesc desc;
    if (upUnpackPageToBitmap(r, fax.c_str(), page, desc, true) != 0)
        return {};
    // The whole paper of the page just decoded, however far its black reaches.
    const printing::PaperSize paper = printing::pagePaper(r.PageHeader.PageFlags, static_cast<int>(desc.Width),
                                                          static_cast<int>(desc.Height));
    const unsigned pageWidth = static_cast<unsigned>(paper.width);
    const unsigned pageHeight = static_cast<unsigned>(std::max(1, paper.height));
    const int height = std::max(1, static_cast<int>(std::int64_t{pageHeight} * width / pageWidth));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (desc.Bitmap) {
        platform::RgbSurface surface{reinterpret_cast<platform::Rgb*>(image.bits()), width, height,
                                     static_cast<int>(image.bytesPerLine() / 4)};
        const int drawnWidth = std::max(1, static_cast<int>(std::int64_t{desc.Width} * width / pageWidth));
        platform::drawMonoShaded(surface, {0, 0, std::min(width, drawnWidth), height}, *desc.Bitmap, 0, 0,
                                 {static_cast<unsigned>(width), pageWidth},
                                 {static_cast<unsigned>(height), pageHeight}, 0x000000, 0xFFFFFF);
    }
    return image;
}

// The list's rows: a page each, its picture asked of the panel as the list
// paints it. Nothing is kept per row.
// Draws a chosen page as it is: its label shows the choice, as document
// viewers do, instead of the page tinted with the highlight colour.
class UntintedPages : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QPixmap page = option->icon.pixmap(option->decorationSize);
        if (page.isNull())
            return;
        QIcon icon;
        icon.addPixmap(page, QIcon::Normal);
        icon.addPixmap(page, QIcon::Selected);
        option->icon = icon;
    }
};

class ThumbnailModel : public QAbstractListModel {
public:
    explicit ThumbnailModel(PageThumbnails& panel) : QAbstractListModel(&panel), panel_(panel) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows_)
            return {};
        const unsigned page = static_cast<unsigned>(index.row()) + 1;
        if (role == Qt::DisplayRole)
            return QString::number(page);
        if (role == Qt::DecorationRole)
            return panel_.picture(page);
        return {};
    }

    void setRows(int rows)
    {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }

    void changed(int row) { emit dataChanged(index(row), index(row), {Qt::DecorationRole}); }

private:
    PageThumbnails& panel_;
    int rows_ = 0;
};

PageThumbnails::PageThumbnails(QWidget* parent) : QDockWidget("Pages", parent), list_(new QListView(this))
{
    setObjectName("PageThumbnails");
    model_ = new ThumbnailModel(*this);
    list_->setObjectName("PageThumbnailList");
    list_->setModel(model_);
    list_->setItemDelegate(new UntintedPages(list_));
    list_->setViewMode(QListView::IconMode);
    list_->setFlow(QListView::TopToBottom);
    list_->setWrapping(false);
    list_->setMovement(QListView::Static);
    list_->setIconSize(QSize(kWidth, kWidth * 11 / 8));
    list_->setSpacing(4);
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // As wide as a thumbnail and the list's scroll bar: the page keeps the room.
    list_->setFixedWidth(kWidth + 24 + list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    setWidget(list_);
    list_->installEventFilter(this);
    // Blank pages until each is drawn.
    blank_ = QPixmap(list_->iconSize());
    blank_.fill(Qt::white);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (onPageChosen && index.isValid())
            onPageChosen(static_cast<unsigned>(index.row()) + 1);
    });
}

bool PageThumbnails::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list_ || event->type() != QEvent::KeyPress || model_->rowCount({}) == 0)
        return QDockWidget::eventFilter(watched, event);
    // The list's own keys would move only its highlight, away from the
    // page shown: here they page the fax, and the highlight follows.
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
        return QDockWidget::eventFilter(watched, event);
    const int count = model_->rowCount({});
    const int current = std::max(0, list_->currentIndex().row());
    int row = -1;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_PageUp: row = std::max(0, current - 1); break;
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_PageDown: row = std::min(count - 1, current + 1); break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: row = current; break;
    default: return QDockWidget::eventFilter(watched, event);
    }
    if (onPageChosen)
        onPageChosen(static_cast<unsigned>(row) + 1);
    return true;
}

PageThumbnails::~PageThumbnails()
{
    stopDrawing();
}

void PageThumbnails::stopDrawing()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        wanted_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    stop_ = false;
}

void PageThumbnails::setFax(const std::string& fax, unsigned pages)
{
    stopDrawing();
    ++generation_;
    drawn_ = 0;
    asked_.clear();
    pictures_.clear();
    held_.clear();
    model_->setRows(fax.empty() ? 0 : static_cast<int>(pages));
    if (fax.empty())
        return;
    worker_ = std::thread(&PageThumbnails::drawPages, this, fax, generation_);
}

void PageThumbnails::drawPages(std::string fax, unsigned generation)
{
    // One unpacker for the fax: its index of the pages found so far serves
    // every page after, so a page far down is not sought from the start.
    std::unique_ptr<TUnpackFax> r;
    if (upInitFaxUnpacker(r, nullptr, nullptr) == 0)
        upOptionsOff(*r, ufYield); // no events pumped off the window's thread
    for (;;) {
        unsigned page = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !wanted_.empty(); });
            if (stop_)
                return;
            page = wanted_.back();
            wanted_.pop_back();
        }
        const QImage image = r ? pageThumbnail(*r, fax, page, kWidth) : QImage();
        QMetaObject::invokeMethod(this, [this, generation, page, image] { drawnPage(generation, page, image); },
                                  Qt::QueuedConnection);
    }
}

QPixmap PageThumbnails::picture(unsigned page)
{
    const auto found = pictures_.find(page);
    if (found != pictures_.end()) {
        held_.touch(page);
        return found->second;
    }
    if (asked_.insert(page).second) {
        {
            const std::lock_guard lock(mutex_);
            wanted_.push_back(page);
            // Pages scrolled past long ago are not drawn: asked again if
            // shown again.
            while (wanted_.size() > kMostWanted) {
                asked_.erase(wanted_.front());
                wanted_.pop_front();
            }
        }
        wake_.notify_one();
    }
    return blank_;
}

void PageThumbnails::drawnPage(unsigned generation, unsigned page, const QImage& image)
{
    if (generation != generation_ || page > static_cast<unsigned>(model_->rowCount({})))
        return; // a fax shown before
    ++drawn_;
    asked_.erase(page);
    if (image.isNull()) {
        // A page that cannot be decoded stays blank, and is not asked again.
        pictures_[page] = blank_;
        held_.add(page, static_cast<std::size_t>(blank_.width()) * static_cast<std::size_t>(blank_.height()) * 4);
    } else {
        // Framed, so that white pages show on the panel.
        QPixmap framed(image.width() + 2, image.height() + 2);
        framed.fill(Qt::darkGray);
        QPainter painter(&framed);
        painter.drawImage(1, 1, image);
        painter.end();
        const auto bytes = static_cast<std::size_t>(framed.width()) * static_cast<std::size_t>(framed.height()) *
                           static_cast<std::size_t>(std::max(1, framed.depth() / 8));
        pictures_[page] = std::move(framed);
        held_.add(page, bytes);
    }
    evict();
    model_->changed(static_cast<int>(page) - 1);
}

void PageThumbnails::evict()
{
    for (const unsigned page : held_.evict({}))
        pictures_.erase(page);
}

void PageThumbnails::setBudget(std::size_t bytes)
{
    held_.setBudget(bytes);
    evict();
}

void PageThumbnails::setCurrent(unsigned page)
{
    if (page >= 1 && page <= static_cast<unsigned>(model_->rowCount({})))
        list_->setCurrentIndex(model_->index(static_cast<int>(page) - 1));
}

} // namespace kfx::app
