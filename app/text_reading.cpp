/*
 * Reads one fax's text in the background for Find on a PageRecognition, handing on the pages found
 * in the text cache first and then asking the recogniser for the rest. Each page worth keeping
 * goes into a map that is written back to the cache. On the reading's thread prepare runs first,
 * then pageRead for each page read and the done relay at the end; these and save share known_,
 * dirty_, key_ and lastSave_ under mutex_. Saving while pages arrive waits five seconds after the
 * last write, and the save at the end is forced.
 */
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
    // hardware_concurrency may report 0, taken as one processor; half, rounded up, is kept within
    // 1 to 4: 1 gives 1, 3 gives 2, 16 gives 4.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp((processors + 1) / 2, 1u, 4u);
}

std::vector<unsigned> TextReading::readingOrder(unsigned pages, unsigned first)
{
    std::vector<unsigned> order;
    if (pages == 0)
        return order;
    // An out-of-range first page is pulled into 1 to pages; e.g. pages 5 with first 3 give 3, 4,
    // 5, 1, 2.
    first = std::clamp(first, 1u, pages);
    for (unsigned p = first; p <= pages; ++p)
        order.push_back(p);
    for (unsigned p = 1; p < first; ++p)
        order.push_back(p);
    return order;
}

TextReading::TextReading(Setup setup, Events events) : setup_(std::move(setup)), events_(std::move(events))
{
    PageRecognition::Setup reading;
    reading.fax = setup_.fax;
    // At least one process, even when the setup asks for 0.
    reading.recogniser = {setup_.languages, false, std::max(1u, setup_.processes), setup_.program};
    reading.prepare = [this](PageRecognition& r) { prepare(r); };
    reading.endWhenAllRead = true;
    PageRecognition::Events relay;
    relay.page = [this](unsigned page, ocr::PageText text, bool fine) { pageRead(page, std::move(text), fine); };
    relay.reading = events_.reading;
    relay.failed = events_.failed;
    // Forced, so what is known is written even within five seconds of the last write.
    relay.done = [this] {
        save(true); // what was read is kept
        if (events_.done)
            events_.done();
    };
    reading_ = std::make_unique<PageRecognition>(std::move(reading), std::move(relay));
}

TextReading::~TextReading()
{
    reading_.reset(); // its thread ends before the members it uses go
}

void TextReading::stop()
{
    reading_->stop();
}

bool TextReading::finished() const
{
    return reading_->finished();
}

void TextReading::prefer(unsigned page)
{
    reading_->prefer(page);
}

void TextReading::save(bool force)
{
    ocr::FaxPageTexts copy;
    {
        std::lock_guard lock(mutex_);
        // Nothing is written when nothing changed, no key was made or there is no cache folder;
        // without force, also not within five seconds of the last write.
        if (!dirty_ || !key_ || setup_.cacheFolder.empty() || (!force && nowMs() - lastSave_ < kSaveEveryMs))
            return;
        // The map is copied under the lock and written after it is released, so pageRead on the
        // reading's thread does not wait for the disk.
        copy = known_;
        dirty_ = false;
        lastSave_ = nowMs();
    }
    // A cache that cannot be written costs the next opening its reading only.
    ocr::savePageTexts(setup_.cacheFolder, *key_, setup_.pages, copy);
}

void TextReading::prepare(PageRecognition& reading)
{
    // The pages kept from an earlier reading, at once.
    std::optional<ocr::FaxTextKey> key = ocr::faxTextKey(setup_.fax, setup_.languages);
    ocr::FaxPageTexts cached;
    if (key && !setup_.cacheFolder.empty()) {
        // Each cached page goes out through the page event before any recognition is asked for,
        // with stopping checked between pages.
        cached = ocr::loadPageTexts(setup_.cacheFolder, *key, setup_.pages);
        for (const auto& [number, text] : cached) {
            if (reading.stopping())
                return;
            TPageHeaderRec header{};
            // A page counts as fine only when its header is read (result 0) and has the
            // high-resolution flag; otherwise it is handed on as a normal page.
            const bool fine = upGetPageHeader(nullptr, setup_.fax.c_str(), number, header) == 0 &&
                              (header.PageFlags & pfHighResolution) != 0;
            if (events_.page)
                events_.page(number, text, fine);
        }
    }
    std::vector<unsigned> order = readingOrder(setup_.pages, setup_.firstPage);
    // Pages found in the cache are taken out of the order, so the recogniser reads only the pages
    // the cache lacks.
    std::erase_if(order, [&](unsigned p) { return cached.count(p) != 0; });
    {
        std::lock_guard lock(mutex_);
        key_ = std::move(key);
        known_ = std::move(cached);
        // lastSave_ starts now, so the first save without force comes at least five seconds after
        // the cache was loaded.
        lastSave_ = nowMs();
    }
    reading.ask(order);
}

void TextReading::pageRead(unsigned page, ocr::PageText text, bool fine)
{
    {
        std::lock_guard lock(mutex_);
        // A page the recogniser failed on is read again next time; one that
        // does not decode has nothing to keep.
        if (text.note != ocr::kRecogniserFailed && text.note != kPageNotDecoded) {
            known_[page] = text;
            dirty_ = true;
        }
    }
    // Called after the lock is let go, and with failed and undecoded pages too, which the map left
    // out.
    if (events_.page)
        events_.page(page, std::move(text), fine);
    // Writes only if five seconds have passed since the last write.
    save(false);
}

} // namespace kfx::app
