#include "app/page_thumbnails.h"

#include "engine/unpacker.h"
#include "platform/rgb_surface.h"
#include "printing/page_layout.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

namespace kfx::app {

QImage pageThumbnail(const std::string& fax, unsigned page, int width)
{
    std::unique_ptr<TUnpackFax> r;
    if (upInitFaxUnpacker(r, nullptr, nullptr) != 0)
        return {};
    upOptionsOff(*r, ufYield); // no events pumped off the window's thread
    TMemoryBitmapDesc desc;
    if (upUnpackPageToBitmap(*r, fax.c_str(), page, desc, true) != 0)
        return {};
    // The whole paper of the page just decoded, however far its black reaches.
    const printing::PaperSize paper = printing::pagePaper(r->PageHeader.PageFlags, static_cast<int>(desc.Width),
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

PageThumbnails::PageThumbnails(QWidget* parent) : QDockWidget("Pages", parent), list_(new QListWidget(this))
{
    setObjectName("PageThumbnails");
    list_->setObjectName("PageThumbnailList");
    list_->setViewMode(QListView::IconMode);
    list_->setFlow(QListView::TopToBottom);
    list_->setWrapping(false);
    list_->setMovement(QListView::Static);
    list_->setIconSize(QSize(kWidth, kWidth * 11 / 8));
    list_->setSpacing(4);
    list_->setUniformItemSizes(true);
    // As wide as a thumbnail and the list's scroll bar: the page keeps the room.
    list_->setFixedWidth(kWidth + 24 + list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    setWidget(list_);
    list_->installEventFilter(this);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (onPageChosen)
            onPageChosen(static_cast<unsigned>(list_->row(item)) + 1);
    });
}

bool PageThumbnails::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list_ || event->type() != QEvent::KeyPress || list_->count() == 0)
        return QDockWidget::eventFilter(watched, event);
    // The list's own keys would move only its highlight, away from the
    // page shown: here they page the fax, and the highlight follows.
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
        return QDockWidget::eventFilter(watched, event);
    const int count = list_->count();
    const int current = std::max(0, list_->currentRow());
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
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
    stop_ = false;
}

void PageThumbnails::setFax(const std::string& fax, unsigned pages)
{
    stopDrawing();
    ++generation_;
    drawn_ = 0;
    list_->clear();
    if (fax.empty())
        return;
    // Blank pages until each is drawn.
    QPixmap blank(list_->iconSize());
    blank.fill(Qt::white);
    for (unsigned p = 1; p <= pages; ++p)
        list_->addItem(new QListWidgetItem(QIcon(blank), QString::number(p)));
    const unsigned generation = generation_;
    worker_ = std::thread([this, fax, pages, generation] {
        for (unsigned p = 1; p <= pages && !stop_; ++p) {
            const QImage image = pageThumbnail(fax, p, kWidth);
            QMetaObject::invokeMethod(this, [this, generation, p, image] { drawnPage(generation, p, image); },
                                      Qt::QueuedConnection);
        }
    });
}

void PageThumbnails::drawnPage(unsigned generation, unsigned page, const QImage& image)
{
    if (generation != generation_ || page > static_cast<unsigned>(list_->count()))
        return; // a fax shown before
    ++drawn_;
    if (image.isNull())
        return;
    // Framed, so that white pages show on the panel.
    QPixmap framed(image.width() + 2, image.height() + 2);
    framed.fill(Qt::darkGray);
    QPainter painter(&framed);
    painter.drawImage(1, 1, image);
    painter.end();
    list_->item(static_cast<int>(page) - 1)->setIcon(QIcon(framed));
}

void PageThumbnails::setCurrent(unsigned page)
{
    if (page >= 1 && page <= static_cast<unsigned>(list_->count()))
        list_->setCurrentRow(static_cast<int>(page) - 1);
}

} // namespace kfx::app
