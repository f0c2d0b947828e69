#include "app/upright_offer.h"

#include "engine/unpacker.h"
#include "export/fax_pages.h"
#include "ocr/recognizer.h"
#include "ocr/text_layer.h"

#include <memory>

namespace kfx::app {

std::string turnedPageMessage(unsigned page, int shownTurn)
{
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
    orientations_[page] = orientation;
}

std::optional<UprightOffer::Offer> UprightOffer::offer(unsigned page, int rotation) const
{
    const auto found = orientations_.find(page);
    if (dismissed_ || found == orientations_.end() || found->second < 0)
        return std::nullopt;
    rotation = ((rotation % 360) + 360) % 360;
    const int upright = ocr::uprightTurn(found->second);
    if (upright == rotation)
        return std::nullopt;
    // The view's own turn adds to the page's: the message tells what is seen.
    const int shown = (found->second + rotation) % 360;
    return Offer{upright, turnedPageMessage(page, shown)};
}

OrientationReading::OrientationReading(Setup setup, Events events)
    : setup_(std::move(setup)), events_(std::move(events))
{
    thread_ = std::thread([this] { run(); });
}

OrientationReading::~OrientationReading()
{
    stop();
    thread_.join();
}

void OrientationReading::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

void OrientationReading::ask(unsigned page)
{
    {
        std::lock_guard lock(mutex_);
        if (!asked_.insert(page).second)
            return;
        queue_.push_back(page);
    }
    changed_.notify_all();
}

void OrientationReading::run()
{
    struct Finish {
        OrientationReading& self;
        ~Finish()
        {
            self.finished_ = true;
            if (self.events_.done)
                self.events_.done();
        }
    } finish{*this};
    std::unique_ptr<TUnpackFax> r;
    std::unique_ptr<ocr::Recogniser> recogniser;
    for (;;) {
        unsigned page = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            page = queue_.front();
            queue_.pop_front();
        }
        // Started with the first page, off the window's thread: the
        // process takes a moment to load its data.
        if (!recogniser) {
            try {
                recogniser = std::make_unique<ocr::Recogniser>(
                    ocr::Recogniser::Options{"eng", true, 1, setup_.program});
            } catch (const std::exception& e) {
                if (events_.failed)
                    events_.failed(e.what());
                return;
            }
            if (upInitFaxUnpacker(r, nullptr, nullptr) != 0)
                return;
            upOptionsOff(*r, ufYield); // no event pump off the window's thread
        }
        RasterPage raster;
        int orientation = -1;
        if (exporting::decodeStoredPage(*r, setup_.fax.c_str(), page, raster) == 0)
            orientation = recogniser->recognise(ocr::pictureOf(raster)).orientation;
        if (events_.page)
            events_.page(page, orientation);
    }
}

} // namespace kfx::app
