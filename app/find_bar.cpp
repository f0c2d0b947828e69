/*
 * Builds the find bar and hands its control to FaxFinder. The bar only forwards its buttons,
 * typing, Enter and Escape through four callbacks, which the finder sets when it is made and
 * clears when it is destroyed. For each fax, FaxFinder starts a background TextReading and tags
 * every one of its events with a generation number, then posts the event to its own thread; events
 * from a reading that was stopped are dropped. Each page's text goes into texts_, and refresh then
 * finds the matches again, sets the viewer's highlights and rewrites the status. next and previous
 * step from the page shown, and markedText collects the words inside the viewer's marked
 * rectangle.
 */
#include "app/find_bar.h"

#include "app/full_resolution_copy.h"
#include "ocr/page_cache.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace kfx::app {

// ---- The bar --------------------------------------------------------------------------------

FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("FindBar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(6);
    auto* label = new QLabel("Find:", this);
    layout->addWidget(label);
    Edit = new QLineEdit(this);
    Edit->setObjectName("FindEdit");
    Edit->setPlaceholderText("Words on the pages");
    Edit->setClearButtonEnabled(true);
    // The box is between 12 and 30 widths of "M" wide.
    Edit->setMinimumWidth(Edit->fontMetrics().horizontalAdvance("M") * 12);
    Edit->setMaximumWidth(Edit->fontMetrics().horizontalAdvance("M") * 30);
    label->setBuddy(Edit);
    layout->addWidget(Edit, 1);
    PreviousButton = new QPushButton("Previous", this);
    PreviousButton->setObjectName("FindPrevious");
    PreviousButton->setToolTip("The previous match (Shift+F3)");
    // The buttons never take focus, so clicking them leaves the cursor in the box.
    PreviousButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(PreviousButton);
    NextButton = new QPushButton("Next", this);
    NextButton->setObjectName("FindNext");
    NextButton->setToolTip("The next match (F3)");
    NextButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(NextButton);
    Status = new QLabel(this);
    Status->setObjectName("FindStatus");
    Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long message does not widen the window: it takes more lines.
    Status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Status->setWordWrap(true);
    layout->addWidget(Status, 2);
    CloseButton = new QToolButton(this);
    CloseButton->setObjectName("FindClose");
    CloseButton->setIcon(QIcon::fromTheme("window-close", style()->standardIcon(QStyle::SP_DialogCloseButton)));
    CloseButton->setAutoRaise(true);
    CloseButton->setToolTip("Close the find bar (Escape)");
    CloseButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(CloseButton);

    // Each callback is called only when it is set, so the bar works unconnected and after the
    // finder's destructor has cleared it.
    connect(PreviousButton, &QPushButton::clicked, this, [this] {
        if (onPrevious)
            onPrevious();
    });
    connect(NextButton, &QPushButton::clicked, this, [this] {
        if (onNext)
            onNext();
    });
    connect(CloseButton, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    // Every change of the text reaches onQuery at once, including a change made with the clear
    // button.
    connect(Edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (onQuery)
            onQuery(text);
    });
    // The filter sees Enter and Escape in the box before the line edit does.
    Edit->installEventFilter(this);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter || key->key() == Qt::Key_Escape) {
            // Taken here before any shortcut of the window's.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            // Escape closes, Shift+Enter goes back, and Enter goes forward. Returning true
            // consumes the key; every other key passes through.
            const std::function<void()>& act =
                key->key() == Qt::Key_Escape ? onClose : (key->modifiers() & Qt::ShiftModifier) ? onPrevious : onNext;
            if (act)
                act();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The finder -----------------------------------------------------------------------------

FaxFinder::FaxFinder(DUdaDidOvirer& viewer, FindBar& bar, QObject* parent)
    : QObject(parent), viewer_(viewer), bar_(bar)
{
    // The bar is held by reference and must outlive the finder; the destructor clears these
    // callbacks again.
    bar_.onNext = [this] { next(); };
    bar_.onPrevious = [this] { previous(); };
    bar_.onClose = [this] { close(); };
    bar_.onQuery = [this](const QString& q) { queryChanged(q); };
}

FaxFinder::~FaxFinder()
{
    bar_.onNext = bar_.onPrevious = bar_.onClose = nullptr;
    bar_.onQuery = nullptr;
    // The readings' events reach this object until they are gone.
    reading_.reset();
    retiring_.clear();
}

bool FaxFinder::isOpen() const
{
    return bar_.isVisible();
}

void FaxFinder::open()
{
    bar_.show();
    bar_.Edit->setFocus(Qt::ShortcutFocusReason);
    bar_.Edit->selectAll();
    // A fax not read yet is read now; one whose reading could not start is
    // tried again (the recogniser may have been installed since).
    if (!viewer_.FileName().empty() && (fax_ != viewer_.FileName() || !reading_ || !failed_.empty()))
        startReading();
    // Puts back the highlights that close() removed, without moving the view.
    showHighlights(false);
    showStatus();
}

void FaxFinder::close()
{
    bar_.hide();
    viewer_.SetHighlights({});
    viewer_.setFocus();
}

void FaxFinder::faxChanged()
{
    // Also the same fax opened again: the viewer let go of its highlights,
    // and the file may have changed (the cache knows it if not).
    stopReading();
    // The query itself is kept: update with the emptied texts clears the matches, and goToFirst_
    // then carries the query over to the new fax.
    fax_.clear();
    texts_.clear();
    fine_.clear();
    failed_.clear();
    matches_.update(texts_);
    currentHighlight_.reset();
    viewer_.SetHighlights({});
    // An open bar goes on with the new fax, its query going to the first
    // match found there.
    goToFirst_ = !matches_.query().empty();
    if (isOpen() && !viewer_.FileName().empty())
        startReading();
    refresh();
}

void FaxFinder::setLanguages(const std::string& languages)
{
    if (languages == languages_)
        return;
    languages_ = languages;
    // Only the languages are stored when no fax is read or the viewer shows another one; otherwise
    // the fax is read again in the new languages at once.
    if (fax_.empty() || fax_ != viewer_.FileName())
        return; // the next reading takes them
    startReading();
    refresh();
}

void FaxFinder::pageShown(unsigned page)
{
    if (reading_)
        reading_->prefer(page);
}

void FaxFinder::stopReading()
{
    // Raising the generation makes every queued event of an earlier reading fail its check. The
    // stopped reading is kept in retiring_ until it reports that it has finished.
    ++generation_;
    if (reading_) {
        reading_->stop();
        retiring_.push_back(std::move(reading_));
    }
    readingDone_ = false;
    readingPage_ = 0;
}

void FaxFinder::startReading()
{
    stopReading();
    fax_ = viewer_.FileName();
    const unsigned pages = viewer_.NumPages();
    // One slot per page, empty until that page is read. fine_ starts as true for every page.
    texts_.assign(pages, std::nullopt);
    fine_.assign(pages, true);
    failed_.clear();
    TextReading::Setup setup;
    setup.fax = fax_;
    setup.pages = pages;
    setup.firstPage = viewer_.ActivePage();
    setup.languages = languages_;
    setup.program = program_;
    setup.processes = findProcesses();
    setup.cacheFolder = cacheFolder_.empty() ? ocr::textCacheFolder() : cacheFolder_;
    // Captured by value, so each event carries the generation of the reading that sent it.
    const unsigned generation = generation_;
    TextReading::Events events;
    // Each event comes to the window's thread; one of an earlier reading
    // finds another generation and is dropped.
    events.page = [this, generation](unsigned page, ocr::PageText text, bool fine) {
        QMetaObject::invokeMethod(
            this, [this, generation, page, text = std::move(text), fine]() mutable {
                pageRead(generation, page, std::move(text), fine);
            },
            Qt::QueuedConnection);
    };
    events.reading = [this, generation](unsigned page) {
        QMetaObject::invokeMethod(
            this, [this, generation, page] {
                if (generation != generation_)
                    return;
                readingPage_ = page;
                showStatus();
            },
            Qt::QueuedConnection);
    };
    events.failed = [this, generation](const std::string& message) {
        QMetaObject::invokeMethod(
            this, [this, generation, message] {
                if (generation != generation_)
                    return;
                failed_ = message;
                showStatus();
            },
            Qt::QueuedConnection);
    };
    events.done = [this, generation] {
        QMetaObject::invokeMethod(
            this, [this, generation] {
                // The readings stopped before are let go once done.
                std::erase_if(retiring_, [](const std::unique_ptr<TextReading>& r) { return r->finished(); });
                if (generation != generation_)
                    return;
                readingDone_ = true;
                showStatus();
            },
            Qt::QueuedConnection);
    };
    // The status shows the first page being read before any event arrives.
    readingPage_ = setup.firstPage;
    reading_ = std::make_unique<TextReading>(std::move(setup), std::move(events));
}

void FaxFinder::pageRead(unsigned generation, unsigned page, ocr::PageText text, bool fine)
{
    // Pages are numbered from 1: page 3 goes into slot 2. Stale events and page numbers out of
    // range are ignored.
    if (generation != generation_ || page == 0 || page > texts_.size())
        return;
    texts_[page - 1] = std::move(text);
    fine_[page - 1] = fine;
    refresh();
}

void FaxFinder::queryChanged(const QString& query)
{
    matches_.setQuery(query.toStdString(), texts_);
    // A non-empty query arms the jump to its first match; an empty query disarms it.
    goToFirst_ = !matches_.query().empty();
    refresh();
}

void FaxFinder::refresh()
{
    matches_.update(texts_);
    // A query typed goes to its first match from the page shown, as soon as
    // there is one.
    if (goToFirst_ && !matches_.current() && !matches_.matches().empty() && isOpen()) {
        goToFirst_ = false;
        matches_.next(viewer_.ActivePage());
        showHighlights(true);
    } else {
        showHighlights(false);
    }
    showStatus();
}

void FaxFinder::showHighlights(bool reveal)
{
    // The list is built from scratch each time. currentHighlight_ is the list index of the current
    // match's first box: if match 0 has two boxes and match 1 is current, it is 2.
    std::vector<viewer::TextHighlight> list;
    currentHighlight_.reset();
    if (isOpen()) {
        const std::vector<FoundMatch>& found = matches_.matches();
        for (std::size_t i = 0; i < found.size(); ++i) {
            const FoundMatch& m = found[i];
            const bool current = matches_.current() == i;
            if (current)
                currentHighlight_ = list.size();
            for (const PageBox& b : matchBoxes(*texts_[m.page - 1], m, fine_[m.page - 1]))
                list.push_back({m.page, b.left, b.top, b.right, b.bottom, current});
        }
    }
    viewer_.SetHighlights(std::move(list));
    // matchPage_ records where the view landed, which step() uses to tell whether the reader has
    // since turned the page.
    if (reveal && currentHighlight_) {
        const std::size_t index = *currentHighlight_;
        viewer_.ShowHighlight(index);
        matchPage_ = viewer_.ActivePage();
        // A page turned to may be laid out again once the window has fitted
        // it: the match is looked for again then.
        QMetaObject::invokeMethod(
            this, [this, index] {
                // Only if the same highlight is still the current one when the queued call runs.
                if (currentHighlight_ == index) {
                    viewer_.ShowHighlight(index);
                    matchPage_ = viewer_.ActivePage();
                }
            },
            Qt::QueuedConnection);
    }
}

void FaxFinder::showStatus()
{
    QString text;
    // A failure message takes the place of the match count.
    if (!failed_.empty()) {
        text = QString::fromStdString(failed_);
    } else {
        ReadingState state;
        state.reading = reading_ && !readingDone_;
        state.page = readingPage_;
        state.pages = static_cast<unsigned>(texts_.size());
        text = QString::fromStdString(findStatus(bar_.Edit->text().toStdString(), matches_.matches().size(),
                                                 matches_.current(), state));
    }
    bar_.Status->setText(text);
    bar_.Status->setToolTip(text);
    const bool any = !matches_.matches().empty();
    bar_.NextButton->setEnabled(any);
    bar_.PreviousButton->setEnabled(any);
    // Without the recogniser the steps have nothing to go to: the message
    // takes their room.
    const bool steps = any || failed_.empty();
    bar_.NextButton->setVisible(steps);
    bar_.PreviousButton->setVisible(steps);
}

void FaxFinder::step(bool forward)
{
    // The first Next or Previous on a closed bar only opens it, unless the box already holds text;
    // with text, it steps as well.
    if (!isOpen()) {
        open();
        if (bar_.Edit->text().isEmpty())
            return;
    }
    if (viewer_.FileName().empty())
        return;
    goToFirst_ = false;
    const unsigned page = viewer_.ActivePage();
    // Turned to another page since the last match shown: the steps go on
    // from the page shown, as the reader would expect.
    if (matches_.current() && page != matchPage_)
        matches_.forgetCurrent();
    const std::optional<std::size_t> at = forward ? matches_.next(page) : matches_.previous(page);
    // When there is no match in that direction, it beeps and moves nothing.
    if (!at) {
        QApplication::beep();
        showStatus();
        return;
    }
    showHighlights(true);
    showStatus();
}

void FaxFinder::next()
{
    step(true);
}

void FaxFinder::previous()
{
    step(false);
}

std::string FaxFinder::markedText() const
{
    const TViewer* v = viewer_.Viewer();
    // Gives an empty result unless something is marked on the very fax whose text was read.
    if (!v || !v->Marked || viewer_.FileName() != fax_ || fax_.empty())
        return {};
    // A MarkPage of 0 means the mark is on the current page.
    const unsigned page = v->MarkPage != 0 ? v->MarkPage : v->CurPage;
    if (page == 0 || page > texts_.size() || !texts_[page - 1] || page > v->Pages.size())
        return {};
    const TMemoryBitmapDesc& entry = v->Pages[page - 1];
    // The mark's screen rectangle is turned into image pixels through the viewer's scale factors.
    const ImageArea area = markedImageArea(v->MarkRect.left, v->MarkRect.top, v->MarkRect.right,
                                           v->MarkRect.bottom, {v->HMult, v->HDiv, v->VMult, v->VDiv},
                                           entry.Width, entry.Height);
    if (area.empty())
        return {};
    // The right and bottom edges are computed in 64 bits, so left + width cannot overflow.
    const ImageRect mark{area.left, area.top, std::int64_t{area.left} + area.width,
                         std::int64_t{area.top} + area.height};
    const ocr::PageText& text = *texts_[page - 1];
    // A word counts when its box, mapped to image coordinates, lies in the mark as wordInMark
    // decides. Words whose box cannot be mapped are left out.
    return wordsText(text, [&](std::size_t i) {
        const PageBox b = storedBox(text.words[i], fine_[page - 1]);
        viewer::DeskRect image;
        if (!v->imageRectOf(page, b.left, b.top, b.right, b.bottom, image))
            return false;
        return wordInMark({image.left, image.top, image.right(), image.bottom()}, mark);
    });
}

} // namespace kfx::app
