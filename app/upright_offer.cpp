/*
 * Decides the turned-page offer from stored orientations, and detects orientations with a
 * one-process English PageRecognition whose results are cut down to the orientation. UprightOffer
 * is plain state: detected fills a map from page to orientation, offer reads it together with the
 * view's rotation, and reset empties it for another fax. OrientationReading only forwards ask,
 * stop and finished to its PageRecognition.
 */
#include "app/upright_offer.h"

#include "ocr/text_layer.h"

namespace kfx::app {

std::string turnedPageMessage(unsigned page, int shownTurn)
{
    // Any turn other than 90 or 180 is worded as counter-clockwise.
    const char* how = shownTurn == 90    ? "turned 90 degrees clockwise"
                      : shownTurn == 180 ? "upside down"
                                         : "turned 90 degrees counter-clockwise";
    return "Page " + std::to_string(page) + " appears to be " + how + ".";
}

void UprightOffer::reset()
{
    orientations_.clear();
    dismissed_ = false;
}

void UprightOffer::detected(unsigned page, int orientation)
{
    // A later detection of the same page replaces the earlier one.
    orientations_[page] = orientation;
}

std::optional<UprightOffer::Offer> UprightOffer::offer(unsigned page, int rotation) const
{
    const auto found = orientations_.find(page);
    if (dismissed_ || found == orientations_.end() || found->second < 0)
        return std::nullopt;
    // Brings any rotation into 0 to 359, negative ones too: -90 becomes 270.
    rotation = ((rotation % 360) + 360) % 360;
    const int upright = ocr::uprightTurn(found->second);
    if (upright == rotation)
        return std::nullopt;
    // The view's own turn adds to the page's: the message tells what is seen.
    const int shown = (found->second + rotation) % 360;
    return Offer{upright, turnedPageMessage(page, shown)};
}

OrientationReading::OrientationReading(Setup setup, Events events) : events_(std::move(events))
{
    PageRecognition::Setup reading;
    reading.fax = std::move(setup.fax);
    reading.recogniser = {"eng", true, 1, std::move(setup.program)};
    PageRecognition::Events relay;
    // Only the orientation goes on; the text and the fine flag are dropped.
    relay.page = [this](unsigned page, ocr::PageText text, bool) {
        if (events_.page)
            events_.page(page, text.orientation);
    };
    relay.failed = events_.failed;
    relay.done = events_.done;
    reading_ = std::make_unique<PageRecognition>(std::move(reading), std::move(relay));
}

OrientationReading::~OrientationReading()
{
    reading_.reset(); // its thread ends before the events it calls go
}

void OrientationReading::ask(unsigned page)
{
    reading_->ask({page});
}

void OrientationReading::stop()
{
    reading_->stop();
}

bool OrientationReading::finished() const
{
    return reading_->finished();
}

} // namespace kfx::app
