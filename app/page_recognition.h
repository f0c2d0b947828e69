// A fax's pages recognised in the background, off the window's thread: one
// thread decodes the pages asked for, a page preferred first, and hands
// them to a pool of recogniser processes started with the first of them;
// each page's result comes back as an event. Find's text reading and the
// upright offer's orientation detection both run on it. Plain threads: the
// window marshals the events to its own.
#pragma once

#include "ocr/page_text.h"
#include "ocr/recognizer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kfx::app {

// The note of a page that does not decode.
inline constexpr const char* kPageNotDecoded = "the page could not be decoded";

class PageRecognition {
public:
    struct Setup {
        std::string fax;
        ocr::Recogniser::Options recogniser; // its program ocr::recogniserPath() when empty
        // Run first on the reading's thread (a cache's pages, say); it may
        // ask for pages.
        std::function<void(PageRecognition& reading)> prepare;
        // Once the pages asked for are through, the reading ends instead of
        // waiting for more (set when every page is asked for at the start).
        bool endWhenAllRead = false;
    };
    // Called on the reading's threads, never after the destructor returns.
    struct Events {
        // A page's result; `fine` for a fine page (196 lines an inch),
        // false for a normal one, whose picture had its rows doubled. A
        // page that does not decode comes with a note and nothing found.
        std::function<void(unsigned page, ocr::PageText text, bool fine)> page;
        std::function<void(unsigned page)> reading; // a page handed to the recogniser
        // Recognition cannot start: the one-line reason (what to install).
        std::function<void(const std::string& message)> failed;
        // The reading's thread ends, its pages through: all read, stopped,
        // or failed.
        std::function<void()> done;
    };

    PageRecognition(Setup setup, Events events);
    // Stops, and waits for the pages in the recogniser (at most one a process).
    ~PageRecognition();
    PageRecognition(const PageRecognition&) = delete;
    PageRecognition& operator=(const PageRecognition&) = delete;

    // Pages read after those asked for before; a page asked for already is
    // not read again.
    void ask(const std::vector<unsigned>& pages);
    // The page to read next, if it was not started yet.
    void prefer(unsigned page);
    // No more pages are started.
    void stop();
    bool stopping();
    bool finished() const { return finished_; }

private:
    void run();
    // The next page to start, 0 when none is waiting. Under the lock.
    unsigned nextPage();

    Setup setup_;
    Events events_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<unsigned> queue_;
    std::set<unsigned> asked_, started_;
    unsigned preferred_ = 0;
    unsigned inFlight_ = 0;
    bool stopping_ = false;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

} // namespace kfx::app
