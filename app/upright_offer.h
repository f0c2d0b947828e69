// Pages received turned (fed the wrong way round): what the window offers
// for the page shown, from each page's orientation as detected, and the
// detection itself, in the background, a page at a time as pages are shown.
#pragma once

#include "app/page_recognition.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kfx::app {

// The message for a page that shows turned `shownTurn` degrees clockwise
// (90, 180 or 270) in the view.
std::string turnedPageMessage(unsigned page, int shownTurn);

// What the window knows of one fax's pages' orientations, and whether the
// user turned the offer down for it.
class UprightOffer {
public:
    struct Offer {
        int rotation = 0; // the view's rotation that shows the page upright, clockwise degrees
        std::string message;
        bool operator==(const Offer&) const = default;
    };

    // Another fax, or none: nothing known, nothing dismissed.
    void reset();
    // A page's orientation as detected (its clockwise turn, -1 unknown).
    void detected(unsigned page, int orientation);
    bool known(unsigned page) const { return orientations_.count(page) != 0; }
    // No more offers for this fax.
    void dismiss() { dismissed_ = true; }
    bool dismissed() const { return dismissed_; }

    // The offer for page `page` shown at the view's rotation `rotation`
    // (clockwise degrees): none when the page shows upright already, its
    // orientation is unknown, or the offer was dismissed.
    std::optional<Offer> offer(unsigned page, int rotation) const;

private:
    std::map<unsigned, int> orientations_;
    bool dismissed_ = false;
};

// Detects the orientation of the pages asked for, each once, through one
// recogniser process started when the first page is asked for. Plain
// threads: the window marshals the events to its own.
class OrientationReading {
public:
    struct Setup {
        std::string fax;
        std::string program; // the recogniser; ocr::recogniserPath() when empty
    };
    // Called on the reading's thread, never after the destructor returns.
    struct Events {
        std::function<void(unsigned page, int orientation)> page; // -1: the page does not tell
        // The recogniser cannot start (not installed): nothing more comes.
        std::function<void(const std::string& message)> failed;
        std::function<void()> done; // the reading's thread ends: stopped, or failed
    };

    OrientationReading(Setup setup, Events events);
    // Stops, and waits for the page in the recogniser, if one is.
    ~OrientationReading();
    OrientationReading(const OrientationReading&) = delete;
    OrientationReading& operator=(const OrientationReading&) = delete;

    // Page `page` detected after those asked for before, unless it was asked for already.
    void ask(unsigned page);
    // No more pages are started; `done` comes once the page in the
    // recogniser is through.
    void stop();
    bool finished() const;

private:
    Events events_;
    // Last: its thread calls on the events, and ends first.
    std::unique_ptr<PageRecognition> reading_;
};

} // namespace kfx::app
