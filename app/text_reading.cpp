#include "app/text_reading.h"

#include "engine/unpacker.h"
#include "errors/exceptions.h"
#include "platform/error_codes.h"
#include "export/fax_pages.h"
#include "ocr/recognizer.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace kfx::app {

namespace {

constexpr std::int64_t kSaveEveryMs = 5000;

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

unsigned findProcesses()
{
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp((processors + 1) / 2, 1u, 4u);
}

std::vector<unsigned> TextReading::readingOrder(unsigned pages, unsigned first)
{
    std::vector<unsigned> order;
    if (pages == 0)
        return order;
    first = std::clamp(first, 1u, pages);
    for (unsigned p = first; p <= pages; ++p)
        order.push_back(p);
    for (unsigned p = 1; p < first; ++p)
        order.push_back(p);
    return order;
}

TextReading::TextReading(Setup setup, Events events) : setup_(std::move(setup)), events_(std::move(events))
{
    thread_ = std::thread([this] { run(); });
}

TextReading::~TextReading()
{
    stop();
    if (thread_.joinable())
        thread_.join();
}

void TextReading::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

bool TextReading::stopping()
{
    std::lock_guard lock(mutex_);
    return stopping_;
}

void TextReading::prefer(unsigned page)
{
    {
        std::lock_guard lock(mutex_);
        preferred_ = page;
    }
    changed_.notify_all();
}

void TextReading::save(bool force)
{
    ocr::FaxPageTexts copy;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_ || !key_ || setup_.cacheFolder.empty() || (!force && nowMs() - lastSave_ < kSaveEveryMs))
            return;
        copy = known_;
        dirty_ = false;
        lastSave_ = nowMs();
    }
    // A cache that cannot be written costs the next opening its reading only.
    ocr::savePageTexts(setup_.cacheFolder, *key_, setup_.pages, copy);
}

void TextReading::run()
{
    struct Finish {
        TextReading& self;
        ~Finish()
        {
            self.finished_ = true;
            if (self.events_.done)
                self.events_.done();
        }
    } finish{*this};

    std::unique_ptr<TUnpackFax> r;
    if (upInitFaxUnpacker(r, nullptr, nullptr) != 0) {
        if (events_.failed)
            events_.failed(ErrorMsg(ecOutOfMemory));
        return;
    }
    upOptionsOff(*r, ufYield); // no event pump off the window's thread

    // The pages kept from an earlier reading, at once.
    key_ = ocr::faxTextKey(setup_.fax, setup_.languages);
    lastSave_ = nowMs();
    if (key_ && !setup_.cacheFolder.empty()) {
        ocr::FaxPageTexts cached = ocr::loadPageTexts(setup_.cacheFolder, *key_, setup_.pages);
        for (auto& [number, text] : cached) {
            if (stopping())
                return;
            TPageHeaderRec header{};
            const bool fine = upGetPageHeader(r.get(), setup_.fax.c_str(), number, header) == 0 &&
                              (header.PageFlags & pfHighResolution) != 0;
            if (events_.page)
                events_.page(number, text, fine);
        }
        std::lock_guard lock(mutex_);
        known_ = std::move(cached);
    }
    std::vector<unsigned> order = readingOrder(setup_.pages, setup_.firstPage);
    order.erase(std::remove_if(order.begin(), order.end(), [&](unsigned p) { return known_.count(p) != 0; }),
                order.end());
    if (order.empty())
        return;

    const unsigned processes = std::max(1u, setup_.processes);
    std::unique_ptr<ocr::Recogniser> recogniser;
    try {
        recogniser = std::make_unique<ocr::Recogniser>(
            ocr::Recogniser::Options{setup_.languages, false, processes, setup_.program});
    } catch (const std::exception& e) {
        if (events_.failed)
            events_.failed(e.what());
        return;
    }

    const auto known = [&](unsigned page) {
        std::lock_guard lock(mutex_);
        return known_.count(page) != 0;
    };
    std::set<unsigned> started;
    for (std::size_t next = 0;;) {
        unsigned page = 0;
        {
            std::unique_lock lock(mutex_);
            // As many pages in the recogniser as it has processes.
            changed_.wait(lock, [&] { return stopping_ || inFlight_ < processes; });
            if (stopping_)
                break;
            if (preferred_ != 0 && preferred_ <= setup_.pages && known_.count(preferred_) == 0 &&
                started.count(preferred_) == 0)
                page = preferred_;
            preferred_ = 0;
        }
        while (page == 0 && next < order.size()) {
            if (started.count(order[next]) == 0 && !known(order[next]))
                page = order[next];
            ++next;
        }
        if (page == 0)
            break;
        started.insert(page);
        if (events_.reading)
            events_.reading(page);
        RasterPage raster;
        const int e = exporting::decodeStoredPage(*r, setup_.fax.c_str(), page, raster);
        if (e != 0) {
            // A page that does not decode has no text to find; it counts as read.
            ocr::PageText none;
            none.note = "the page could not be decoded";
            if (events_.page)
                events_.page(page, std::move(none), true);
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            ++inFlight_;
        }
        recogniser->submit(ocr::pictureOf(raster), [this, page, fine = raster.highResolution](ocr::PageText&& text) {
            {
                std::lock_guard lock(mutex_);
                // A page the recogniser failed on is read again next time.
                if (text.note != ocr::kRecogniserFailed) {
                    known_[page] = text;
                    dirty_ = true;
                }
            }
            if (events_.page)
                events_.page(page, std::move(text), fine);
            {
                std::lock_guard lock(mutex_);
                --inFlight_;
            }
            changed_.notify_all();
        });
        save(false);
    }
    // The pages in the recogniser finish; what was read is kept.
    recogniser->wait();
    recogniser.reset();
    save(true);
}

} // namespace kfx::app
