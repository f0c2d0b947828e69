/*
 * Reads the text of a fax's pages on a worker thread that the constructor starts. `ask` queues
 * pages, `prefer` moves one page ahead, and `run` decodes each page and submits it to the
 * recogniser, reporting through the events. A mutex guards the queue, the asked and started sets,
 * the preferred page and the count in flight. A condition variable wakes the thread whenever any
 * of these or the stop flag changes. The destructor stops and joins the thread.
 */
#include "app/page_recognition.h"

#include "engine/unpacker.h"
#include "errors/exceptions.h"
#include "export/fax_pages.h"
#include "platform/error_codes.h"

#include <algorithm>
#include <memory>

namespace kfx::app {

PageRecognition::PageRecognition(Setup setup, Events events) : setup_(std::move(setup)), events_(std::move(events))
{
    // The members are set before the body runs, so `run` already finds `setup_` and `events_`
    // filled.
    thread_ = std::thread([this] { run(); });
}

PageRecognition::~PageRecognition()
{
    // Stopping first wakes `run` from its wait; without it, the join could block on a thread idle
    // for work.
    stop();
    if (thread_.joinable())
        thread_.join();
}

void PageRecognition::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

bool PageRecognition::stopping()
{
    std::lock_guard lock(mutex_);
    return stopping_;
}

void PageRecognition::ask(const std::vector<unsigned>& pages)
{
    {
        std::lock_guard lock(mutex_);
        // `asked_` queues each page only once across calls: ask({2,3}) then ask({3,4}) queues 2,
        // 3, 4.
        for (const unsigned page : pages)
            if (asked_.insert(page).second)
                queue_.push_back(page);
    }
    changed_.notify_all();
}

void PageRecognition::prefer(unsigned page)
{
    {
        std::lock_guard lock(mutex_);
        preferred_ = page;
    }
    changed_.notify_all();
}

unsigned PageRecognition::nextPage()
{
    // Called with the mutex held; 0 means no page. Example: queue 1,2,3 and preferred 3 gives 3,
    // then 1, then 2, and 3 is popped unused as already started.
    unsigned page = 0;
    if (preferred_ != 0 && asked_.count(preferred_) != 0 && started_.count(preferred_) == 0)
        page = preferred_;
    // A preference serves one pick only, taken or not.
    preferred_ = 0;
    while (page == 0 && !queue_.empty()) {
        if (started_.count(queue_.front()) == 0)
            page = queue_.front();
        queue_.pop_front();
    }
    if (page != 0)
        started_.insert(page);
    return page;
}

void PageRecognition::run()
{
    struct Finish {
        PageRecognition& self;
        std::unique_ptr<ocr::Recogniser> recogniser;
        ~Finish()
        {
            // The pages in the recogniser finish before the reading is done.
            if (recogniser)
                recogniser->wait();
            recogniser.reset();
            // Set only after `wait`, so every submitted page has reported before `done` fires,
            // even on an early return.
            self.finished_ = true;
            if (self.events_.done)
                self.events_.done();
        }
    } finish{*this, nullptr};

    std::unique_ptr<TUnpackFax> r;
    if (upInitFaxUnpacker(r, nullptr, nullptr) != 0) {
        if (events_.failed)
            events_.failed(ErrorMsg(ecOutOfMemory));
        return;
    }
    upOptionsOff(*r, ufYield); // no event pump off the window's thread
    if (setup_.prepare)
        setup_.prepare(*this);

    // Zero processes counts as one, or the wait could never let a page through.
    const unsigned processes = std::max(1u, setup_.recogniser.processes);
    for (;;) {
        unsigned page = 0;
        {
            std::unique_lock lock(mutex_);
            // As many pages in the recogniser as it has processes, so that a
            // page preferred meanwhile is next.
            changed_.wait(lock, [&] {
                return stopping_ || (inFlight_ < processes && (!queue_.empty() || preferred_ != 0)) ||
                       (setup_.endWhenAllRead && queue_.empty());
            });
            if (stopping_)
                return;
            page = nextPage();
        }
        // Woken with nothing left to start (all queued pages started); the thread ends only if
        // `endWhenAllRead` asks for it.
        if (page == 0) {
            if (setup_.endWhenAllRead)
                return;
            continue;
        }
        // Started with the first page, off the window's thread: the
        // process takes a moment to load its data.
        if (!finish.recogniser) {
            try {
                finish.recogniser = std::make_unique<ocr::Recogniser>(setup_.recogniser);
            } catch (const std::exception& e) {
                if (events_.failed)
                    events_.failed(e.what());
                return;
            }
        }
        if (events_.reading)
            events_.reading(page);
        RasterPage raster;
        if (exporting::decodeStoredPage(*r, setup_.fax.c_str(), page, raster) != 0) {
            // A page that does not decode has nothing to find; it counts as read.
            ocr::PageText none;
            none.note = kPageNotDecoded;
            if (events_.page)
                events_.page(page, std::move(none), true);
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // Only submitted pages count; a page that failed to decode never entered the
            // recogniser.
            ++inFlight_;
        }
        finish.recogniser->submit(ocr::pictureOf(raster),
                                  [this, page, fine = raster.highResolution](ocr::PageText&& text) {
                                      if (events_.page)
                                          events_.page(page, std::move(text), fine);
                                      {
                                          std::lock_guard lock(mutex_);
                                          --inFlight_;
                                      }
                                      // Frees a slot, so the wait may let the next page through.
                                      changed_.notify_all();
                                  });
    }
}

} // namespace kfx::app
