// Reading a fax's text in the background for Find: the pages kept in the
// text cache at once, then the others through the recogniser processes, the
// page shown first and then the rest in order (a page asked for jumps the
// queue), each handed on as it is read and kept in the cache as reading
// goes. Plain threads: the window marshals the events to its own.
#pragma once

#include "app/page_recognition.h"
#include "ocr/page_cache.h"
#include "ocr/page_text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kfx::app {

class TextReading {
public:
    struct Setup {
        std::string fax;
        unsigned pages = 0;
        unsigned firstPage = 1; // read first; then those after it, then those before
        std::string languages = "eng";
        std::string program;     // the recogniser; ocr::recogniserPath() when empty
        unsigned processes = 1;
        std::string cacheFolder; // no cache when empty
    };
    // Called on the reading's threads, never after the destructor returns.
    struct Events {
        // A page's text known; `fine` for a fine page (196 lines an inch),
        // false for a normal one, whose picture had its rows doubled.
        std::function<void(unsigned page, ocr::PageText text, bool fine)> page;
        std::function<void(unsigned page)> reading;                  // a page handed to the recogniser
        // Recognition cannot start: the one-line reason (what to install).
        std::function<void(const std::string& message)> failed;
        std::function<void()> done; // every page known, or stopped
    };

    TextReading(Setup setup, Events events);
    // Stops, and waits for the pages in the recogniser (at most one a process).
    ~TextReading();
    TextReading(const TextReading&) = delete;
    TextReading& operator=(const TextReading&) = delete;

    // No more pages are started.
    void stop();
    bool finished() const;
    // The page to read next, if not read yet (the page the user turned to).
    void prefer(unsigned page);

    // The order the pages are read in without preference: `first`, those
    // after it, then those before it.
    static std::vector<unsigned> readingOrder(unsigned pages, unsigned first);

private:
    // On the reading's thread, first: the cache's pages handed on, the
    // others asked for.
    void prepare(PageRecognition& reading);
    void pageRead(unsigned page, ocr::PageText text, bool fine);
    // Keeps what is known in the cache; with `force` whatever the time.
    void save(bool force);

    Setup setup_;
    Events events_;
    std::mutex mutex_;
    ocr::FaxPageTexts known_;
    bool dirty_ = false;
    std::int64_t lastSave_ = 0; // steady clock, milliseconds
    std::optional<ocr::FaxTextKey> key_;
    // Last: its thread calls on the members above, and ends first.
    std::unique_ptr<PageRecognition> reading_;
};

// How many recogniser processes Find runs: half the processors (the window
// keeps the rest), from 1 to 4.
unsigned findProcesses();

} // namespace kfx::app
