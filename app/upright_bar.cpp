/*
 * Builds the offer bar and wires it to a watcher that runs an orientation reading for the fax in
 * the viewer, asks it for each page shown and shows or hides the bar from UprightOffer's answer.
 * Results arrive on the reading's thread and are posted to this object's thread, where the
 * generation number that faxChanged raises discards results from an earlier fax. A reading
 * replaced by faxChanged is stopped and parked in retiring_ until a done event finds it finished.
 * refresh is where the offer is read, the bar set and a change reported.
 */
#include "app/upright_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kfx::app {

UprightBar::UprightBar(QWidget* parent) : QFrame(parent)
{
    setObjectName("UprightBar");
    // An information bar's quiet colours, whatever the style.
    setStyleSheet("#UprightBar { background: #fff4c8; border-bottom: 1px solid #d8c47a; }"
                  " #UprightBar QLabel { color: black; }");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 6, 3);
    layout->setSpacing(6);
    Message = new QLabel(this);
    Message->setObjectName("UprightMessage");
    // An ignored width hint lets a long message wrap instead of widening the bar.
    Message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Message->setWordWrap(true);
    layout->addWidget(Message, 1);
    ShowButton = new QPushButton("Show Upright", this);
    ShowButton->setObjectName("UprightShow");
    ShowButton->setFocusPolicy(Qt::NoFocus); // the keys keep paging the fax
    layout->addWidget(ShowButton);
    DismissButton = new QPushButton("Dismiss", this);
    DismissButton->setObjectName("UprightDismiss");
    DismissButton->setToolTip("No more of this for this fax");
    DismissButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(DismissButton);
}

UprightWatcher::UprightWatcher(DUdaDidOvirer& viewer, UprightBar& bar, QObject* parent)
    : QObject(parent), viewer_(viewer), bar_(bar)
{
    connect(bar_.ShowButton, &QPushButton::clicked, this, [this] { showUpright(); });
    connect(bar_.DismissButton, &QPushButton::clicked, this, [this] { dismiss(); });
}

UprightWatcher::~UprightWatcher()
{
    // The readings' events reach this object until they are gone.
    reading_.reset();
    retiring_.clear();
}

void UprightWatcher::faxChanged()
{
    // Results still queued from the previous fax carry the old generation and are dropped in the
    // lambda below.
    ++generation_;
    if (reading_) {
        // Let go once its page is through, so that the window never waits on it.
        reading_->stop();
        // The stopped reading stays alive in retiring_, since destroying it would wait for its
        // page.
        retiring_.push_back(std::move(reading_));
    }
    // Forgets the orientations known and any dismissal.
    offer_.reset();
    if (!viewer_.FileName().empty() && viewer_.NumPages() > 0) {
        const unsigned generation = generation_;
        OrientationReading::Events events;
        events.page = [this, generation](unsigned page, int orientation) {
            QMetaObject::invokeMethod(
                this, [this, generation, page, orientation] {
                    // Runs on this object's thread; a result for a fax no longer shown is ignored.
                    if (generation != generation_)
                        return;
                    offer_.detected(page, orientation);
                    refresh();
                },
                Qt::QueuedConnection);
        };
        // No recogniser, no offers: nothing to say.
        events.done = [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Removes every retiring reading that has finished, not only the one whose
                    // done came; the current reading_ is never in this list.
                    std::erase_if(retiring_,
                                  [](const std::unique_ptr<OrientationReading>& r) { return r->finished(); });
                },
                Qt::QueuedConnection);
        };
        reading_ = std::make_unique<OrientationReading>(OrientationReading::Setup{viewer_.FileName(), program_},
                                                        std::move(events));
        // The page on show is detected first.
        reading_->ask(viewer_.ActivePage());
    }
    refresh();
}

void UprightWatcher::pageShown(unsigned page)
{
    // Page 0 is not asked for.
    if (reading_ && page > 0)
        reading_->ask(page);
    refresh();
}

void UprightWatcher::showUpright()
{
    if (shown_ && onShowUpright)
        onShowUpright(shown_->rotation);
}

void UprightWatcher::dismiss()
{
    offer_.dismiss();
    refresh();
}

void UprightWatcher::refresh()
{
    std::optional<UprightOffer::Offer> now;
    if (!viewer_.FileName().empty())
        now = offer_.offer(viewer_.ActivePage(), static_cast<int>(viewer_.Rotation()) * 90);
    if (now)
        bar_.Message->setText(QString::fromStdString(now->message));
    bar_.setVisible(now.has_value());
    // onOfferChanged fires only when the offer differs from the one shown, in rotation or message.
    if (now != shown_) {
        shown_ = std::move(now);
        if (onOfferChanged)
            onOfferChanged();
    }
}

} // namespace kfx::app
